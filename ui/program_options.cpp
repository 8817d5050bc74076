// See program_options.h.
#include "ui/program_options.h"

#include "core/system_config.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const help_text =
    "Usage: kelvora [--headless] [--script FILE] [--transcript FILE]\n"
    "       kelvora --help | --version\n"
    "\n"
    "  --headless         run without a display: windows are image surfaces, and every message\n"
    "                     box and line written on the main window goes to a transcript on stderr\n"
    "                     (also the choice when there is no display)\n"
    "  --script FILE      drive the program by the script FILE, as a person would, and end when\n"
    "                     the script ends\n"
    "  --transcript FILE  also write the transcript to FILE, on either desktop\n"
    "  --help             list the options and end\n"
    "  --version          print the program's title and version and end\n"
    "\n"
    "Exit codes: 0 the run ended normally; 1 an option lacks its file; 2 the script cannot be\n"
    "read or holds an unknown verb; 3 a script line could not be carried out, or the transcript\n"
    "file cannot be created; 4 under a script, a command ended with an error box; 5 the program\n"
    "could not start (not enough memory for its arrays).\n"
    "\n"
    "Environment: KELVORA_DRIVES maps drive letters to folders (C=/path;D=/other),\n"
    "KELVORA_SCREEN sets the headless screen (for example 2560x1440).\n";

} // namespace

int Answer_Help_Or_Version(int argc, char** argv)
{
    for (int i = 1; i < argc && argv[i]; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(help_text, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            char title[128];
            Format_Program_Title(title, sizeof title);
            const Program_Version v = This_Program_Version();
            std::printf("%s\nProgram version date %d-%d-%d\n", title, v.day, v.month, v.year);
            return 0;
        }
        // The file of a --script or --transcript option is no option of its own.
        if (std::strcmp(argv[i], "--script") == 0 || std::strcmp(argv[i], "--transcript") == 0) ++i;
    }
    return -1;
}

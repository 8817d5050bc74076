// See program_options.h.
#include "ui/program_options.h"

#include "core/system_config.h"
#include "platform/desktop.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Printed to stderr by refuse and to stdout ahead of help_text for --help. It ends with a newline,
// and help_text begins with one, so a blank line parts the two.
const char* const usage_text =
    "Usage: kelvora [--headless] [--script FILE] [--transcript FILE] [GTK options]\n"
    "       kelvora --help | --version\n";

const char* const help_text =
    "\n"
    "  --headless         run without a display: windows are image surfaces, and every message\n"
    "                     box and line written on the main window goes to a transcript on stderr\n"
    "                     (also the choice when there is no display)\n"
    "  --script FILE      drive the program by the script FILE, as a person would, and end when\n"
    "                     the script ends\n"
    "  --transcript FILE  also write the transcript to FILE, on either desktop\n"
    "  --display DISPLAY  GTK's own options, handed to GTK on the window desktop (either form:\n"
    "  --class CLASS      --display :1 or --display=:1); the headless desktop ignores them and\n"
    "  --name NAME        says so in the transcript. --gtk-debug, --gtk-no-debug, --gdk-debug\n"
    "  --gtk-module MODULES  and --gdk-no-debug with their FLAGS are taken the same way\n"
    "  --g-fatal-warnings\n"
    "  --help             list the options and end\n"
    "  --version          print the program's title and version and end\n"
    "\n"
    "An option and its file are two arguments (--script FILE; --script=FILE is refused). The\n"
    "program takes no other argument: an unknown option, an option without its file or value or\n"
    "any other argument is refused with this usage and the exit code 2.\n"
    "\n"
    "Exit codes: 0 the run ended normally (under a script: every menu command did its job,\n"
    "whatever warnings it showed); 2 the command line is refused, or the script is not a file\n"
    "that can be read, or holds an unknown verb, or the transcript would be the script; 3 a\n"
    "script line could not be carried out or was taken by nothing, or the transcript file\n"
    "cannot be created; 4 under a script, a menu command of any window failed or was refused;\n"
    "5 the program could not start (not enough memory for its arrays).\n"
    "\n"
    "Environment: KELVORA_DRIVES maps drive letters to folders (C=/path;D=/other),\n"
    "KELVORA_SCREEN sets the headless screen (for example 2560x1440).\n";

// Gives back the exit code so that the checks can end with "return refuse(...)". `why` comes
// without a newline, as the format adds it before the usage.
int refuse(const std::string& why)
{
    std::fprintf(stderr, "kelvora: %s\n%s", why.c_str(), usage_text);
    return Exit_Command_Line_Refused;
}

} // namespace

// Walks the whole of argv before it prints an answer, so a bad argument after --help still refuses
// the line. The tests run from the known options to the catch-all ones, and their order decides
// which reason the user sees.
int Check_Program_Options(int argc, char** argv)
{
    // Points into argv at the first --help or --version; later ones are accepted but change
    // nothing.
    const char* answer = nullptr;
    for (int i = 1; i < argc && argv[i]; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "--version") == 0) {
            if (!answer) answer = a;
        } else if (const int window_option = Window_Desktop_Option_Length(argc, argv, i); window_option != 0) {
            // The length is negative when the option lacks its value; otherwise it counts the
            // arguments taken, the option itself included.
            if (window_option < 0) return refuse(std::string(a) + " needs a value");
            // The loop's own ++i steps over the option, so only the rest is added: "--display :1"
            // has length 2 and moves i by 1 here.
            i += window_option - 1;
        } else if (const Desktop_Option* o = Find_Desktop_Option(a)) {
            // The next argument is taken as the file whatever it looks like: in "--script --help"
            // the word --help is the file name and asks for no help.
            if (o->takes_file && (i + 1 >= argc || !argv[i + 1])) return refuse(std::string(a) + " needs a file name");
            if (o->takes_file) ++i;
        } else if (const char* equals = std::strchr(a, '='); equals && Find_Desktop_Option(std::string(a, equals).c_str())) {
            // For "--script=run.txt" the part before the sign is a known option, so the message
            // suggests "--script run.txt". This test must stay ahead of the one for a leading
            // dash, which would call it an unknown option.
            return refuse(std::string(a) + " is refused: give the file as the next argument (" +
                          std::string(a, equals) + " " + (equals + 1) + ")");
        } else if (a[0] == '-') {
            // Reached only when no earlier test knew the argument; a lone "-" ends here too.
            return refuse(std::string("unknown option ") + a);
        } else {
            return refuse(std::string("unexpected argument ") + a);
        }
    }
    // WinMain_Entry starts the desktop only on a negative result; 0 and above end the run with
    // that exit code.
    if (!answer) return -1;
    if (std::strcmp(answer, "--help") == 0) {
        std::fputs(usage_text, stdout);
        std::fputs(help_text, stdout);
        return 0;
    }
    char title[128];
    Format_Program_Title(title, sizeof title);
    const Program_Version v = This_Program_Version();
    std::printf("%s\nProgram version date %d-%d-%d\n", title, v.day, v.month, v.year);
    return 0;
}

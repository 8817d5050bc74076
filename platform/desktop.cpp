// Choice of the desktop, the layer's command-line options, and the routes of message boxes
// and beeps through the desktop; see desktop.h.
#include "platform/desktop.h"

#include "platform/desktop_state.h"
#include "platform/message_box.h"
#include "platform/message_loop.h"
#include "platform/script.h"
#include "platform/transcript.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {
Desktop_Driver* driver = nullptr;
std::string command_line;
std::thread::id ui_thread;

const Desktop_Option options[] = {{"--headless", false}, {"--script", true}, {"--transcript", true}};

// GTK's own options: the window desktop hands them to GTK; each takes a value ("--display=:1"
// or "--display :1") but --g-fatal-warnings.
const char* const window_options[] = {"--display",   "--class",     "--name",      "--gtk-module",
                                      "--gtk-debug", "--gtk-no-debug", "--gdk-debug", "--gdk-no-debug"};

// Why the script cannot be run, or the transcript would be written over it; empty when both
// are fine. Nothing has been opened for writing yet.
std::string script_problem(const char* script, const char* transcript)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (script) {
        const fs::file_status status = fs::status(script, ec);
        if (!fs::exists(status)) return std::string("the script ") + script + " does not exist";
        if (fs::is_directory(status)) return std::string("the script ") + script + " is a folder, not a file";
        if (!fs::is_regular_file(status)) return std::string("the script ") + script + " is not a regular file";
        if (::access(script, R_OK) != 0) return std::string("the script ") + script + " cannot be read";
    }
    // The same file under two names (a link, a hard link, another path) is found by its identity.
    if (script && transcript && fs::exists(transcript, ec) && fs::equivalent(script, transcript, ec))
        return std::string("the transcript ") + transcript + " is the script " + script +
               ": it would be written over; give the transcript another name";
    return "";
}

const char* answer_name(int answer)
{
    switch (answer) {
    case Answer_Ok: return "Ok";
    case Answer_Cancel: return "Cancel";
    case Answer_Yes: return "Yes";
    case Answer_No: return "No";
    default: return "?";
    }
}

int desktop_box(Window_Handle owner, const char* text, const char* caption, unsigned style,
                int default_answer)
{
    int answer = default_answer;
    if (std::this_thread::get_id() != ui_thread) {
        // Only the user-interface thread may show a box; others get the default answer.
    } else if (Script_Box_Answer(answer, style)) {
    } else if (!Script_Loaded() && Desktop()->Shows_Windows()) {
        Enter_Modal();
        answer = Desktop()->Show_Message_Box(Is_Window(owner) ? owner : nullptr, text, caption,
                                             style, default_answer);
        Leave_Modal();
    }
    Write_Transcript("box", std::string(caption) + ": " + text + " -> " + answer_name(answer));
    return answer;
}

void desktop_beep(unsigned)
{
    if (std::this_thread::get_id() == ui_thread) Desktop()->Beep();
}

void install(Desktop_Driver* d)
{
    driver = d;
    ui_thread = std::this_thread::get_id();
    Set_Message_Box_Handler(desktop_box);
    Set_Message_Beep_Handler(desktop_beep);
    Set_Transcript_To_Stderr(!d->Shows_Windows());
}
} // namespace

const Desktop_Option* Find_Desktop_Option(const char* name)
{
    for (const Desktop_Option& o : options)
        if (std::strcmp(name, o.name) == 0) return &o;
    return nullptr;
}

int Window_Desktop_Option_Length(int argc, char** argv, int i)
{
    if (i < 1 || i >= argc || !argv[i]) return 0;
    const char* a = argv[i];
    if (std::strcmp(a, "--g-fatal-warnings") == 0) return 1;
    for (const char* name : window_options) {
        const size_t n = std::strlen(name);
        if (std::strncmp(a, name, n) != 0) continue;
        if (a[n] == '=') return a[n + 1] ? 1 : -1;
        if (a[n] == '\0') return i + 1 < argc && argv[i + 1] ? 2 : -1;
    }
    return 0;
}

Desktop_Driver* Desktop()
{
    if (!driver) install(Make_Headless_Desktop());
    return driver;
}

int Start_Desktop(int* argc, char** argv)
{
    if (driver) Stop_Desktop();
    bool headless = false, display_option = false;
    const char* script = nullptr;
    const char* transcript = nullptr;
    int result = 0;
    int kept = 0;
    const int count = argc ? *argc : 0;
    // GTK's own options, after the program's name, for GTK alone.
    std::vector<char*> window_args;
    std::vector<std::string> window_words; // each option with its value, as given
    if (count > 0) window_args.push_back(argv[0]);
    for (int i = 0; i < count; ++i) {
        const char* a = argv[i];
        const Desktop_Option* option = i > 0 ? Find_Desktop_Option(a) : nullptr;
        const int window_option = option ? 0 : Window_Desktop_Option_Length(count, argv, i);
        if (window_option > 0) {
            display_option = display_option || std::strncmp(a, "--display", 9) == 0;
            for (int k = 0; k < window_option; ++k) window_args.push_back(argv[i + k]);
            window_words.push_back(window_option == 2 ? std::string(a) + " " + argv[i + 1] : std::string(a));
            i += window_option - 1;
        } else if (!option) {
            argv[kept++] = argv[i];
        } else if (!option->takes_file) {
            headless = true;
        } else if (i + 1 >= count) {
            std::fprintf(stderr, "%s needs a file name\n", a);
            result = 2;
        } else {
            (std::strcmp(a, "--script") == 0 ? script : transcript) = argv[++i];
        }
    }
    if (argc) {
        *argc = kept;
        if (kept < count) argv[kept] = nullptr;
    }
    command_line.clear();
    for (int i = 0; i < kept; ++i) command_line += (i ? " " : "") + std::string(argv[i]);
    // A script that cannot be run, or a transcript that is the script, ends the run before
    // anything is written.
    const std::string problem = script_problem(script, transcript);
    if (!problem.empty()) {
        std::fprintf(stderr, "kelvora: %s\n", problem.c_str());
        result = 2;
        script = transcript = nullptr;
    }

    // An explicit request wins; otherwise the GTK desktop when a display can be opened.
    Desktop_Driver* d = nullptr;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!headless && ((display && *display) || (wayland && *wayland) || display_option)) {
        int window_count = int(window_args.size());
        window_args.push_back(nullptr);
        char** window_argv = window_args.data();
        d = Make_Gtk_Desktop(&window_count, &window_argv);
        window_args.pop_back();
        if (d) window_words.clear(); // GTK took them
    }
    if (!d) d = Make_Headless_Desktop();
    // GTK takes the whole locale from the environment. Its widgets may keep the language, but
    // every number the program writes or reads has a decimal point: LC_NUMERIC stays "C".
    std::setlocale(LC_NUMERIC, "C");
    install(d);

    if (transcript && Open_Transcript_File(transcript) != 0) {
        std::fprintf(stderr, "Cannot create the transcript file %s\n", transcript);
        result = 3;
    }
    Write_Transcript("desktop", d->Name());
    // Without the window, GTK's options have nothing to act on: they are said and left.
    for (const std::string& word : window_words)
        Write_Transcript("desktop", word + ": an option of the window desktop (GTK), ignored by the headless desktop");
    if (!d->Shows_Windows()) {
        std::string problem_text;
        const Size screen = Headless_Screen(&problem_text);
        if (!problem_text.empty()) Write_Transcript("desktop", problem_text);
        Write_Transcript("desktop", "screen " + std::to_string(screen.width) + "x" + std::to_string(screen.height));
    }
    if (script && Load_Script_File(script) != 0) {
        std::fprintf(stderr, "Cannot run the script %s\n", script);
        result = 2;
    }
    return result;
}

void Stop_Desktop()
{
    Forget_All_Windows();
    Forget_All_Menus();
    Forget_Queued_Events();
    Unload_Script();
    Close_Transcript_File();
    Set_Message_Box_Handler(nullptr);
    Set_Message_Beep_Handler(nullptr);
    Set_Transcript_To_Stderr(true);
    delete driver;
    driver = nullptr;
    command_line.clear();
}

const char* Desktop_Name() { return Desktop()->Name(); }
bool Desktop_Shows_Windows() { return Desktop()->Shows_Windows(); }
const char* Program_Command_Line() { return command_line.c_str(); }

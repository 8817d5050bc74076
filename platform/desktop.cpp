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
#include <thread>

namespace {
Desktop_Driver* driver = nullptr;
std::string command_line;
std::thread::id ui_thread;

const Desktop_Option options[] = {{"--headless", false}, {"--script", true}, {"--transcript", true}};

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
    } else if (Script_Box_Answer(answer)) {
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

Desktop_Driver* Desktop()
{
    if (!driver) install(Make_Headless_Desktop());
    return driver;
}

int Start_Desktop(int* argc, char** argv)
{
    if (driver) Stop_Desktop();
    bool headless = false;
    const char* script = nullptr;
    const char* transcript = nullptr;
    int result = 0;
    int kept = 0;
    const int count = argc ? *argc : 0;
    for (int i = 0; i < count; ++i) {
        const char* a = argv[i];
        const Desktop_Option* option = i > 0 ? Find_Desktop_Option(a) : nullptr;
        if (!option) {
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

    // An explicit request wins; otherwise the GTK desktop when a display can be opened.
    Desktop_Driver* d = nullptr;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!headless && ((display && *display) || (wayland && *wayland))) d = Make_Gtk_Desktop(argc, &argv);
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
    if (!d->Shows_Windows()) {
        std::string problem;
        const Size screen = Headless_Screen(&problem);
        if (!problem.empty()) Write_Transcript("desktop", problem);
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

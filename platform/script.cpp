// Scripts that drive the program as a person would; the format is described in script.h.
#include "platform/script.h"

#include "platform/desktop_state.h"
#include "platform/message_box.h"
#include "platform/message_loop.h"
#include "platform/transcript.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace {
// Turns a script into checked lines, then hands them one at a time to the code that asks for the
// next action or answer. load refuses the whole script at its first bad line, so the functions
// that run lines convert arguments without checking their form again. All of them share the cursor
// script.next: Script_Step takes general lines, while the chooser, box and dialog functions take
// those meant for them and leave others standing. A line is taken before its action starts, so an
// action that itself asks for an answer finds the line after it. Script_Fail stops everything,
// because active() is false from then on.
struct Script_Line {
    int number = 0;
    std::string verb;
    std::string argument;
};

struct Script_State {
    std::vector<Script_Line> lines;
    // Index of the line to run next; it equals lines.size() once all have been taken.
    size_t next = 0;
    // Base for relative paths in Script_Path; when empty, paths stay as written.
    std::string folder;
    bool loaded = false;
    bool failed = false;
};
Script_State script;

bool active() { return script.loaded && !script.failed && script.next < script.lines.size(); }
// Call only while active() holds, since the cursor may otherwise stand past the last line. The
// reference points into the shared state, so the functions that run lines copy it first.
const Script_Line& current() { return script.lines[script.next]; }

std::string where(const Script_Line& line) { return "line " + std::to_string(line.number) + ": "; }

void trace(const Script_Line& line)
{
    Write_Transcript("script", where(line) + line.verb +
                                   (line.argument.empty() ? "" : " " + line.argument));
}

// The whole text must be a number: "12" gives 12, while "12x" and an empty text are refused and
// leave value as it was. This is also how "click 10 20 30" fails, as its second part is "20 30".
bool parse_int(const std::string& text, int& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0') return false;
    value = int(v);
    return true;
}

// Splits "first rest of the line" at the first blank or tab.
void split(const std::string& text, std::string& first, std::string& rest)
{
    const size_t blank = text.find_first_of(" \t");
    // Without a blank the position is npos, and substr then takes the whole text as the first
    // word.
    first = text.substr(0, blank);
    rest = blank == std::string::npos ? "" : text.substr(blank + 1);
    // Further blanks between the parts are dropped too: "click   10 20" gives "click" and "10 20",
    // and a second split gives "10" and "20".
    const size_t start = rest.find_first_not_of(" \t");
    rest = start == std::string::npos ? "" : rest.substr(start);
}

// Case does not matter, so "OK" and "ok" are the same. An unknown word leaves answer untouched.
bool box_answer(const std::string& word, int& answer)
{
    const struct {
        const char* name;
        int answer;
    } names[] = {{"ok", Answer_Ok}, {"cancel", Answer_Cancel}, {"yes", Answer_Yes}, {"no", Answer_No}};
    for (const auto& n : names) {
        if (strcasecmp(word.c_str(), n.name) == 0) {
            answer = n.answer;
            return true;
        }
    }
    return false;
}

bool button_id(const std::string& word, int& id)
{
    // The two words stand for ids 1 and 2, so "press Cancel" and "press 2" do the same; another
    // button must be named by its number.
    if (strcasecmp(word.c_str(), "ok") == 0) id = 1;
    else if (strcasecmp(word.c_str(), "cancel") == 0) id = 2;
    else return parse_int(word, id);
    return true;
}

// "Alt+?" -> modifiers, key code and character.
bool key_name(const std::string& text, int& key, unsigned& character, unsigned& modifiers)
{
    std::string rest = text;
    modifiers = 0;
    // Takes one prefix per pass, in whatever order they stand: "Ctrl+Shift+F5" becomes "Shift+F5",
    // then "F5", with both modifiers set.
    for (;;) {
        if (strncasecmp(rest.c_str(), "alt+", 4) == 0) modifiers |= Modifier_Alt;
        else if (strncasecmp(rest.c_str(), "ctrl+", 5) == 0) modifiers |= Modifier_Control;
        else if (strncasecmp(rest.c_str(), "shift+", 6) == 0) modifiers |= Modifier_Shift;
        else break;
        // Cuts after the first plus only, so "Alt++" leaves "+" as the key.
        rest = rest.substr(rest.find('+') + 1);
    }
    character = 0;
    if (rest.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(rest[0]);
        character = c;
        // A letter's key code is its capital, while the character keeps the case written: "a"
        // gives key 'A' and character 'a'.
        key = std::isalpha(c) ? std::toupper(c) : c;
        return true;
    }
    const struct {
        const char* name;
        int key;
    } names[] = {{"PageUp", Key_Page_Up}, {"PageDown", Key_Page_Down}, {"Home", Key_Home},
                 {"End", Key_End},        {"Left", Key_Left},          {"Right", Key_Right},
                 {"Up", Key_Up},          {"Down", Key_Down},          {"Return", Key_Return},
                 {"Enter", Key_Return},   {"Escape", Key_Escape},      {"Tab", Key_Tab},
                 {"Space", Key_Space},    {"Insert", Key_Insert},      {"Delete", Key_Delete},
                 {"Back", Key_Back}};
    for (const auto& n : names) {
        if (strcasecmp(rest.c_str(), n.name) == 0) {
            key = n.key;
            // The other named keys leave character at 0; Space is the one that also types
            // something.
            if (key == Key_Space) character = ' ';
            return true;
        }
    }
    int f = 0;
    // "F12" gives Key_F1 + 11, and "F13" is refused. After a bare "Alt+" rest is empty; rest[0] is
    // then the terminating NUL, so the text falls through to the refusal.
    if ((rest[0] == 'F' || rest[0] == 'f') && parse_int(rest.substr(1), f) && f >= 1 && f <= 12) {
        key = Key_F1 + f - 1;
        return true;
    }
    return false;
}

// Verbs whose whole argument is a text (a menu name, a window text, a path).
bool text_verb(const std::string& v)
{
    return v == "menu" || v == "see" || v == "save-screen" || v == "file" || v == "window-menu" ||
           v == "save-window" || v == "save-dialog";
}

// Where the text of a line starts that may be written in quotes (the argument of a text verb,
// the TEXT of set); npos on other verbs.
size_t text_start(const std::string& line)
{
    std::string verb, rest, id, typed;
    split(line, verb, rest);
    // The argument is the tail of the line, so the difference in length is where it starts. For
    // set 12 "a #1" the line has 13 characters and the text 6, which gives position 7.
    if (text_verb(verb)) return rest.empty() ? std::string::npos : line.size() - rest.size();
    if (verb != "set") return std::string::npos;
    split(rest, id, typed);
    return typed.empty() ? std::string::npos : line.size() - typed.size();
}

// The line without its trailing comment: "#" after a blank starts one, unless it stands inside
// the quotes of a text that starts with one. A quote anywhere else is a character of its word.
std::string without_comment(const std::string& text)
{
    // The loop looks at the character before each "#", so it cannot start at 0. Nothing is missed,
    // as load has already skipped lines that begin with "#".
    size_t from = 1;
    const size_t start = text_start(text);
    if (start != std::string::npos && text[start] == '"') {
        const size_t close = text.find('"', start + 1);
        if (close == std::string::npos) return text; // unquote says what is missing
        // The search goes on behind the closing quote, so a "#" inside the quotes stays part of
        // the text. One that follows the quote without a blank is no comment either, and unquote
        // then refuses the line.
        from = close + 1;
    }
    for (size_t i = from; i < text.size(); ++i)
        if (text[i] == '#' && (text[i - 1] == ' ' || text[i - 1] == '\t')) return text.substr(0, i);
    return text;
}

// A text argument written in double quotes ("my #1 survey.dat") is taken without them; empty
// when it is well formed, else why not.
std::string unquote(std::string& text)
{
    if (text.empty() || text[0] != '"') return "";
    const size_t close = text.find('"', 1);
    if (close == std::string::npos) return "a text in quotes must end with its closing quote";
    // load has already cut the comment and the trailing blanks, so in a well-formed argument the
    // closing quote is the last character.
    if (close != text.size() - 1)
        return "nothing but a comment may follow the closing quote of a text (" + text + ")";
    // Two quotes with nothing between them count as a missing argument, just as no text at all
    // does for a text verb.
    text = text.substr(1, text.size() - 2);
    return text.empty() ? "needs an argument" : "";
}

// The first control character of a raw line (a NUL byte, a carriage return inside it; a tab
// is a blank), said with its byte and column; empty when there is none.
std::string control_character(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that the bytes of UTF-8 letters (0x80 and up) do not come out negative and
        // pass for control characters.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
            char said[96];
            std::snprintf(said, sizeof said, "holds a control character (byte 0x%02x at column %zu), which no line takes",
                          c, i + 1);
            return said;
        }
    }
    return "";
}

// Checks one line's verb and argument; empty when it is well formed.
std::string check_line(const Script_Line& line)
{
    const std::string& v = line.verb;
    const std::string& a = line.argument;
    std::string first, rest;
    split(a, first, rest);
    // These only receive the parsed values, which are thrown away: what counts here is whether
    // parsing succeeds. The values are parsed again when the line runs.
    int n = 0;
    unsigned u = 0, m = 0;
    if (v == "wait" || v == "stop" || v == "cancel-file") return a.empty() ? "" : "takes no argument";
    if (text_verb(v)) return a.empty() ? "needs an argument" : "";
    if (v == "key") return key_name(a, n, u, m) ? "" : "unknown key \"" + a + "\"";
    if (v == "box") return box_answer(a, n) ? "" : "answer must be Ok, Cancel, Yes or No";
    if (v == "click")
        return parse_int(first, n) && parse_int(rest, n) ? "" : "needs two whole numbers X Y";
    // Only the id is required. A line "set 5" is well formed and types an empty text into control
    // 5.
    if (v == "set") return parse_int(first, n) ? "" : "needs a control id";
    if (v == "check") return parse_int(a, n) ? "" : "needs a control id";
    if (v == "select") return parse_int(first, n) && parse_int(rest, n) ? "" : "needs ID ROW";
    if (v == "press") return button_id(a, n) ? "" : "needs a button id, OK or Cancel";
    return "unknown verb \"" + v + "\"";
}

int load(std::istream& in, const std::string& folder)
{
    // The old script goes first, so after a refused one no script is loaded at all.
    Unload_Script();
    std::string text;
    int number = 0;
    // Lines are gathered here and reach the shared state only after the last one has passed, so a
    // script is never half loaded.
    std::vector<Script_Line> lines;
    while (std::getline(in, text)) {
        ++number;
        // Editors that save UTF-8 often put a byte-order mark before the first line.
        if (number == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
        // Takes off the carriage return of a Windows line end, which would otherwise be refused as
        // a control character just below.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // Looks at the raw line, so a control character is refused even inside a comment.
        const std::string control = control_character(text);
        if (!control.empty()) {
            Write_Transcript("script", "line " + std::to_string(number) + ": " + control);
            return 2;
        }
        const size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text[start] == '#') continue;
        text = without_comment(text.substr(start));
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
        Script_Line line;
        line.number = number;
        split(text, line.verb, line.argument);
        std::string problem;
        if (text_verb(line.verb)) {
            problem = unquote(line.argument);
        } else if (line.verb == "set") {
            std::string id, typed;
            split(line.argument, id, typed);
            problem = unquote(typed);
            // Joined again without the quotes, because Script_Drive_Dialog splits the id from the
            // text itself.
            if (problem.empty()) line.argument = id + " " + typed;
        }
        // Runs only when the quotes were in order, so the first problem found is the one reported.
        if (problem.empty()) problem = check_line(line);
        if (!problem.empty()) {
            Write_Transcript("script", where(line) + problem);
            return 2;
        }
        lines.push_back(line);
    }
    script.lines = lines;
    script.folder = folder;
    // A script of nothing but comments is loaded too, and counts as finished at once.
    script.loaded = true;
    return 0;
}

Window* stop_toggle()
{
    // The first visible window of a class marked stays_live is taken as the toggle; null when none
    // is shown.
    for (Window* w : All_Windows())
        if (w->window_class.stays_live && Is_Window_Visible(w)) return w;
    return nullptr;
}

// Runs a line that can run anywhere; false when the verb is not one of them.
bool run_anywhere(const Script_Line& line)
{
    if (line.verb == "stop") {
        // The cursor moves before the click, so code run by the click that steps the script meets
        // the following line and not this one again.
        ++script.next;
        trace(line);
        Window* toggle = stop_toggle();
        if (!toggle) Script_Fail(where(line) + "no stop toggle is shown");
        else Click_Window(toggle, Client_Size(toggle).width / 2, Client_Size(toggle).height / 2);
        return true;
    }
    if (line.verb == "click") {
        ++script.next;
        trace(line);
        std::string x, y;
        split(line.argument, x, y);
        // check_line has made sure that both parts are whole numbers.
        Click_Window(Main_Window(), std::atoi(x.c_str()), std::atoi(y.c_str()));
        return true;
    }
    if (line.verb == "save-screen" || line.verb == "save-window") {
        ++script.next;
        trace(line);
        const std::string path = Script_Path(line.argument);
        Window* window = line.verb == "save-screen" ? Main_Window() : Newest_Other_Window();
        if (!window) Script_Fail(where(line) + "no window other than the main window is open");
        else if (Save_Window_Image(window, path.c_str()) != 0)
            Script_Fail(where(line) + "cannot save the " + (line.verb == "save-screen" ? "screen" : "window") +
                        " image " + path);
        return true;
    }
    return false;
}
} // namespace

int Load_Script_File(const char* path)
{
    // Binary mode hands over the bytes as they stand; load deals with line ends itself.
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!in) {
        Write_Transcript("script", std::string("cannot read ") + (path ? path : ""));
        return 1;
    }
    std::error_code ec;
    // Made absolute now, so that relative paths in the script keep their meaning when the program
    // changes its current folder later.
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    return load(in, full.parent_path().string());
}

int Load_Script_Text(const char* text, const char* folder)
{
    std::istringstream in(text ? text : "");
    return load(in, folder ? folder : "");
}

void Unload_Script() { script = Script_State(); }
bool Script_Loaded() { return script.loaded; }
// Says only that every line has been taken. When the last line was the one that failed,
// Script_Failed is true as well.
bool Script_Finished() { return script.loaded && script.next >= script.lines.size(); }
bool Script_Failed() { return script.failed; }

void Script_Fail(const std::string& message)
{
    script.failed = true;
    Write_Transcript("script", "failed: " + message);
}

// Lines of "wait" still left are passed over, as an ended program has nothing more to wait for;
// any other line left is a failure. Does nothing without a script or after a failure.
void Script_Program_Ended()
{
    while (active() && current().verb == "wait") ++script.next;
    if (active()) Script_Fail(where(current()) + "the program ended before this line ran");
}

std::string Script_Path(const std::string& path)
{
    // With folder "/a", "out.png" becomes "/a/out.png" and "/b/out.png" stays as it is.
    if (path.empty() || path[0] == '/' || script.folder.empty()) return path;
    return script.folder + "/" + path;
}

// Handles at most one line. True means the line was taken, even if it failed; false means there is
// nothing to do now and the same line will be looked at again on the next call.
bool Script_Step(Script_Place place)
{
    if (!active()) return false;
    // A copy, so the line stays usable for messages even if its action moves the cursor or
    // replaces the script.
    const Script_Line line = current();
    const std::string& v = line.verb;
    if (v == "file" || v == "cancel-file" || v == "box" || v == "set" || v == "check" ||
        v == "select" || v == "press") {
        // While a command runs it may still open the chooser, box or dialog, so the line waits.
        // Outside the pump nothing is left that would open one, and the line fails.
        if (place == Script_Pump) return false;
        ++script.next;
        const char* what = (v == "file" || v == "cancel-file") ? "no file chooser is open"
                           : v == "box"                      ? "no message box is shown"
                                                             : "no dialog is open";
        Script_Fail(where(line) + what);
        return true;
    }
    if (run_anywhere(line)) return true;
    if (v == "see") {
        if (Window_Text_Seen(line.argument, false)) {
            ++script.next;
            trace(line);
            Window_Text_Seen("", true);
            return true;
        }
        // The running command may still write the text; once it has ended, waiting longer would
        // not help.
        if (place == Script_Pump) return false;
        ++script.next;
        Script_Fail(where(line) + "\"" + line.argument + "\" was not written on any window");
        return true;
    }
    if (place == Script_Pump) return false; // menu, key and wait wait for the command to end
    ++script.next;
    trace(line);
    // Getting here is the whole work of "wait": the pump was turned away above, so no command is
    // running.
    if (v == "wait") return true;
    Window* main = Main_Window();
    if (!main) {
        Script_Fail(where(line) + "there is no main window");
        return true;
    }
    if (v == "key") {
        int key = 0;
        unsigned character = 0, modifiers = 0;
        key_name(line.argument, key, character, modifiers);
        // The key goes to the window with the focus, and to the main window only when none has it.
        Window* target = Focus_Window() ? Focus_Window() : main;
        Press_Key(target, key, character, modifiers);
        return true;
    }
    // menu, window-menu
    Window* target = main;
    if (v == "window-menu") {
        target = Newest_Other_Window();
        if (!target) {
            Script_Fail(where(line) + "no window other than the main window is open");
            return true;
        }
    }
    const int id = Find_Menu_Command(target->menu, line.argument.c_str());
    if (id < 0) {
        Script_Fail(where(line) + "no menu command \"" + line.argument + "\"");
        return true;
    }
    Window_Text_Seen("", true);
    // The command may take further lines before it returns, so a failure is reported with the
    // copied line, not with current().
    if (Choose_Menu_Command(target, id) == 2)
        Script_Fail(where(line) + "the menu command \"" + line.argument + "\" is disabled");
    return true;
}

bool Script_Chooser_Answer(std::string& path, bool& cancel)
{
    if (!active()) return false;
    const Script_Line line = current();
    // A line meant for something else stays where it is, and path and cancel are left unchanged.
    if (line.verb != "file" && line.verb != "cancel-file") return false;
    ++script.next;
    trace(line);
    cancel = line.verb == "cancel-file";
    // Empty for "cancel-file", which check_line allows no argument. The path is passed on as
    // written, not joined to the script's folder here.
    path = line.argument;
    return true;
}

// Like the chooser, takes the line only when it is a "box" line. answer is written only when true
// is returned, so the caller's default survives every other way out.
bool Script_Box_Answer(int& answer, unsigned style)
{
    if (!active()) return false;
    const Script_Line line = current();
    if (line.verb != "box") return false;
    ++script.next;
    trace(line);
    int given = 0;
    box_answer(line.argument, given);
    if (!Box_Has_Button(style, given)) {
        // The box keeps its default; the answer meant for another box was taken by none.
        Script_Fail(where(line) + "the box shown has no " + line.argument + " button");
        return false;
    }
    answer = given;
    return true;
}

// Runs lines for as long as they belong to an open dialog. It returns when the dialog has ended,
// the script has failed or run out, or the next line is for something else.
void Script_Drive_Dialog(Dialog* dialog)
{
    while (active() && !dialog->ended) {
        const Script_Line line = current();
        const std::string& v = line.verb;
        if (v == "save-screen" || v == "save-window") {
            // run_anywhere takes both of these verbs whatever the result, so the loop cannot meet
            // the same line twice.
            run_anywhere(line);
            continue;
        }
        // A text written just before the dialog opened (a picture's caption, say).
        if (v == "see" && Window_Text_Seen(line.argument, false)) {
            ++script.next;
            trace(line);
            Window_Text_Seen("", true);
            continue;
        }
        if (v == "save-dialog") {
            ++script.next;
            trace(line);
            const std::string path = Script_Path(line.argument);
            if (Save_Dialog_Image(dialog, path.c_str()) != 0) {
                Script_Fail(where(line) + "cannot save the dialog image " + path);
                return;
            }
            continue;
        }
        // Leaves the line untaken, and this includes a "see" whose text has not been written yet;
        // it is there for whatever asks next.
        if (v != "set" && v != "check" && v != "select" && v != "press") return;
        ++script.next;
        trace(line);
        std::string first, rest;
        split(line.argument, first, rest);
        int id = 0;
        if (v == "press") {
            button_id(line.argument, id);
            const int i = Control_Index(dialog, id);
            // Only a control of another kind is refused here. An id that the dialog has no control
            // for still goes to Click_Control.
            if (i >= 0 && dialog->controls[size_t(i)].form.kind != Control_Button) {
                Script_Fail(where(line) + "control " + std::to_string(id) + " is not a button");
                return;
            }
            Click_Control(dialog, id);
            continue;
        }
        id = std::atoi(v == "check" ? line.argument.c_str() : first.c_str());
        Control_State* c = Find_Control(dialog, id);
        if (!c) {
            Script_Fail(where(line) + "the dialog has no control " + std::to_string(id));
            return;
        }
        if (v == "set") {
            if (c->form.kind != Control_Edit) {
                Script_Fail(where(line) + "control " + std::to_string(id) + " is not an edit");
                return;
            }
            Type_Control_Text(dialog, id, rest.c_str());
        } else if (v == "check") {
            if (c->form.kind != Control_Radio && c->form.kind != Control_Check) {
                Script_Fail(where(line) + "control " + std::to_string(id) +
                            " is not a radio button or check box");
                return;
            }
            Click_Control(dialog, id);
        } else {
            const int row = std::atoi(rest.c_str());
            // Rows count from 0, so a list of 3 items takes rows 0 to 2.
            if (c->form.kind != Control_List || row < 0 || row >= int(c->items.size())) {
                Script_Fail(where(line) + "list " + std::to_string(id) + " has no row " + rest);
                return;
            }
            Set_List_Selection(dialog, id, row);
        }
    }
}

// The queue of events, the pump, the message loop and the rule of one command at a time;
// see message_loop.h.
#include "platform/message_loop.h"

#include "platform/desktop_state.h"
#include "platform/message_box.h"
#include "platform/progress_transcript.h"
#include "platform/script.h"
#include "platform/transcript.h"

#include <cctype>
#include <deque>

namespace {
// Queues window events and delivers them under the rule that one command runs at a time. Two
// counters, for running procedures and for open modal boxes, decide whether the program is busy;
// delivery then passes, drops or holds back an event by its kind, its origin and the window's
// class. The loop and the pump both serve this queue and then paint, and the pump may run inside a
// handler, so serving must tolerate re-entry. Scripts feed in at set points: the pump during a
// command, the loop when idle.
std::deque<Queued_Event> queue;
int busy_depth = 0;   // procedures of windows that do not stay live, on the stack
int modal_depth = 0;  // message boxes, dialogs and choosers open
// Holds one window; a newer close request made while busy replaces it.
Window* close_pending = nullptr;
bool quit = false;
int quit_code = 0;
int failed_commands = 0;
std::vector<Accelerator> accelerators;

bool busy() { return busy_depth > 0 || modal_depth > 0; }

// Runs whenever either counter drops but acts only when both are zero. If a command opened a box,
// leaving the box does nothing yet and leaving the command's handler queues the close.
void carry_out_pending_close()
{
    if (busy() || !close_pending) return;
    Window* w = close_pending;
    close_pending = nullptr;
    if (!Is_Window(w)) return;
    Window_Event e;
    e.kind = Event_Close;
    // Goes to the front, so the close is served before events already waiting.
    queue.push_front(Queued_Event{w, e, true});
}

bool accelerator_matches(const Accelerator& a, const Window_Event& e)
{
    // Masking both sides leaves only Alt and Control to compare, which is how Shift comes to be
    // ignored.
    const unsigned wanted = a.modifiers & (Modifier_Alt | Modifier_Control);
    const unsigned given = e.modifiers & (Modifier_Alt | Modifier_Control);
    if (wanted != given) return false;
    // The key code stands in only when the event carries no character.
    const int typed = e.character ? int(e.character) : e.key;
    return std::tolower(typed) == std::tolower(a.character);
}

// Returns true when the event was delivered or dropped, false when it must wait.
bool deliver(const Queued_Event& q)
{
    Window* w = q.window;
    // An event for a window that is gone counts as handled; returning false would keep it in the
    // queue.
    if (!Is_Window(w)) return true;
    const bool live = w->window_class.stays_live;
    const Window_Event& e = q.event;
    switch (e.kind) {
    case Event_Paint:
        Paint_Window(w);
        return true;
    case Event_Close:
        if (busy()) {
            close_pending = w;
            return true;
        }
        Call_Window_Procedure(w, e);
        return true;
    case Event_Command:
        if (q.from_person) {
            // No busy test is needed here, since Choose_Menu_Command refuses and beeps by itself.
            // Commands posted by the program wait instead.
            Choose_Menu_Command(w, e.command);
            return true;
        }
        if (busy() && !live) return false;
        Call_Window_Procedure(w, e);
        return true;
    case Event_Key:
    case Event_Mouse_Down:
    case Event_Mouse_Up:
    case Event_Mouse_Move:
        // The flag doubles as the result: true discards a person's input, false keeps the
        // program's own for later.
        if (busy() && !live) return q.from_person; // a person's input is dropped
        if (e.kind == Event_Key && q.from_person) {
            // Shortcuts act on the top-level window even when a child has the key. The first match
            // consumes the key, so the child's procedure does not see it.
            Window* top = w;
            while (top->parent) top = top->parent;
            for (const Accelerator& a : accelerators) {
                if (accelerator_matches(a, e)) {
                    Choose_Menu_Command(top, a.command);
                    return true;
                }
            }
        }
        Call_Window_Procedure(w, e);
        return true;
    default:
        Call_Window_Procedure(w, e);
        return true;
    }
}

Window* child_at(Window* w, int& x, int& y)
{
    // Walks backwards, so where children overlap the later one in the list takes the click.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        Window* c = *it;
        if (!c->visible) continue;
        const int border = (c->style & Style_Border) ? 1 : 0;
        const int fw = c->client_width + 2 * border, fh = c->client_height + 2 * border;
        if (x >= c->x && y >= c->y && x < c->x + fw && y < c->y + fh) {
            // Converts to the child's client coordinates before descending. With a bordered child
            // at (10, 20), the point (15, 30) becomes (4, 9); a point on its left border gets x =
            // -1.
            x -= c->x + border;
            y -= c->y + border;
            return child_at(c, x, y);
        }
    }
    return w;
}
} // namespace

void Queue_Event(Window* window, const Window_Event& event, bool from_person)
{
    queue.push_back(Queued_Event{window, event, from_person});
}

bool Serve_Queued_Events()
{
    bool delivered = false;
    std::deque<Queued_Event> waiting;
    // The count is fixed at the start, so events queued during delivery wait for the next call.
    // The empty test is also needed, because a handler that pumps can drain the queue meanwhile.
    for (size_t n = queue.size(); n > 0 && !queue.empty(); --n) {
        Queued_Event q = queue.front();
        queue.pop_front();
        if (deliver(q)) delivered = true;
        else waiting.push_back(q);
    }
    // Putting held events back in reverse keeps their order: for A, B, first B then A is pushed,
    // leaving A, B ahead of newer events.
    for (auto it = waiting.rbegin(); it != waiting.rend(); ++it) queue.push_front(*it);
    return delivered;
}

void Forget_Queued_Events()
{
    queue.clear();
    close_pending = nullptr;
    quit = false;
    quit_code = 0;
    failed_commands = 0;
    accelerators.clear();
    modal_depth = 0;
}

void Enter_Handler(Window* window)
{
    if (!window->window_class.stays_live) ++busy_depth;
}

void Leave_Handler(Window* window)
{
    // Reads the class again, so the window must still exist and its stays_live flag must match
    // what Enter_Handler saw, or the count drifts.
    if (!window->window_class.stays_live) --busy_depth;
    carry_out_pending_close();
}

int Modal_Depth() { return modal_depth; }
void Enter_Modal() { ++modal_depth; }
void Leave_Modal()
{
    --modal_depth;
    carry_out_pending_close();
}

bool Command_Running() { return busy(); }

int Choose_Menu_Command(Window* window, int id)
{
    if (!Is_Window(window)) return 3;
    const Menu_Item* item = Find_Menu_Item(window->menu, id);
    // The copy matters: Menu_Item_Text returns a shared buffer that a nested call could overwrite
    // before "failed" is written below.
    const std::string name = item ? Menu_Item_Text(window->menu, id) : std::to_string(id);
    // Tested before the enabled state, so a disabled item chosen while busy gives 1 and a beep,
    // not 2.
    if (busy()) {
        Write_Transcript("refused", name);
        Message_Beep(Beep_Default);
        return 1;
    }
    if (item && !item->enabled) return 2;
    Write_Transcript("menu", name);
    Window_Event e;
    e.kind = Event_Command;
    e.command = id;
    if (Call_Window_Procedure(window, e) != 0) {
        // The failure shows only in the count and the transcript; the caller still gets 0 because
        // the command ran.
        ++failed_commands;
        Write_Transcript("failed", name);
    }
    return 0;
}

int Failed_Menu_Commands() { return failed_commands; }

void Press_Key(Window* window, int key, unsigned character, unsigned modifiers)
{
    if (!Is_Window(window)) return;
    Window_Event e;
    e.kind = Event_Key;
    e.key = key;
    e.character = character;
    e.modifiers = modifiers;
    Queue_Event(window, e, true);
}

void Click_Window(Window* window, int x, int y)
{
    if (!Is_Window(window)) return;
    // child_at also rewrites x and y, so both button events carry the target's own coordinates.
    Window* target = child_at(window, x, y);
    Window_Event e;
    e.kind = Event_Mouse_Down;
    e.button = Mouse_Left;
    e.x = x;
    e.y = y;
    Queue_Event(target, e, true);
    e.kind = Event_Mouse_Up;
    Queue_Event(target, e, true);
}

void Post_Quit(int code)
{
    quit = true;
    quit_code = code;
}

bool Quit_Requested() { return quit; }

int Pump_Messages()
{
    Flush_Progress_Transcript();
    Desktop()->Dispatch_Native_Events(false);
    Serve_Queued_Events();
    Paint_Invalid_Windows();
    // Events caused by one script step are served and painted before the next step runs.
    while (Script_Step(Script_Pump)) {
        Serve_Queued_Events();
        Paint_Invalid_Windows();
    }
    return quit ? 1 : 0;
}

int Run_Message_Loop(const Accelerator* list, int count)
{
    // A null list or a count of zero or less gives an empty range and so clears the shortcuts.
    accelerators.assign(list, list + (list && count > 0 ? count : 0));
    bool closed_by_loop = false;
    for (;;) {
        if (quit) break;
        Desktop()->Dispatch_Native_Events(false);
        bool worked = Serve_Queued_Events();
        // Painting stands first in the "or" so that it is not skipped when events were served.
        worked = Paint_Invalid_Windows() || worked;
        if (quit) break;
        // Goes round again until nothing is left to do; the script and closing steps below run
        // only when idle.
        if (worked) continue;
        Window* main = Main_Window();
        if (!main) break; // every top-level window is gone
        if (Script_Loaded() && !Script_Finished() && !Script_Failed()) {
            Script_Step(Script_Idle);
            continue;
        }
        // Under a script, or on a desktop nobody sees, close the window as a person would.
        if (Script_Loaded() || !Desktop()->Shows_Windows()) {
            // The loop asks for a close once. If it comes back here idle with a window still
            // present, it ends instead of asking forever.
            if (closed_by_loop) break; // the close was not carried out: end anyway
            closed_by_loop = true;
            if (Script_Loaded() && !Script_Failed()) Write_Transcript("script", "end");
            Close_Window(main);
            continue;
        }
        Desktop()->Dispatch_Native_Events(true);
    }
    Script_Program_Ended();
    // A failed script outranks any code given to Post_Quit.
    if (Script_Failed()) return 3;
    return quit_code;
}

// Windows, their classes, faces and painting; see window.h.
#include "platform/window.h"

#include "platform/desktop_state.h"
#include "platform/transcript.h"

#include <algorithm>

namespace {
// Registered classes. Create_Window copies the entry into the window, so existing windows do not
// depend on this list.
std::vector<Window_Class> classes;
std::vector<Window*> windows;    // alive, in order of creation
std::vector<Window*> graveyard;  // destroyed, freed when no procedure runs
// Number of window procedures now running, nested ones included. While it is above 0 the graveyard
// keeps its windows, so a handler that destroys its own window can still return through code
// holding the pointer.
int procedure_depth = 0;
Window* focus = nullptr;
Cursor_Shape cursor = Cursor_Arrow;
std::vector<std::string> texts_seen;

// The result points into the vector, so it holds only until the next registration or clearing; use
// it before running any window procedure.
const Window_Class* find_class(const char* name)
{
    if (!name) return nullptr;
    for (const Window_Class& c : classes)
        if (c.name == name) return &c;
    return nullptr;
}

void bury_the_dead()
{
    // An outer procedure may still hold a pointer to a buried window, so freeing waits for the
    // outermost call to return.
    if (procedure_depth > 0) return;
    for (Window* w : graveyard) {
        Release_Canvas_Surface(w->face);
        delete w;
    }
    graveyard.clear();
}

bool shown_on_screen(const Window* w)
{
    // A hidden ancestor hides the whole branch, even when the window's own flag says visible.
    for (; w; w = w->parent)
        if (!w->visible) return false;
    return true;
}

void destroy_tree(Window* w)
{
    // Windows it owns go first, then the window hears of its end before its children do.
    const std::vector<Window*> all = windows;
    // The loop runs over a copy because each destruction shortens the live list. Is_Window skips
    // entries that an earlier round already removed.
    for (Window* o : all)
        if (Is_Window(o) && o->owner == w) destroy_tree(o);
    if (!Is_Window(w)) return;
    Window_Event e;
    e.kind = Event_Destroy;
    Call_Window_Procedure(w, e);
    // Copied for the same reason: a child removes itself from this list as it goes.
    const std::vector<Window*> children = w->children;
    for (Window* c : children)
        if (Is_Window(c)) destroy_tree(c);
    if (w->destroyed) return;
    w->destroyed = true;
    // The desktop is told while the window is still listed, so Is_Window holds for it during this
    // call.
    Desktop()->Window_Destroyed(w);
    windows.erase(std::remove(windows.begin(), windows.end(), w), windows.end());
    if (w->parent) {
        auto& siblings = w->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
    }
    if (focus == w) focus = nullptr;
    graveyard.push_back(w);
}

// Lays the window's face at (x, y) in the target and then its visible children over it in creation
// order, recursively, so later children cover earlier ones.
void compose(Canvas& target, Window* w, int x, int y)
{
    target.Copy_From(w->face, x, y, w->client_width, w->client_height, 0, 0);
    for (Window* c : w->children) {
        if (!c->visible) continue;
        int cx = x + c->x, cy = y + c->y;
        if (c->style & Style_Border) {
            Canvas_Pen saved_pen = target.pen;
            Canvas_Brush saved_brush = target.brush;
            target.Select_Pen(Canvas_Pen{Colour_Black, 1, Line_Solid});
            target.Select_Brush(Canvas_Brush{Colour_White, true});
            // The frame lies outside the client area. A child at 10,10 with a 50 by 20 client area
            // gets a frame from 10,10 to 62,32, and its face then starts at 11,11.
            target.Draw_Rectangle(cx, cy, cx + c->client_width + 2, cy + c->client_height + 2);
            target.pen = saved_pen;
            target.brush = saved_brush;
            ++cx, ++cy;
        }
        compose(target, c, cx, cy);
    }
}
} // namespace

int Register_Window_Class(const Window_Class& window_class)
{
    if (window_class.name.empty() || !window_class.procedure) return 1;
    if (find_class(window_class.name.c_str())) return 2;
    classes.push_back(window_class);
    return 0;
}

bool Is_Window(const Window* window)
{
    if (!window) return false;
    // Compares addresses without reading through the pointer, so it can be asked about a window
    // that has already been freed.
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

Window* Create_Window(const char* class_name, const char* title, unsigned style, int x, int y,
                      int width, int height, Window* parent)
{
    const Window_Class* wc = find_class(class_name);
    if (!wc) return nullptr;
    if ((style & Style_Child) && !Is_Window(parent)) return nullptr;
    Window* owner = nullptr;
    if (!(style & Style_Child)) {
        // For a top-level window the parent argument means the owner; a dead or null one leaves it
        // unowned. Clearing parent lets the tests below read a non-null parent as "child".
        owner = Is_Window(parent) ? parent : nullptr;
        parent = nullptr;
    }

    Window* w = new Window;
    w->window_class = *wc;
    w->title = title ? title : "";
    w->style = style;
    w->parent = parent;
    w->owner = owner;
    const int border = (style & Style_Border) ? 2 : 0;
    w->x = x == Default_Position ? 0 : x;
    w->y = y == Default_Position ? 0 : y;
    // Only a child's frame is taken off: a bordered child of width 100 gets 98 client pixels, a
    // top-level window keeps 100. The result is at least 1.
    w->client_width = width == Default_Position ? 800 : std::max(1, width - (parent ? border : 0));
    w->client_height =
        height == Default_Position ? 600 : std::max(1, height - (parent ? border : 0));
    // The window is in no list yet, so deleting it is all the undoing a failure here needs.
    if (Resize_Canvas(w->face, w->client_width, w->client_height) != 0) {
        delete w;
        return nullptr;
    }
    w->face.window = w;
    w->face.Clear(wc->background);
    if (!parent) w->menu = wc->menu;
    // Must come before Event_Create: Call_Window_Procedure ignores a window that is not in this
    // list.
    windows.push_back(w);
    if (parent) parent->children.push_back(w);
    Desktop()->Window_Created(w);

    Window_Event e;
    e.kind = Event_Create;
    // A procedure refuses the creation by returning -1. The window is then destroyed the normal
    // way, so it still receives Event_Destroy.
    if (Call_Window_Procedure(w, e) == -1) {
        Destroy_Window(w);
        return nullptr;
    }
    // The procedure may have destroyed the window while handling Event_Create, so it is checked
    // again before use.
    if (Is_Window(w) && (style & Style_Visible)) Show_Window(w, Show_Normal);
    return Is_Window(w) ? w : nullptr;
}

void Destroy_Window(Window* window)
{
    if (!Is_Window(window)) return;
    destroy_tree(window);
    bury_the_dead();
}

void Close_Window(Window* window)
{
    if (!Is_Window(window)) return;
    Window_Event e;
    e.kind = Event_Close;
    // Only queues the request. The window goes when its procedure passes Event_Close on to
    // Default_Window_Procedure or destroys it itself.
    Queue_Event(window, e, true);
}

int Call_Window_Procedure(Window* window, const Window_Event& event)
{
    if (!Is_Window(window) || !window->window_class.procedure) return 0;
    ++procedure_depth;
    Enter_Handler(window);
    const int result = window->window_class.procedure(window, event);
    // The pointer is still good here even if the handler destroyed the window, because the depth
    // count has held back the freeing.
    Leave_Handler(window);
    --procedure_depth;
    // At the outermost call this frees what the handler destroyed, so callers must ask Is_Window
    // again before touching the window afterwards.
    bury_the_dead();
    return result;
}

int Send_Event(Window* window, const Window_Event& event)
{
    // Painting goes through Paint_Window, which supplies the canvas and does the erasing; the
    // event passed in is not forwarded.
    if (event.kind == Event_Paint) {
        Paint_Window(window);
        return 0;
    }
    return Call_Window_Procedure(window, event);
}

void Post_Event(Window* window, const Window_Event& event)
{
    if (Is_Window(window)) Queue_Event(window, event, false);
}

int Default_Window_Procedure(Window* window, const Window_Event& event)
{
    if (event.kind == Event_Close) Destroy_Window(window);
    return 0;
}

void Show_Window(Window* window, Show_Mode mode)
{
    if (!Is_Window(window)) return;
    window->visible = mode != Show_Hidden;
    // Only a top-level window takes the maximised size; a child shown with this mode just becomes
    // visible.
    if (mode == Show_Maximised && !window->parent) {
        window->maximised = true;
        const Size s = Desktop()->Maximised_Client();
        Resize_Client(window, s.width, s.height);
    }
    Desktop()->Window_Shown(window);
    if (window->visible) Invalidate_Window(window, true);
}

bool Is_Window_Visible(const Window* window) { return Is_Window(window) && window->visible; }

void Update_Window(Window* window)
{
    if (Is_Window(window) && window->invalid) Paint_Window(window);
}

void Paint_Window(Window* w)
{
    // The painting flag stops a handler from painting its own window again. A window hidden by
    // itself or an ancestor keeps its invalid mark and can be painted once shown.
    if (!Is_Window(w) || w->painting || !shown_on_screen(w)) return;
    w->painting = true;
    if (w->erase) w->face.Clear(w->window_class.background);
    w->invalid = w->erase = false;
    Window_Event e;
    e.kind = Event_Paint;
    e.canvas = &w->face;
    Call_Window_Procedure(w, e);
    // The paint handler may have destroyed the window, and it may already be freed, so the flags
    // below must not be touched then.
    if (!Is_Window(w)) return;
    w->painting = false;
    w->painted_once = true;
    Desktop()->Window_Drawn(w);
}

bool Paint_Invalid_Windows()
{
    bool painted = false;
    // Handlers can create and destroy windows, so the pass runs over a copy. Windows created
    // meanwhile wait for the next pass.
    const std::vector<Window*> all = windows;
    for (Window* w : all) {
        if (Is_Window(w) && w->invalid && shown_on_screen(w)) {
            Paint_Window(w);
            painted = true;
        }
    }
    return painted;
}

void Set_Window_Title(Window* window, const char* title)
{
    if (!Is_Window(window)) return;
    window->title = title ? title : "";
    Desktop()->Window_Retitled(window);
}

std::string Window_Title(const Window* window) { return Is_Window(window) ? window->title : ""; }

void Invalidate_Window(Window* window, bool erase)
{
    if (!Is_Window(window)) return;
    if (window->painting) {
        // Inside its own paint handler the erase happens at once; no second paint follows.
        if (erase) window->face.Clear(window->window_class.background);
        return;
    }
    window->invalid = true;
    // An erase already asked for stays pending when a later call comes without one.
    window->erase = window->erase || erase;
}

void Validate_Window(Window* window)
{
    if (!Is_Window(window)) return;
    window->invalid = false;
    window->erase = false;
}

Size Client_Size(const Window* window)
{
    if (!Is_Window(window)) return Size{};
    return Size{window->client_width, window->client_height};
}

void Resize_Client(Window* window, int width, int height)
{
    if (!Is_Window(window) || width < 1 || height < 1) return;
    if (width == window->client_width && height == window->client_height) return;
    // The size fields change only after the face was resized, so on failure they keep their old
    // values and no Event_Size is queued.
    if (Resize_Canvas(window->face, width, height) != 0) return;
    window->client_width = width;
    window->client_height = height;
    Window_Event e;
    e.kind = Event_Size;
    e.width = width;
    e.height = height;
    // Queued, not sent: the fields already hold the new size when the procedure hears of it.
    Queue_Event(window, e, false);
    Invalidate_Window(window, true);
}

void Move_Window(Window* window, int x, int y, int width, int height)
{
    if (!Is_Window(window)) return;
    // The size given includes the frame, so a bordered child moved to width 102 gets 100 client
    // pixels.
    const int border = (window->parent && (window->style & Style_Border)) ? 2 : 0;
    window->x = x;
    window->y = y;
    Resize_Client(window, std::max(1, width - border), std::max(1, height - border));
    Desktop()->Window_Moved(window);
    // Resize_Client does nothing for an unchanged size, so a child that only moved is marked for
    // painting here.
    if (window->parent) Invalidate_Window(window, true);
}

Canvas* Get_Window_Canvas(Window* window)
{
    return Is_Window(window) ? &window->face : nullptr;
}

void Release_Window_Canvas(Window* window)
{
    if (Is_Window(window)) Desktop()->Window_Drawn(window);
}

void Set_Window_Data(Window* window, void* data)
{
    if (Is_Window(window)) window->data = data;
}

void* Window_Data(const Window* window) { return Is_Window(window) ? window->data : nullptr; }

const char* Window_Class_Name(const Window* window)
{
    return Is_Window(window) ? window->window_class.name.c_str() : "";
}

Window* Parent_Window(const Window* window) { return Is_Window(window) ? window->parent : nullptr; }

Window* Owner_Window(const Window* window)
{
    return Is_Window(window) && Is_Window(window->owner) ? window->owner : nullptr;
}

void Set_Window_Menu(Window* window, Menu* menu)
{
    if (!Is_Window(window) || window->parent) return;
    window->menu = menu;
    Desktop()->Menu_Changed(window);
}

Menu* Window_Menu(const Window* window) { return Is_Window(window) ? window->menu : nullptr; }

void Set_Focus(Window* window)
{
    if (!Is_Window(window)) return;
    focus = window;
    Desktop()->Focus_Changed(window);
}

Window* Focus_Window() { return Is_Window(focus) ? focus : nullptr; }

bool Other_Program_In_Front() { return Desktop()->Other_Program_In_Front(); }

Window* Main_Window()
{
    // The list is in creation order, so the first window without a parent is the oldest one alive.
    for (Window* w : windows)
        if (!w->parent) return w;
    return nullptr;
}

Window* Newest_Other_Window()
{
    const Window* main = Main_Window();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (!(*it)->parent && *it != main) return *it;
    return nullptr;
}

std::vector<Window*> All_Windows() { return windows; }

void Forget_All_Windows()
{
    while (!windows.empty()) {
        // Climbs to the top-level window so that one call takes the whole tree; the list is read
        // afresh each round because owned windows go as well.
        Window* top = windows.front();
        while (top->parent) top = top->parent;
        Destroy_Window(top);
    }
    // Frees nothing while a procedure runs; the outermost Call_Window_Procedure then does it on
    // return.
    bury_the_dead();
    classes.clear();
    focus = nullptr;
    cursor = Cursor_Arrow;
    texts_seen.clear();
}

Size Screen_Size() { return Desktop()->Screen(); }

void Set_Cursor(Cursor_Shape shape)
{
    cursor = shape;
    Desktop()->Cursor_Changed(shape);
}

Cursor_Shape Current_Cursor() { return cursor; }

void Note_Window_Text(Window* window, const char* text)
{
    if (!Is_Window(window) || !text) return;
    // Text on child windows stays out of the transcript but is still kept for Window_Text_Seen.
    if (!window->parent) Write_Transcript("text", text);
    texts_seen.emplace_back(text);
    // The 4097th text drops the oldest 2048 and leaves 2049. Cutting half at a time keeps the
    // costly shift of the vector rare.
    if (texts_seen.size() > 4096) texts_seen.erase(texts_seen.begin(), texts_seen.begin() + 2048);
}

bool Window_Text_Seen(const std::string& fragment, bool clear)
{
    bool seen = false;
    // The fragment must lie within one noted text; it is not found when split over two.
    for (const std::string& t : texts_seen)
        if (t.find(fragment) != std::string::npos) seen = true;
    if (clear) texts_seen.clear();
    return seen;
}

int Save_Window_Image(Window* window, const char* path)
{
    if (!Is_Window(window) || !path) return 1;
    Canvas* image = Create_Canvas(window->client_width, window->client_height);
    if (!image) return 2;
    // Copies the faces as they stand. Nothing is painted first, so a window still waiting for its
    // paint shows its old picture.
    compose(*image, window, 0, 0);
    const int result = image->Save_Png(path);
    Destroy_Canvas(image);
    return result;
}

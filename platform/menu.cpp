// The menu model; see menu.h.
#include "platform/menu.h"

#include "platform/desktop_state.h"

#include <cstdlib>
#include <string>

namespace {
// Keeps the menu model: a registry of the menus created here, the recursive searches through
// popups and the notice to the desktop when a menu changes. Every successful append notifies,
// while check and enable notify only on a real change of state. The notice goes to each window
// whose menu tree contains the changed menu. Lookups by id share one depth-first search, so of two
// commands with the same id the earlier in menu order is found.
std::vector<Menu*> all_menus;

// Drops single "&" marks and turns each pair into one: "Save && E&xit" gives "Save & Exit".
std::string without_marks(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            // The extra step of i skips the second "&" of a pair, which would otherwise be read as
            // a new mark.
            if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

Menu_Item* find_item(Menu* menu, int id)
{
    if (!menu) return nullptr;
    for (Menu_Item& item : menu->items) {
        if (item.popup) {
            // A popup without the id does not end the search; the items after it are still tried.
            if (Menu_Item* inner = find_item(item.popup, id)) return inner;
        } else if (!item.separator && item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

int find_text(const Menu* menu, const std::string& text)
{
    if (!menu) return -1;
    for (const Menu_Item& item : menu->items) {
        if (item.popup) {
            const int id = find_text(item.popup, text);
            if (id >= 0) return id;
        } else if (!item.separator &&
                   (item.text == text || without_marks(item.text) == without_marks(text))) {
            return item.id;
        }
    }
    return -1;
}

// Every window that shows this menu (directly or as a popup of its bar) follows the change.
bool holds(const Menu* bar, const Menu* menu)
{
    if (!bar) return false;
    if (bar == menu) return true;
    for (const Menu_Item& item : bar->items)
        if (item.popup && holds(item.popup, menu)) return true;
    return false;
}

void menu_changed(const Menu* menu)
{
    for (Window* w : All_Windows())
        if (holds(w->menu, menu)) Desktop()->Menu_Changed(w);
}
} // namespace

Menu* Create_Menu()
{
    Menu* m = new Menu;
    all_menus.push_back(m);
    return m;
}

// Only a pointer found in the registry is deleted, so null or an unregistered menu does nothing.
void Destroy_Menu(Menu* menu)
{
    for (size_t i = 0; i < all_menus.size(); ++i) {
        if (all_menus[i] == menu) {
            all_menus.erase(all_menus.begin() + long(i));
            delete menu;
            return;
        }
    }
}

void Forget_All_Menus()
{
    for (Menu* m : all_menus) delete m;
    all_menus.clear();
}

int Append_Menu_Item(Menu* menu, int id, const char* text)
{
    if (!menu) return 1;
    Menu_Item item;
    item.id = id;
    item.text = text ? text : "";
    menu->items.push_back(item);
    menu_changed(menu);
    return 0;
}

int Append_Submenu(Menu* menu, Menu* popup, const char* text)
{
    // A menu as its own popup would make the recursive searches descend forever.
    if (!menu || !popup || popup == menu) return 1;
    Menu_Item item;
    item.id = -1;
    item.popup = popup;
    item.text = text ? text : "";
    menu->items.push_back(item);
    menu_changed(menu);
    return 0;
}

int Append_Separator(Menu* menu)
{
    if (!menu) return 1;
    Menu_Item item;
    item.id = -1;
    item.separator = true;
    menu->items.push_back(item);
    menu_changed(menu);
    return 0;
}

int Check_Menu_Item(Menu* menu, int id, bool checked)
{
    Menu_Item* item = find_item(menu, id);
    if (!item) return 1;
    if (item->checked != checked) {
        item->checked = checked;
        menu_changed(menu);
    }
    return 0;
}

int Enable_Menu_Item(Menu* menu, int id, bool enabled)
{
    Menu_Item* item = find_item(menu, id);
    if (!item) return 1;
    if (item->enabled != enabled) {
        item->enabled = enabled;
        menu_changed(menu);
    }
    return 0;
}

const Menu_Item* Find_Menu_Item(const Menu* menu, int id)
{
    // The cast only lets find_item serve both kinds of caller; nothing is modified and the result
    // is const again.
    return find_item(const_cast<Menu*>(menu), id);
}

bool Is_Menu_Item_Checked(const Menu* menu, int id)
{
    const Menu_Item* item = Find_Menu_Item(menu, id);
    // An id that is not found reads as unchecked.
    return item && item->checked;
}

bool Is_Menu_Item_Enabled(const Menu* menu, int id)
{
    const Menu_Item* item = Find_Menu_Item(menu, id);
    return item && item->enabled;
}

int Find_Menu_Command(const Menu* menu, const char* text_or_id)
{
    if (!text_or_id || !*text_or_id) return -1;
    // Text is tried before number, so an item labelled "12" with id 5 yields 5.
    const int by_text = find_text(menu, text_or_id);
    if (by_text >= 0) return by_text;
    char* end = nullptr;
    const long id = std::strtol(text_or_id, &end, 10);
    // The whole string must be a number from 0 to 65535: "12" passes, "12x" and "65536" give -1.
    if (end && *end == '\0' && id >= 0 && id < 0x10000) return int(id);
    return -1;
}

const char* Menu_Item_Text(const Menu* menu, int id)
{
    // The returned pointer refers to this one buffer, and the next call overwrites it. Callers
    // that keep the text must copy it.
    static std::string text;
    const Menu_Item* item = Find_Menu_Item(menu, id);
    text = item ? without_marks(item->text) : "";
    return text.c_str();
}

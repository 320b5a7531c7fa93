/*
 * Implements a menu tree. Items are actions, sliders, back entries or links to submenu lists; each
 * list holds items and a cursor. Menu keeps the root and a path of opened lists, whose last entry
 * takes all input. update reads controller buttons and the Return and Escape keys, applies at most
 * one action a call, and arms repeatTimer so a held input repeats after a delay. closed and
 * cancelled report the outcome to the owner.
 */
#include "graphics/Menu.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <sstream>

#include "core/Controller.h"
#include "core/ControllerManager.h"
#include "core/Log.h"

namespace {

// Seconds before a held up or down moves again; choices wait a full second, and sliders use the
// item's own repeatDelay, 0.125 s by default.
const float CURSOR_DELAY = 0.25f;
const float CHOICE_DELAY = 1.0f;
const float DEFAULT_REPEAT_DELAY = 0.125f;

}  // namespace

MenuItem::MenuItem(int id, int type, const std::string& label)
    : id(id), type(type), value(0), min(0), max(0), step(0), repeatDelay(DEFAULT_REPEAT_DELAY),
      label(label), submenu(nullptr) {}

MenuItem::~MenuItem() {
    // Replaced lists are deleted only here, since one may still be open on a menu's path.
    delete submenu;
    for (MenuList* list : replaced) delete list;
}

void MenuItem::setSlider(float lo, float hi, float s) {
    min = lo;
    max = hi;
    step = s;
    // setSlider(0, 10, 1) starts the value at 5.
    value = (lo + hi) / 2;
}

void MenuItem::setSubmenu(MenuList* list) {
    if (list == submenu) return;
    if (submenu) replaced.push_back(submenu);
    // A list set again after being replaced is taken out of replaced, so it is deleted only once.
    replaced.erase(std::remove(replaced.begin(), replaced.end(), list), replaced.end());
    submenu = list;
}

void MenuItem::increase() {
    // With max 10, step 3 and value 9, increase gives 10, not 12.
    if (type == SLIDER) value = std::min(value + step, max);
}

void MenuItem::decrease() {
    if (type == SLIDER) value = std::max(value - step, min);
}

std::string MenuItem::text() const {
    if (type != SLIDER) return label;
    std::ostringstream s;
    s << label << ": " << value;
    return s.str();
}

MenuList::MenuList() : cursor(0) { items.reserve(4); }

MenuList::~MenuList() { clear(); }

void MenuList::add(MenuItem* item) {
    if (item) items.push_back(item);
}

void MenuList::clear() {
    for (MenuItem* item : items) delete item;
    // The cursor is left as it was; current() gives none until the list grows past it or the
    // cursor moves.
    items.clear();
}

void MenuList::erase(int index) {
    if (index < 0 || index >= static_cast<int>(items.size())) return;
    items.erase(items.begin() + index);
    // Items after the erased one shift down, so a cursor past it steps back and stays on the same
    // item. Erasing the item under the cursor selects the one after it.
    if (index < cursor) --cursor;
}

void MenuList::setCursor(int i) {
    cursor = i;
    wrapCursor();
}

void MenuList::wrapCursor() {
    const int n = static_cast<int>(items.size());
    if (n <= 0) return;
    // Modulo first, then a negative result is moved up: cursor -1 in a list of 3 becomes 2, and 7
    // becomes 1.
    cursor %= n;
    if (cursor < 0) cursor += n;
}

void MenuList::previous() {
    const int n = static_cast<int>(items.size());
    if (n <= 0) return;
    --cursor;
    // A cursor that steps below 0, or that was left past the end of a shrunk list, goes to the
    // last item.
    if (cursor < 0 || cursor >= n) cursor = n - 1;
}

void MenuList::next() {
    const int n = static_cast<int>(items.size());
    if (n <= 0) return;
    ++cursor;
    if (cursor < 0 || cursor >= n) cursor = 0;
}

void MenuList::first() { cursor = 0; }

void MenuList::last() {
    // On an empty list the cursor keeps its value.
    if (!items.empty()) cursor = static_cast<int>(items.size()) - 1;
}

MenuItem* MenuList::current() const {
    if (cursor < 0 || cursor >= static_cast<int>(items.size())) return nullptr;
    return items[cursor];
}

std::string MenuList::text() const {
    std::string s;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) s += "\n";
        if (static_cast<int>(i) == cursor) s += "[" + items[i]->text() + "]";
        else s += items[i]->text();
    }
    return s;
}

Menu::Menu() : closed(false), cancelled(false), repeatTimer(0), changed(false) {}

Menu::~Menu() { clear(); }

void Menu::clear() {
    closed = false;
    cancelled = false;
    root.clear();
    path.clear();
}

void Menu::open() { closed = false; }

// Once the owner puts the root into path, path.back() is the list on screen.
MenuList* Menu::currentList() { return path.empty() ? &root : path.back(); }

MenuItem* Menu::currentItem() { return currentList()->current(); }

void Menu::back() {
    if (closed) return;
    // The first entry of path is the root, so with fewer than two entries, going back leaves the
    // menu as cancelled.
    if (path.size() < 2) {
        closed = true;
        cancelled = true;
    } else {
        path.pop_back();
    }
}

void Menu::previous() {
    if (!closed) currentList()->previous();
}

void Menu::next() {
    if (!closed) currentList()->next();
}

void Menu::first() {
    if (!closed) currentList()->first();
}

void Menu::last() {
    if (!closed) currentList()->last();
}

void Menu::increase() {
    if (closed) return;
    if (MenuItem* item = currentItem()) item->increase();
}

void Menu::decrease() {
    if (closed) return;
    if (MenuItem* item = currentItem()) item->decrease();
}

void Menu::activate() {
    if (closed) return;
    MenuItem* item = currentItem();
    if (!item) return;
    switch (item->type) {
    case MenuItem::SUBMENU:
        if (item->submenu) {
            path.push_back(item->submenu);
            // An opened submenu always starts at its first item.
            item->submenu->cursor = 0;
        }
        break;
    case MenuItem::BACK:
        back();
        break;
    case MenuItem::ACTION:
        closed = true;
        break;
    default:
        break;
    }
}

void Menu::update(float dt) {
    int keyCount = 0;
    const Uint8* keys = SDL_GetKeyState(&keyCount);
    // Any index outside the key array reads as released.
    auto key = [&](int k) { return keys && k < keyCount && keys[k] != 0; };

    if (repeatTimer > 0) repeatTimer -= dt;
    // Nothing held clears the timer, so the next press acts at once whatever delay was pending.
    const bool held = ControllerManager::anyPressed() || key(SDLK_RETURN) || key(SDLK_ESCAPE);
    if (!held) {
        repeatTimer = 0;
        return;
    }
    // While held, input waits for the timer to run out. At 60 frames a second, a held down with
    // its 0.25 s delay moves about every 15 frames.
    if (repeatTimer > 0) return;

    MenuItem* item = currentItem();
    const float itemDelay = item ? item->repeatDelay : DEFAULT_REPEAT_DELAY;
    // Only the first pressed input in this order acts. A held controller button that none of these
    // checks matches returns without arming the timer or setting changed.
    if (ControllerManager::isPressed(BUTTON_UP)) {
        previous();
        repeatTimer = CURSOR_DELAY;
    } else if (ControllerManager::isPressed(BUTTON_DOWN)) {
        next();
        repeatTimer = CURSOR_DELAY;
    } else if (ControllerManager::isPressed(BUTTON_LEFT)) {
        decrease();
        repeatTimer = itemDelay;
    } else if (ControllerManager::isPressed(BUTTON_RIGHT)) {
        increase();
        repeatTimer = itemDelay;
    } else if (ControllerManager::isPressed(BUTTON_A) || key(SDLK_RETURN)) {
        activate();
        repeatTimer = CHOICE_DELAY;
    } else if (ControllerManager::isPressed(BUTTON_B) || key(SDLK_ESCAPE)) {
        back();
        repeatTimer = CHOICE_DELAY;
    } else {
        return;
    }
    changed = true;
}

namespace {

// Visits the items of the tree in lookup order until visit returns true, and gives that
// item. The lists wait on a stack that starts with the root: every item of a list comes
// before its submenus, and of two submenus the later one is searched first.
template <class Visit>
MenuItem* walk(MenuList& root, Visit visit) {
    // Lists wait on a stack that starts with the root.
    std::vector<MenuList*> stack(1, &root);
    while (!stack.empty()) {
        MenuList* list = stack.back();
        stack.pop_back();
        for (size_t i = 0; i < list->items.size(); ++i) {
            MenuItem* item = list->items[i];
            if (visit(*list, static_cast<int>(i))) return item;
            // Submenus are pushed while their list is scanned and popped only after it, so a match
            // in the list wins over any submenu.
            if (item->submenu) stack.push_back(item->submenu);
        }
    }
    return nullptr;
}

}  // namespace

MenuItem* Menu::findItem(int id) {
    // Gives the first item with that id in walk order, or null.
    return walk(root, [id](const MenuList& list, int i) { return list.items[i]->id == id; });
}

void Menu::dump() {
    walk(root, [](const MenuList& list, int i) {
        const MenuItem* item = list.items[i];
        Log::info("%d: %s [%s][%s]", i, item->label.c_str(), item->submenu ? "sub" : "",
                  i == list.cursor ? "curr" : "");
        // Returning false keeps the walk going over every item; printed indexes count within each
        // list.
        return false;
    });
}

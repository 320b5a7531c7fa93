#pragma once
#include <string>
#include <vector>

#include "graphics/SpriteInstance.h"

class MenuList;

// One entry of a menu list; owned by the list that holds it.
class MenuItem {
public:
    enum { ACTION = 0, SUBMENU = 1, BACK = 2, SLIDER = 3 };

    MenuItem(int id, int type, const std::string& label);
    // Deletes the submenu, and every list it replaced, with everything in them.
    ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    // Range and step of a slider; the value starts in the middle.
    void setSlider(float min, float max, float step);
    // The item takes the list (and deletes it with itself). A list it replaces may still be
    // open on a menu's path, so the item keeps that one too until the item goes.
    void setSubmenu(MenuList* list);
    // A slider's value one step up or down, within its range; other types stay.
    void increase();
    void decrease();
    // As menu screens show it: the label, and for a slider ": " and the value as the
    // standard stream prints a float (1, 192, 37.5).
    std::string text() const;

    int id;
    int type;
    float value;
    float min;
    float max;
    float step;
    float repeatDelay;  // seconds before a held left or right acts again on this item
    SpriteInstance sprite;
    std::string label;
    MenuList* submenu;

private:
    std::vector<MenuList*> replaced;  // former submenus, owned
};

// Items in display order and the index of the selected one. Cursor steps wrap around;
// a cursor left past the end of a list that shrank selects nothing until it moves.
class MenuList {
public:
    MenuList();
    ~MenuList();
    MenuList(const MenuList&) = delete;
    MenuList& operator=(const MenuList&) = delete;

    // The list owns the item from then on.
    void add(MenuItem* item);
    // Deletes every item (and their submenus); the cursor keeps its value.
    void clear();
    // Takes the item out without deleting it; nothing for an index outside the list.
    void erase(int index);
    void setCursor(int i);
    void wrapCursor();
    void previous();
    void next();
    void first();
    void last();
    // The item under the cursor, or none.
    MenuItem* current() const;
    // As menu screens show it: every item's text, one a line, the one under the cursor
    // in "[" and "]".
    std::string text() const;

    std::vector<MenuItem*> items;
    int cursor;
};

// A tree of lists driven by every controller's buttons and the Return and Escape keys.
// The owner builds the items, puts the root into path, steps the menu once a frame while
// it is not closed, and reads the flags:
//   closed     an ACTION was chosen (the current item is it), or the menu was cancelled
//   cancelled  the menu was left at the root list (BACK, button b or Escape)
//   changed    an input was handled; the owner clears it after redrawing
// repeatTimer holds input back while it is above 0: a held button acts again when it runs
// out, and a release lets the next press act at once. Owners set it to 10 s when a screen
// starts, so that a key still held from before does nothing until released.
class Menu {
public:
    Menu();
    virtual ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    void clear();
    void open();
    void back();
    void previous();
    void next();
    void first();
    void last();
    void increase();
    void decrease();
    void activate();
    // One step of input; dt in seconds.
    void update(float dt);
    MenuItem* findItem(int id);
    void dump();

    // The last list of the path (the root while the path is empty), and its current item.
    MenuList* currentList();
    MenuItem* currentItem();

    bool closed;
    bool cancelled;
    float repeatTimer;
    bool changed;
    MenuList root;
    std::vector<MenuList*> path;
};

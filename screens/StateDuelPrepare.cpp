/*
 * Implements the screen that prepares a duel, and a stub duel. init builds one flat menu of
 * actions, two sliders and a back item, and renders it into a single centred text. update runs the
 * menu while it is open. Once a choice closes it, update either pushes an arena or fighter
 * selection screen, recording which one in pending, or reopens the menu at once. When the pushed
 * screen pops, resume checks the still-top screen against pending and reopens the menu. The stub
 * duel pops itself on its first update.
 */
#include "screens/StateDuelPrepare.h"

#include <string>

#include "core/Engine.h"
#include "core/Log.h"
#include "graphics/Render.h"
#include "screens/ScreenText.h"
#include "screens/StateArenaSelect.h"
#include "screens/StateCharacterSelect.h"

StateDuelPrepare::StateDuelPrepare() : pending(PENDING_NONE) {}

StateDuelPrepare::~StateDuelPrepare() {}

void StateDuelPrepare::init() {
    lang.load("lang.ini", "game_classic");
    menu.clear();
    // The path starts at the root list, the one every item below is added to.
    menu.path.push_back(&menu.root);
    // resume sets the same value again when a selection screen returns.
    menu.repeatTimer = 10.0f;
    pending = PENDING_NONE;

    menu.root.add(new MenuItem(ITEM_START, MenuItem::ACTION, lang.get("menu_start")));
    menu.root.add(new MenuItem(ITEM_ARENA, MenuItem::ACTION, lang.get("menu_select_arena")));
    menu.root.add(new MenuItem(ITEM_CHARACTER_1, MenuItem::ACTION, lang.get("menu_select_char_1")));
    menu.root.add(new MenuItem(ITEM_CHARACTER_2, MenuItem::ACTION, lang.get("menu_select_char_2")));
    menu.root.add(new MenuItem(ITEM_ROUNDS, MenuItem::SLIDER, lang.get("menu_rounds")));
    // Rounds start at 3, and its slider's range begins at 1, not at 0 like the time slider's.
    MenuItem* rounds = menu.findItem(ITEM_ROUNDS);
    rounds->setSlider(1, 50, 1);
    rounds->value = 3;
    rounds->repeatDelay = 0.25f;
    menu.root.add(new MenuItem(ITEM_TIME, MenuItem::SLIDER, lang.get("menu_time")));
    MenuItem* time = menu.findItem(ITEM_TIME);
    time->setSlider(0, 90, 1);
    time->value = 45;
    time->repeatDelay = 0.0625f;
    menu.root.add(new MenuItem(ITEM_RETURN, MenuItem::BACK, lang.get("menu_return")));

    text.init(ScreenText::FONT, "", Render::getWidth(), Render::getHeight(), -1, -1, -1);
    text.dirty = true;
    // The low seven flag bits are cleared before CENTRE and MIDDLE are added, so whatever
    // text.init left in them is replaced by this alignment.
    text.flags = (text.flags & ~0x7f) | UI::Text::CENTRE | UI::Text::MIDDLE;
    buildMenuText();
}

void StateDuelPrepare::buildMenuText() {
    // Every item, including the one under the cursor, is preceded by a newline, so the text begins
    // with an empty line. For example, with the cursor on the arena item the text reads "\n<no
    // start>\n[<arena>]\n<char 1>..." and so on.
    MenuList* list = menu.currentList();
    std::string s;
    for (size_t i = 0; i < list->items.size(); ++i) {
        const MenuItem* item = list->items[i];
        const bool current = static_cast<int>(i) == list->cursor;
        s += "\n";
        if (current) s += "[";
        // The start item always shows the "menu_no_start" label in place of its own text.
        s += item->id == ITEM_START ? lang.get("menu_no_start") : item->text();
        if (current) s += "]";
    }
    text.setText(s);
    text.update();
}

void StateDuelPrepare::update(float dt) {
    // The menu is only driven while open. While a selection screen covers this one it stays
    // closed, and the code below does not run again, because update is then not called for this
    // screen.
    if (!menu.closed) menu.update(dt);
    if (menu.changed) {
        menu.changed = false;
        buildMenuText();
    }
    // A cancelled menu pops the screen before any closed item is acted on.
    if (menu.cancelled) {
        Engine::popState();
        return;
    }
    if (!menu.closed) return;

    // While a selection screen covers this one, the menu stays closed.
    MenuItem* item = menu.currentItem();
    // With no current item the id is -1, which falls to the last branch.
    const int id = item ? item->id : -1;
    // Start does nothing but reopen the menu.
    if (id == ITEM_START) {
        menu.open();
    } else if (id == ITEM_ARENA) {
        // pending is set before the push so that resume knows which screen type to expect on top.
        pending = PENDING_ARENA;
        Engine::pushState(new StateArenaSelect);
    } else if (id == ITEM_CHARACTER_1 || id == ITEM_CHARACTER_2) {
        StateCharacterSelect* select = new StateCharacterSelect;
        // Only one player chooses here, whichever of the two items was picked.
        select->setPlayers(1);
        pending = id == ITEM_CHARACTER_1 ? PENDING_CHARACTER_1 : PENDING_CHARACTER_2;
        Engine::pushState(select);
    } else {
        // Any other id is logged and the menu reopened, -1 included.
        Log::info("StateDuelPrepare.update: Nieznana akcja (%d)", id);
        menu.open();
    }
}

void StateDuelPrepare::draw() { text.draw(0, 0, 0, 255); }

void StateDuelPrepare::leave() {}

void StateDuelPrepare::pause() {}

void StateDuelPrepare::resume() {
    // The finishing screen is still the top of the stack.
    GameState* top = Engine::topState();
    // Both a failed cast and a mismatching type id take the fail branch, and a null top does too.
    // A cancelled choice is only logged, and nothing chosen is read from the screen.
    if (pending == PENDING_CHARACTER_1 || pending == PENDING_CHARACTER_2) {
        StateCharacterSelect* select = dynamic_cast<StateCharacterSelect*>(top);
        if (!select || select->getType() != STATE_CHARACTER_SELECT)
            Log::fail("StateDuelPrepare.resume: Skopane state, oczekiwano STATE_CHARACTER_SELECT, otrzymano cos innego");
        else if (select->cancelled)
            Log::info("StateDuelPrepare.resume: Wybor postaci przerwany");
    } else if (pending == PENDING_ARENA) {
        StateArenaSelect* select = dynamic_cast<StateArenaSelect*>(top);
        if (!select || select->getType() != STATE_ARENA_SELECT)
            Log::fail("StateDuelPrepare.resume: Skopane state, oczekiwano STATE_ARENA_SELECT, otrzymano cos innego");
        else if (select->cancelled)
            Log::info("StateDuelPrepare.resume: Wybor areny przerwany");
    }
    // The menu is reopened whatever pending held, PENDING_NONE included.
    menu.open();
    menu.repeatTimer = 10.0f;
    buildMenuText();
}

int StateDuelPrepare::getType() { return STATE_DUEL_PREPARE; }

StateDuel::StateDuel() {}

StateDuel::~StateDuel() {}

void StateDuel::init() {
    Log::debug("StateDuel.init: Mam nadzieje, ze w tym momencie wszystkie zmienne gamemode sa juz ustawione");
}

// The duel ends on its very first update, so draw never has anything to show.
void StateDuel::update(float) { Engine::popState(); }

void StateDuel::draw() {}

void StateDuel::leave() {}

void StateDuel::pause() {}

void StateDuel::resume() {}

int StateDuel::getType() { return STATE_DUEL; }

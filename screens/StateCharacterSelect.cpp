/*
 * Character selection that takes players one at a time through a single menu: setPlayers sizes
 * choice to one slot per player, and init loads fighters from the list file and the folder behind
 * the back and random rows. Each confirmed row stores a fighter in the current player's slot, then
 * the turn moves to the next player with a controller. The screen pops on cancel or when no such
 * player is left. buildMenuText rebuilds title, list and description whenever the menu changes.
 */
#include "screens/StateCharacterSelect.h"

#include <cstdlib>
#include <new>

#include "core/ControllerManager.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "gameplay/Character.h"
#include "graphics/Render.h"
#include "screens/ScreenText.h"

StateCharacterSelect::StateCharacterSelect() : player(0), cancelled(false) {}

StateCharacterSelect::~StateCharacterSelect() {
    // leave deletes the fighters; a screen destroyed without one must not lose them
    for (CharacterEntry& e : entries) delete e.character;
}

// Called before init: init starts player 0 only when choice has a slot.
void StateCharacterSelect::setPlayers(unsigned n) { choice.assign(n, nullptr); }

bool StateCharacterSelect::selectPlayer(int i) {
    // Refuses a player with no slot or no controller; otherwise it clears that player's earlier
    // pick and restarts the menu at its first row.
    if (i < 0 || i >= static_cast<int>(choice.size()) || !ControllerManager::get(i)) return false;
    player = i;
    choice[i] = nullptr;
    menu.open();
    menu.first();
    return true;
}

void StateCharacterSelect::loadRes() {
    std::vector<std::string> names;
    if (!ScreenText::readList("character/list.txt", names)) {
        Log::fail("StateCharacterSelect.loadRes: Nie udalo sie wczytac listy");
        return;
    }
    if (names.empty()) {
        Log::fail("StateCharacterSelect.loadRes: Brak postaci");
        return;
    }
    for (const std::string& name : names) loadCharacter(name);
}

void StateCharacterSelect::loadDir() {
    for (const std::string& name : ScreenText::listFolder("character")) loadCharacter(name);
}

void StateCharacterSelect::loadCharacter(const std::string& name) {
    // A fighter that fails to allocate or to init is dropped, so every entry holds a loaded
    // fighter.
    Character* c = new (std::nothrow) Character;
    if (!c) {
        Log::fail("StateCharacterSelect.loadRes: Nie udalo sie zajac pamieci");
        return;
    }
    c->rank = RANK_LOCAL;
    if (!c->init("character/" + name + "/init.lua")) {
        delete c;
        return;
    }
    entries.push_back(CharacterEntry{c, c->name, ScreenText::readText("character/" + name + "/desc.txt")});
    // Fighter rows carry their entry index as id, while they sit in the menu after the back and
    // random rows.
    menu.currentList()->add(
        new MenuItem(static_cast<int>(entries.size()) - 1, MenuItem::ACTION, c->name));
}

void StateCharacterSelect::init() {
    menu.clear();
    menu.path.push_back(&menu.root);
    menu.repeatTimer = 10.0f;
    // a screen entered again without a leave: the fighters go, and with them every choice
    for (Character*& c : choice) c = nullptr;
    for (CharacterEntry& e : entries) delete e.character;
    entries.clear();
    cancelled = false;
    lang.load("lang.ini", "character_select");
    menu.root.add(new MenuItem(ROW_RETURN, MenuItem::BACK, lang.get("return")));
    menu.root.add(new MenuItem(ROW_RANDOM, MenuItem::ACTION, lang.get("random")));
    loadRes();
    loadDir();

    const int w = Render::getWidth(), h = Render::getHeight();
    title.init(ScreenText::FONT, "", w, 64, -1, -1, -1);
    title.dirty = true;
    title.flags = (title.flags & ~0x7) | UI::Text::CENTRE;
    list.init(ScreenText::FONT, "", w / 2, h - 64, -1, -1, -1);
    list.dirty = true;
    list.flags = (list.flags & ~0x7f) | UI::Text::CENTRE | UI::Text::MIDDLE;
    description.init(ScreenText::FONT, "", w / 2, h - 64, -1, -1, -1);
    description.dirty = true;
    description.flags = (description.flags & ~0x3f) | UI::Text::CENTRE | UI::Text::MIDDLE | UI::Text::WRAP;

    if (!choice.empty() && ControllerManager::get(0)) {
        player = 0;
        choice[0] = nullptr;
        menu.open();
        menu.first();
    }
    buildMenuText();
}

void StateCharacterSelect::buildMenuText() {
    // One or zero players get the plain title; otherwise the title names the player, counted from
    // 1.
    if (choice.size() < 2)
        title.setText(lang.get("title_single"));
    else
        title.setText(lang.get("title") + " " + std::to_string(player + 1));
    title.update();

    // The cursor row on line m/2, the rows before and after it wrapping round the list.
    MenuList* rows = menu.currentList();
    const int m = static_cast<int>(rows->items.size());
    const int c = rows->cursor;
    std::string s;
    for (int j = 0; j < m; ++j) {
        // With 5 rows and cursor 1, j from 0 to 4 gives rows 4, 0, 1, 2, 3, with the cursor row
        // bracketed in the middle.
        int r = c - m / 2 + j;
        if (r < 0) r += m;
        if (r >= m) r -= m;
        if (r < 0 || r >= m) continue;  // a cursor outside the list
        if (j > 0) s += "\n";
        const std::string& label = rows->items[r]->label;
        s += j == m / 2 ? "[" + label + "]" : label;
    }
    list.setText(s);
    list.update();

    // The back and random rows show no description.
    MenuItem* row = rows->current();
    const int index = row ? row->id : -1;
    // The test is on the cursor position, as the first two rows are back and random; fighter rows
    // then use their id to find the entry.
    if (c >= 2 && index >= 0 && index < static_cast<int>(entries.size())) {
        description.setText(entries[index].desc);
        ScreenText::setAlpha(description, 255);
    } else {
        ScreenText::setAlpha(description, 0);
    }
}

void StateCharacterSelect::update(float dt) {
    if (!menu.closed) menu.update(dt);
    if (menu.changed) {
        menu.changed = false;
        buildMenuText();
    }
    if (menu.cancelled) {
        cancelled = true;
        Engine::popState();
        return;
    }
    if (!menu.closed) return;

    MenuItem* row = menu.currentItem();
    const int id = row ? row->id : ROW_RETURN;
    Character* chosen = nullptr;
    // Random draws from every loaded fighter: with 3 fighters, rand() % 3 gives entry 0, 1 or 2.
    if (id == ROW_RANDOM && !entries.empty())
        chosen = entries[rand() % entries.size()].character;
    else if (id >= 0 && id < static_cast<int>(entries.size()))
        chosen = entries[id].character;
    if (!chosen) {
        // random with no fighter loaded: nothing to choose, the menu takes input again
        menu.open();
        return;
    }
    if (player >= 0 && player < static_cast<int>(choice.size())) choice[player] = chosen;

    const int next = player + 1;
    // The turn passes only to a next player with a controller: with 3 slots and controller 1
    // absent, player 0's pick pops the screen and slots 1 and 2 stay null.
    if (next < static_cast<int>(choice.size()) && ControllerManager::get(next)) {
        player = next;
        choice[next] = nullptr;
        menu.open();
        menu.first();
        menu.repeatTimer = 10.0f;
        buildMenuText();
    } else {
        Engine::popState();
    }
}

void StateCharacterSelect::draw() {
    const int w = Render::getWidth();
    title.draw(0, 0, 0, 255);
    list.draw(0, 64, 0, 255);
    description.draw(static_cast<float>(w / 2), 64, 0, 255);
}

void StateCharacterSelect::leave() {
    // The fighters in choice are among those deleted here, so choice is cleared in the same step.
    for (CharacterEntry& e : entries) delete e.character;
    entries.clear();
    choice.clear();
    lang.clear();
}

void StateCharacterSelect::pause() {}

void StateCharacterSelect::resume() {}

int StateCharacterSelect::getType() { return STATE_CHARACTER_SELECT; }

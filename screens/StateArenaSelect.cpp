/*
 * Arena selection screen whose menu rows and entries stay index-aligned: init puts the back and
 * random rows first, then loadRes and loadDir append one entry and one row per arena that loads.
 * update fades each arena toward full under the cursor and toward zero elsewhere, follows the
 * menu's cursor, and once the menu closes turns the row into a pick or a pop. draw paints black,
 * then the arenas at their fades, then the description.
 */
#include "screens/StateArenaSelect.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "core/Engine.h"
#include "core/Log.h"
#include "gameplay/Arena.h"
#include "graphics/Render.h"
#include "screens/ScreenText.h"

namespace {

// Per second: the arena under the cursor fades in within half a second, the others out
// within a second.
const float FADE_IN = 510.0f;
const float FADE_OUT = 255.0f;

// Turns a fade of 0 to 255 into a byte alpha by truncating: 254.9 gives 254.
uint8_t alphaOf(float fade) { return static_cast<uint8_t>(static_cast<int>(fade) & 0xff); }

}  // namespace

StateArenaSelect::StateArenaSelect() : cursor(0), chosen(nullptr), cancelled(false) {}

StateArenaSelect::~StateArenaSelect() {
    // leave deletes the arenas; a screen destroyed without one must not lose them
    for (ArenaEntry& e : entries) delete e.arena;
}

void StateArenaSelect::loadRes() {
    std::vector<std::string> names;
    if (!ScreenText::readList("arena/list.txt", names)) {
        Log::fail("StateArenaSelect.init: Nie udalo sie wczytac listy");
        return;
    }
    if (names.empty()) {
        Log::fail("StateArenaSelect.init: Brak aren");
        return;
    }
    for (const std::string& name : names) loadArena(name);
}

void StateArenaSelect::loadDir() {
    for (const std::string& name : ScreenText::listFolder("arena")) loadArena(name);
}

void StateArenaSelect::loadArena(const std::string& name) {
    // An allocation failure is logged and the arena skipped; an arena whose script fails to init
    // is freed and skipped too, so only loaded arenas get a row.
    Arena* arena = new (std::nothrow) Arena;
    if (!arena) {
        Log::fail("StateArenaSelect.init: Nie udalo sie zajac pamieci");
        return;
    }
    arena->rank = RANK_LOCAL;
    if (!arena->init("arena/" + name + "/init.lua")) {
        delete arena;
        return;
    }
    // The row number is taken before the add, so it equals the new entry's index: with back and
    // random already there, the first arena is row 2.
    const int row = static_cast<int>(menu.currentList()->items.size());
    entries.push_back(ArenaEntry{arena, 0, ScreenText::readText("arena/" + name + "/desc.txt")});
    menu.currentList()->add(new MenuItem(row, MenuItem::ACTION, ""));
}

void StateArenaSelect::init() {
    menu.clear();
    menu.path.push_back(&menu.root);
    menu.repeatTimer = 10.0f;
    lang.load("lang.ini", "arena_select");
    // Arenas left from an earlier init without a leave are freed before the list is rebuilt.
    for (ArenaEntry& e : entries) delete e.arena;
    entries.clear();
    cancelled = false;
    entries.push_back(ArenaEntry{nullptr, 0, lang.get("return")});
    entries.push_back(ArenaEntry{nullptr, 0, lang.get("random")});
    menu.root.add(new MenuItem(ROW_RETURN, MenuItem::BACK, lang.get("return")));
    menu.root.add(new MenuItem(ROW_RANDOM, MenuItem::ACTION, lang.get("random")));

    description.init(ScreenText::FONT, "", Render::getWidth() - 64, Render::getHeight() - 64, -1, -1, -1);
    description.dirty = true;
    description.flags = (description.flags & ~0x3f) | UI::Text::LEFT | UI::Text::TOP | UI::Text::WRAP;

    loadRes();
    loadDir();
    cursor = 0;
    // Row 0 has no arena, so chosen starts null.
    chosen = entries[0].arena;
    updateDesc();
}

void StateArenaSelect::updateDesc() {
    if (cursor < 0 || cursor >= static_cast<int>(entries.size())) return;
    const std::string& desc = entries[cursor].desc;
    if (!desc.empty()) {
        description.setText(desc);
        ScreenText::setAlpha(description, 255);
    } else {
        ScreenText::setAlpha(description, 0);
    }
}

void StateArenaSelect::update(float dt) {
    // With dt 0.1, an entry at 200 under the cursor reaches 251, and another at 20 drops to 0
    // instead of going negative.
    for (size_t i = 0; i < entries.size(); ++i) {
        float& fade = entries[i].fade;
        if (static_cast<int>(i) == cursor)
            fade = fade + FADE_IN * dt < 255 ? fade + FADE_IN * dt : 255;
        else
            fade = fade - FADE_OUT * dt > 0 ? fade - FADE_OUT * dt : 0;
    }
    if (!menu.closed) menu.update(dt);
    if (menu.changed) {
        menu.changed = false;
        cursor = menu.currentList()->cursor;
        updateDesc();
    }
    if (menu.cancelled) {
        cancelled = true;
        Engine::popState();
        return;
    }
    if (!menu.closed) return;

    if (cursor == ROW_RETURN) {
        cancelled = true;
        Engine::popState();
        return;
    }
    const int rows = static_cast<int>(entries.size());
    if (cursor == ROW_RANDOM) {
        if (rows <= 2) {
            // no arena to pick from: the menu takes input again
            menu.open();
            return;
        }
        // A pick among the arena rows only: with 5 rows, rand() % 3 gives 0 to 2, so cursor
        // becomes 2, 3 or 4.
        cursor = 2 + rand() % (rows - 2);
    }
    // Any other row that is not an arena reopens the menu instead of choosing.
    if (cursor < 2 || cursor >= rows) {
        menu.open();
        return;
    }
    chosen = entries[cursor].arena;
    Log::info("arena %d; desc: %s", cursor, entries[cursor].desc.c_str());
    Engine::popState();
}

void StateArenaSelect::draw() {
    const float w = static_cast<float>(Render::getWidth());
    const float h = static_cast<float>(Render::getHeight());
    for (ArenaEntry& e : entries) {
        // Each arena-less entry paints the whole screen black and switches back to textured mode
        // for the arenas drawn after it.
        if (!e.arena) {
            Render::setMode(Render::MODE_WORLD);
            Render::setColour(0, 0, 0, 255);
            Render::drawRect(0, 0, w, h);
            Render::setMode(Render::MODE_WORLD_TEXTURED);
        } else if (alphaOf(e.fade) > 0) {
            // the arena under the cursor fades in over the black
            Render::setAlpha(alphaOf(e.fade));
            e.arena->draw();
        }
    }
    Render::setAlpha(255);
    description.draw(32, 32, 0, 255);
}

void StateArenaSelect::leave() {
    for (ArenaEntry& e : entries) delete e.arena;
    // chosen points into entries, so it is cleared along with them.
    chosen = nullptr;
    entries.clear();
    menu.clear();
    description.release();
    lang.clear();
}

void StateArenaSelect::pause() {}

void StateArenaSelect::resume() {}

int StateArenaSelect::getType() { return STATE_ARENA_SELECT; }

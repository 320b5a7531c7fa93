#pragma once
#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/IniSection.h"
#include "graphics/Menu.h"
#include "graphics/Text.h"

class Arena;

// One row of the arena selection.
struct ArenaEntry {
    Arena* arena;      // owned by the screen until its leave; null on the two leading rows
    float fade;        // 0 to 255: how far the arena shows
    std::string desc;  // the arena's "desc.txt"; the labels "return" and "random" before them
};

// The player chooses the arena of a local duel. At init it loads every arena it finds, by
// the fighter selection's procedure: the names in "arena/list.txt", then every folder
// under "arena". Rows: back, random, one per arena; the only text is the description of
// the row under the cursor, at the top left, over black, with the arena under the cursor
// fading in behind it. A choice (or a random pick) keeps that arena in `chosen`, logs it
// and pops the screen; backing out sets `cancelled`. Every arena, the chosen one too, goes
// at leave. Labels from section "arena_select" of "lang.ini".
class StateArenaSelect : public GameState {
public:
    enum { ROW_RETURN = 0, ROW_RANDOM = 1 };

    StateArenaSelect();
    ~StateArenaSelect() override;
    void init() override;
    void update(float dt) override;
    void draw() override;
    void leave() override;
    void pause() override;
    void resume() override;
    int getType() override;

    void loadRes();
    void loadDir();
    void loadArena(const std::string& name);
    // Shows the description of row `cursor`; an empty one hides the text.
    void updateDesc();

    std::vector<ArenaEntry> entries;  // entry i belongs to row i
    int cursor;                       // the row under the menu's cursor, or the random pick
    Arena* chosen;                    // one of the entries' arenas, null until chosen
    Menu menu;
    UI::Text description;
    IniSection lang;
    bool cancelled;
};

#pragma once
#include "core/GameState.h"
#include "core/IniSection.h"
#include "graphics/Menu.h"
#include "graphics/Text.h"

// The screen between the main menu and a duel: opens the arena selection or the fighter
// selection of either player, sets the rounds and the round time, or goes back. Labels
// from section "game_classic" of "lang.ini". Its start entry does nothing yet, and what
// the selection screens chose is not taken over: on their return it only checks that the
// screen it opened is the one that finished and reports a cancelled choice.
class StateDuelPrepare : public GameState {
public:
    enum {
        ITEM_START = 0,
        ITEM_ARENA = 1,
        ITEM_CHARACTER_1 = 2,
        ITEM_CHARACTER_2 = 3,
        ITEM_ROUNDS = 4,
        ITEM_TIME = 5,
        ITEM_RETURN = 6
    };
    // The selection screen opened last.
    enum { PENDING_NONE = 0, PENDING_CHARACTER_1 = 1, PENDING_CHARACTER_2 = 2, PENDING_ARENA = 3 };

    StateDuelPrepare();
    ~StateDuelPrepare() override;
    void init() override;
    void update(float dt) override;
    void draw() override;
    void leave() override;
    void pause() override;
    void resume() override;
    int getType() override;

    // The one list: a newline before every item, the item under the cursor in brackets.
    void buildMenuText();

    int pending;
    IniSection lang;
    Menu menu;
    UI::Text text;
};

// The duel of the local flow, a stub: it logs when it starts and ends on its first update.
class StateDuel : public GameState {
public:
    StateDuel();
    ~StateDuel() override;
    void init() override;
    void update(float dt) override;
    void draw() override;
    void leave() override;
    void pause() override;
    void resume() override;
    int getType() override;
};

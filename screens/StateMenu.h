#pragma once
#include "core/GameState.h"
#include "graphics/Menu.h"
#include "graphics/Text.h"

// The local main menu: a start list whose one entry opens the duel preparation, an options
// list (four controller entries, sound and music volume sliders) and an exit entry. Labels
// from section "menu_main" of "lang.ini".
class StateMenu : public GameState {
public:
    // Item ids; the two BACK items of the options and controls lists share 10.
    enum {
        ITEM_RETURN = 0,
        ITEM_START = 1,
        ITEM_OPTIONS = 2,
        ITEM_EXIT = 4,
        ITEM_DUEL = 6,
        ITEM_CONTROLS = 7,
        ITEM_SOUND = 8,
        ITEM_MUSIC = 9,
        ITEM_OPTIONS_RETURN = 10,
        ITEM_PLAYER_1 = 11,  // to ITEM_PLAYER_1 + 3
    };

    StateMenu();
    ~StateMenu() override;
    void init() override;
    void update(float dt) override;
    void draw() override;
    void leave() override;
    void pause() override;
    void resume() override;
    int getType() override;

    // The current list, one item a line, the item under the cursor in brackets.
    void buildMenuText();

    Menu menu;
    UI::Text text;
};

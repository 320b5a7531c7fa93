#pragma once
#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/IniSection.h"
#include "graphics/Menu.h"
#include "graphics/Text.h"

class Character;

// One loaded fighter of the selection.
struct CharacterEntry {
    Character* character;  // owned by the screen until its leave
    std::string name;      // the fighter's name, as its script set it
    std::string desc;      // its "desc.txt", empty when there is none
};

// Each player in turn chooses a fighter. At init it loads every fighter it finds: the names
// in "character/list.txt", then every folder under "character" (a fighter in both is loaded
// twice), each with its "init.lua" and an optional "desc.txt". It shows a title, the rows
// (back, random, one per fighter) as a carousel around the cursor, and the description of
// the fighter under the cursor. It pops itself after the last player's choice, or with
// `cancelled` set when the player backs out. The fighters go at leave, chosen or not.
// Labels from section "character_select" of "lang.ini".
class StateCharacterSelect : public GameState {
public:
    enum { ROW_RETURN = -2, ROW_RANDOM = -3 };  // ids of the two leading rows

    StateCharacterSelect();
    ~StateCharacterSelect() override;
    void init() override;
    void update(float dt) override;
    void draw() override;
    void leave() override;
    void pause() override;
    void resume() override;
    int getType() override;

    // n players choose, each with no choice yet. Called before the push.
    void setPlayers(unsigned n);
    // Player i chooses (again) from the first row; false when there is no such player or
    // no controller for it.
    bool selectPlayer(int i);

    void loadRes();
    void loadDir();
    void loadCharacter(const std::string& name);
    void buildMenuText();

    Menu menu;
    UI::Text title;
    UI::Text list;
    UI::Text description;
    IniSection lang;
    std::vector<CharacterEntry> entries;
    std::vector<Character*> choice;  // per player; points into entries, null until chosen
    int player;                      // the player now choosing
    bool cancelled;
};

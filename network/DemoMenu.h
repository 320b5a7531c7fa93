#pragma once
#include <cstdint>

#include "core/GameState.h"
#include "graphics/Menu.h"
#include "graphics/SpriteInstance.h"
#include "graphics/Text.h"

// The game's first screen: host a game with one or two local players and up to eight bots,
// or join a host at the four numbers of an IPv4 address with one or two local players.
// Choosing either pushes DemoServer or DemoClient over the menu; when it ends the menu is
// back as it was. The address last joined is kept in "config.nvo" ("demo_join_a" to
// "demo_join_d"), written at each join. Leaving the root list ends the program.
//
// The tree (ids, label keys of section "demo_menu" of "lang.ini"):
//   root     1 "host" >host list   2 "join" >join list   4 "exit" (back)
//   host     5 "host_players" 1..2   6 "host_bots" 0..8   7 "host_start"   8 "host_exit" (back)
//   join     9 "join_ip" >address list   15 "join_players" 1..2   16 "join_start"
//            17 "join_exit" (back)
//   address  10..13 "join_ip_a".."join_ip_d" 0..255, repeating every 0.05 s
//            14 "join_exit" (back)
class DemoMenu : public GameState {
public:
    enum {
        ITEM_HOST = 1,
        ITEM_JOIN = 2,
        ITEM_EXIT = 4,
        ITEM_HOST_PLAYERS = 5,
        ITEM_HOST_BOTS = 6,
        ITEM_HOST_START = 7,
        ITEM_HOST_EXIT = 8,
        ITEM_JOIN_IP = 9,
        ITEM_JOIN_IP_A = 10,  // to ITEM_JOIN_IP_A + 3
        ITEM_JOIN_IP_EXIT = 14,
        ITEM_JOIN_PLAYERS = 15,
        ITEM_JOIN_START = 16,
        ITEM_JOIN_EXIT = 17
    };

    static const char* const FONT;
    static const char* const BACKGROUND;
    static const char* const SETTINGS;  // "config.nvo"
    // Settings keys of the address numbers, in address order.
    static const char* const ADDRESS_KEYS[4];

    DemoMenu();
    ~DemoMenu() override;
    DemoMenu(const DemoMenu&) = delete;
    DemoMenu& operator=(const DemoMenu&) = delete;

    // Builds the tree, the text and the background.
    void init() override;
    void update(float dt) override;
    void draw() override;
    void leave() override;
    void pause() override;
    // Takes input again, ignoring keys still held from the game that ended.
    void resume() override;
    int getType() override;

    // The current list, one item a line, the item under the cursor in brackets, a slider as
    // "label: value".
    void buildMenuText();

    Menu menu;
    UI::Text text;
    SpriteInstance background;

private:
    void host();
    void join();
};

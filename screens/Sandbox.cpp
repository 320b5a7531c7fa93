/*
 * Runs a fixed fight with no menus: setUp gives both fighters one script, hands the opponent to
 * the bot and both fighters to the arena, and frame then steps the bot and the arena and draws.
 */
#include "screens/Sandbox.h"

#include "core/ControllerManager.h"

const char* const Sandbox::ARENA = "arena/osmiornica/init.lua";
const char* const Sandbox::FIGHTER = "character/default/init.lua";

Sandbox::Sandbox() {
    arena.rank = RANK_LOCAL;
    player.rank = RANK_LOCAL;
    opponent.rank = RANK_LOCAL;
}

Sandbox::~Sandbox() { bot.clear(); }

void Sandbox::setUp() {
    player.init(FIGHTER);
    player.id = 0;
    Controller* keyboard = ControllerManager::get(1);
    if (!keyboard) keyboard = ControllerManager::get(0);
    // The idle dummy keeps the player's controller non-null when no keyboard controller exists.
    player.controller = keyboard ? keyboard : &idle;

    opponent.init(FIGHTER);
    opponent.id = 1;

    bot.init();
    bot.setArena(&arena);
    bot.setController(&botController);
    bot.setCharacter(&opponent);

    arena.init(ARENA);
    arena.addCharacter(&player);
    arena.addCharacter(&opponent);
}

void Sandbox::frame(float dt) {
    bot.update(dt);
    arena.update(dt);
    arena.draw();
}

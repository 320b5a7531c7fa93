/*
 * Hosts a game on this machine: a server holding a deathmatch mode and an arena, one Client per
 * local player and one bot Client per bot, all aimed at localhost on PORT. setup builds the
 * clients, and init builds the server's mode and arena. update ticks the server and then every
 * client each frame, and leave clears the server before freeing the clients.
 */
#include "network/DemoServer.h"

#include <SDL/SDL.h>

#include <algorithm>

#include "core/Controller.h"
#include "core/Engine.h"
#include "gameplay/Arena.h"
#include "gameplay/Character.h"
#include "gameplay/Deathmatch.h"
#include "network/Client.h"
#include "network/LocalPlayers.h"

const char* const DemoServer::HOST = "localhost";
const char* const DemoServer::CHARACTER = "character/default/init.lua";
const char* const DemoServer::ARENA = "arena/osmiornica/init.lua";

namespace {

bool escapeHeld() {
    int count = 0;
    const Uint8* keys = SDL_GetKeyState(&count);
    return keys && SDLK_ESCAPE < count && keys[SDLK_ESCAPE];
}

// A fighter that only names its script to the server.
Character* namedFighter() {
    Character* c = new Character;
    // The rank is set before init loads the script.
    c->rank = RANK_SERVER;
    c->init(DemoServer::CHARACTER);
    return c;
}

}  // namespace

DemoServer::DemoServer() {}

DemoServer::~DemoServer() {
    LocalPlayers::free(players, idle);
    LocalPlayers::free(bots, idle);
}

void DemoServer::setup(int32_t playerCount, int32_t botCount) {
    // Clearing first lets setup run again on the same state; negative counts give zero clients.
    leave();
    players.resize(static_cast<size_t>(std::max(0, playerCount)));
    bots.resize(static_cast<size_t>(std::max(0, botCount)));
    for (size_t i = 0; i < players.size(); ++i) {
        Character* fighter = namedFighter();
        players[i] = new Client(Client::KIND_PRIMARY);
        players[i]->init(HOST, PORT);
        players[i]->setCharacter(fighter);
        players[i]->setController(LocalPlayers::controller(static_cast<int32_t>(i), idle, "DemoServer.setup"));
    }
    for (size_t j = 0; j < bots.size(); ++j) {
        Character* fighter = namedFighter();
        // Bots get no controller, because a bot client sends the buttons of its own bot.
        bots[j] = new Client(Client::KIND_BOT);
        bots[j]->init(HOST, PORT);
        bots[j]->setCharacter(fighter);
    }
}

void DemoServer::init() {
    GameModes::Deathmatch* mode = new GameModes::Deathmatch;
    Arena* arena = new Arena;
    arena->rank = RANK_SERVER;
    arena->init(ARENA);
    mode->rank = RANK_SERVER;
    mode->init();  // forgets any arena, so the arena is set after it
    mode->arena = arena;
    server.init(mode, arena, PORT);
}

void DemoServer::update(float dt) {
    // The server ticks before the clients, so every client update in a frame comes after that
    // frame's server step.
    server.tick(dt);
    for (Client* c : players) c->update(dt);
    for (Client* c : bots) c->update(dt);
    if (escapeHeld()) {
        Engine::popState();
        return;
    }
}

void DemoServer::draw() {
    if (!players.empty()) players[0]->draw();
}

void DemoServer::leave() {
    server.clear();
    LocalPlayers::free(players, idle);
    LocalPlayers::free(bots, idle);
}

void DemoServer::pause() {}

void DemoServer::resume() {}

int DemoServer::getType() { return STATE_DEMO_SERVER; }

/*
 * Runs one networked Client per local player against a remote host, and shows a centred status
 * line while client 0 keeps failing to connect. setup builds and owns the clients, and update
 * drives every client each frame while watching client 0's failure count. leave and the destructor
 * hand the clients and the idle controllers to LocalPlayers::free.
 */
#include "network/DemoClient.h"

#include <SDL/SDL.h>

#include <algorithm>

#include "core/Controller.h"
#include "core/Engine.h"
#include "core/IniSection.h"
#include "gameplay/Character.h"
#include "network/Client.h"
#include "network/DemoServer.h"
#include "network/LocalPlayers.h"

const char* const DemoClient::FONT = "font/font_02.xml";

namespace {

bool escapeHeld() {
    int count = 0;
    const Uint8* keys = SDL_GetKeyState(&count);
    // The key array may be shorter than SDLK_ESCAPE, so the index is checked against count before
    // it is read.
    return keys && SDLK_ESCAPE < count && keys[SDLK_ESCAPE];
}

}  // namespace

DemoClient::DemoClient() : lastFailures(0) {}

DemoClient::~DemoClient() { LocalPlayers::free(clients, idle); }

void DemoClient::setup(int32_t players, const std::string& to) {
    leave();
    address = to;
    // A negative player count gives zero clients.
    clients.resize(static_cast<size_t>(std::max(0, players)));
    for (size_t i = 0; i < clients.size(); ++i) {
        Character* fighter = new Character;
        fighter->rank = RANK_SERVER;
        fighter->init(DemoServer::CHARACTER);
        clients[i] = new Client(i == 0 ? Client::KIND_PRIMARY : Client::KIND_LOCAL);
        clients[i]->init(address, DemoServer::PORT);
        clients[i]->setCharacter(fighter);
        clients[i]->setController(LocalPlayers::controller(static_cast<int32_t>(i), idle, "DemoClient.setup"));
    }
}

void DemoClient::init() {
    status.init(FONT, "", 800, 600, -1, -1, -1);
    status.flags = (status.flags & ~0x3f) | UI::Text::CENTRE | UI::Text::MIDDLE;
    status.dirty = true;
    // Taking client 0's current count as the start means the status text changes only after a
    // later failure or success.
    lastFailures = clients.empty() ? 0 : clients[0]->failures;
}

void DemoClient::update(float dt) {
    if (!clients.empty() && clients[0]->failures != lastFailures) {
        IniSection lang;
        lang.load("lang.ini", "demo_game");
        lastFailures = clients[0]->failures;
        // A nonzero count shows the lang text; when the count drops back to zero, the text is
        // emptied.
        status.setText(lastFailures != 0 ? lang.get("disconnected2") : std::string());
        lang.clear();
    }
    for (Client* c : clients) c->update(dt);
    status.update();
    if (escapeHeld()) {
        Engine::popState();
        return;
    }
}

void DemoClient::draw() {
    if (!clients.empty()) clients[0]->draw();
    status.draw(0, 0, 0, 255);
}

void DemoClient::leave() { LocalPlayers::free(clients, idle); }

void DemoClient::pause() {}

void DemoClient::resume() {}

int DemoClient::getType() { return STATE_DEMO_CLIENT; }

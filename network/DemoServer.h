#pragma once
#include <cstdint>
#include <vector>

#include "core/GameState.h"
#include "network/Server.h"

class Client;
class ControllerDummy;

// Hosts a game: the game server on PORT with a deathmatch in ARENA, played through game
// clients that connect to "localhost" like any remote player: one per local player, on
// keyboard controller i, and one per bot. Escape held leaves it (back to the menu).
//
// The menu creates it, calls setup, then pushes it; init starts the server and the first
// update lets every client try to connect.
class DemoServer : public GameState {
public:
    static const int32_t PORT = 16700;
    static const char* const HOST;       // "localhost"
    static const char* const CHARACTER;  // every local player's and bot's fighter
    static const char* const ARENA;

    DemoServer();
    ~DemoServer() override;
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // Builds the clients (not connected yet) after emptying whatever the state held.
    void setup(int32_t players, int32_t bots);

    void init() override;
    void update(float dt) override;
    // Local player 0's view of the game.
    void draw() override;
    // Stops the server, then closes and frees every client.
    void leave() override;
    void pause() override;
    void resume() override;
    int getType() override;

    Network::Server& getServer() { return server; }
    const std::vector<Client*>& getPlayers() const { return players; }
    const std::vector<Client*>& getBots() const { return bots; }

private:
    Network::Server server;
    std::vector<Client*> players;  // owned
    std::vector<Client*> bots;     // owned
    std::vector<ControllerDummy*> idle;  // owned: stand-ins for missing keyboards
};

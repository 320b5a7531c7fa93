#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "graphics/Text.h"

class Client;
class ControllerDummy;

// Joins a game: one game client per local player, connected to an IPv4 address on port
// DemoServer::PORT; client 0 is drawn and its connection watched. While client 0 cannot
// reach the host, the "disconnected2" text of section "demo_game" of "lang.ini" stands in
// the middle of the window. Escape held leaves it (back to the menu).
class DemoClient : public GameState {
public:
    static const char* const FONT;

    DemoClient();
    ~DemoClient() override;
    DemoClient(const DemoClient&) = delete;
    DemoClient& operator=(const DemoClient&) = delete;

    // Builds the clients (not connected yet) after emptying whatever the state held.
    // Client 0 is the primary one, the others are further local players.
    void setup(int32_t players, const std::string& address);

    void init() override;
    void update(float dt) override;
    void draw() override;
    // Closes and frees every client.
    void leave() override;
    void pause() override;
    void resume() override;
    int getType() override;

    const std::vector<Client*>& getClients() const { return clients; }
    const std::string& getAddress() const { return address; }
    UI::Text& getStatus() { return status; }
    int32_t getLastFailures() const { return lastFailures; }

private:
    std::vector<Client*> clients;  // owned
    UI::Text status;
    int32_t lastFailures;
    std::string address;
    std::vector<ControllerDummy*> idle;  // owned: stand-ins for missing keyboards
};

// The game server and several game clients in one process over 127.0.0.1, headless: the
// connection sequence, the controller relay, the state syncs, a round that ends and restarts,
// a reconnect, a bot that joins late and the pause of a game short of players.
#include "NetGameFixture.h"

using namespace netgametest;

TEST_F(NetGameTest, ConnectionSequenceGivesPidsIndicesMirrorsAndStartsTheGame) {
    startServer();
    Client& player = addClient(Client::KIND_PRIMARY);
    ASSERT_TRUE(runUntil([&] { return allReady(); }));
    // the sequence as the log tells it: each side's own lines in order, and every answer after
    // what it answers (the two sides' other lines may interleave either way)
    const std::string log = logText();
    const std::string fighterRead = "Server.parse[00]: CHARACTER_INFO: path: \"character/default/init.lua\"";
    const std::string fighterSent = "Client.sendCharacterInfo: CHARACTER_INFO: path \"character/default/init.lua\"";
    const std::vector<std::string> serverLines = {
        "Server.parse[00]: HANDSHAKE", "Server.parse[00]: CONNECT", fighterRead,
        "Server.parse[00]: CHARACTER_INFO: Wczytano postac \"character/default/init.lua\"",
        "Server.update: Startowanie gamemode"};
    const std::vector<std::string> clientLines = {
        "Client.parse: HANDSHAKE", "Client.parse: CONNECT; new pid: 2", "Client.parse: CONNECT; my id: 0",
        "Client.parse: SERVER_INFO; max_clients: 64; gamemode: 0", fighterSent,
        "Client.parse: ARENA_INFO; path: \"arena/osmiornica/init.lua\"",
        "Client.parse: CHARACTER_INFO; id: 0; path: \"character/default/init.lua\"", "Client.parse: GAME_START"};
    for (const auto* side : {&serverLines, &clientLines}) {
        size_t at = 0;
        for (const std::string& line : *side) {
            size_t found = log.find(line, at);
            ASSERT_NE(std::string::npos, found) << "missing or out of order: " << line;
            at = found;
        }
    }
    const std::pair<std::string, std::string> causes[] = {
        {"Server.parse[00]: HANDSHAKE", "Client.parse: HANDSHAKE"},
        {"Client.parse: HANDSHAKE", "Server.parse[00]: CONNECT"},
        {"Server.parse[00]: CONNECT", "Client.parse: CONNECT; new pid: 2"},
        {fighterSent, fighterRead},
        {"Server.update: Startowanie gamemode", "Client.parse: CHARACTER_INFO; id: 0"},
    };
    for (const auto& c : causes) EXPECT_LT(log.find(c.first), log.find(c.second)) << c.first << " -> " << c.second;

    Client& bot = addClient(Client::KIND_BOT);
    auto mirrored = [&](Client& c) {
        return c.getPlayerCount() == 64 && c.getCharacter(0)->isReady() && c.getCharacter(1)->isReady();
    };
    ASSERT_TRUE(runUntil([&] { return allReady() && mirrored(player) && mirrored(bot) && bot.getBot()->character; }));
    EXPECT_EQ(2, player.getMyPid());
    EXPECT_EQ(0, player.getMyId());
    EXPECT_EQ(3, bot.getMyPid());
    EXPECT_EQ(1, bot.getMyId());
    EXPECT_TRUE(server->isStarted());
    for (Client* c : {&player, &bot}) {
        EXPECT_EQ(Client::FLAG_HANDSHAKE | Client::FLAG_ARENA | Client::FLAG_CHARACTER, c->getFlags());
        EXPECT_EQ(std::string(ARENA), c->getArena()->path);
        ASSERT_NE(nullptr, c->getGameMode());
        EXPECT_EQ(c->getArena(), c->getGameMode()->arena);
        EXPECT_EQ(2u, c->getGameMode()->characters.size());
        EXPECT_EQ(2u, c->getArena()->characters.size());
        for (int i = 0; i < 2; ++i) {
            Character* m = c->getCharacter(i);
            EXPECT_EQ(RANK_MIRROR, m->rank);
            EXPECT_EQ(i, m->id);
        }
        EXPECT_FALSE(c->getCharacter(2)->isReady());
    }
    // the bot plays its own mirror fighter with its own controller; the others follow the relays
    EXPECT_EQ(bot.getCharacter(1), bot.getBot()->character);
    EXPECT_EQ(bot.getSendController(), bot.getCharacter(1)->controller);
    EXPECT_EQ(bot.getController(0), bot.getCharacter(0)->controller);
    EXPECT_EQ(player.getController(0), player.getCharacter(0)->controller);
    // the scripts of the hosted fighters and arena find the server
    EXPECT_EQ(server.get(), server->getSlot(1)->character->lua.getPointer("_eventlistener"));
    EXPECT_EQ(server.get(), server->getArena()->lua.getPointer("_eventlistener"));
    EXPECT_EQ(1, countLines("Server.update: Startowanie gamemode"));
}

TEST_F(NetGameTest, AHalfJoinedPlayerHoldsTheStartUntilItIsReady) {
    startServer();
    RawPeer& slow = addPeer();
    slow.send(Protocol::handshake());
    ASSERT_TRUE(runUntil([&] { return server->getSlot(0)->flags == Network::Server::FLAG_HANDSHAKE; }));
    Client& player = addClient();
    ASSERT_TRUE(runUntil([&] { return server->getSlot(1)->flags == Network::Server::READY; }));
    runFrames(20);
    EXPECT_FALSE(server->isStarted());
    EXPECT_EQ(Client::STOPPED, player.getGameState());

    slow.send(Protocol::connect(-1, -1));
    slow.send(Protocol::characterInfo(-1, FIGHTER));
    ASSERT_TRUE(runUntil([&] { return allReady(); }));
    EXPECT_TRUE(server->isStarted());
    // at the start every ready player got each fighter's state and its own arena and mode states
    ASSERT_TRUE(runUntil([&] { return slow.count(GAME_START) == 1; }));
    size_t start = slow.indexOf(GAME_START);
    int states = 0, arenas = 0, modes = 0;
    for (size_t i = 0; i < start; ++i) {
        states += slow.frames[i].type == CHARACTER_STATE;
        arenas += slow.frames[i].type == ARENA_STATE;
        modes += slow.frames[i].type == GAMEMODE_STATE;
    }
    EXPECT_EQ(2, states);
    EXPECT_EQ(1, arenas);
    EXPECT_EQ(1, modes);
}

TEST_F(NetGameTest, ButtonsAreSentOnChangeAndRelayedToEveryReadyPlayer) {
    startServer();
    Client& a = addClient();
    Client& b = addClient(Client::KIND_LOCAL);
    RawPeer& watcher = addPeer();
    watcher.join(FIGHTER);
    ASSERT_TRUE(runUntil([&] { return allReady() && server->getSlot(2)->flags == Network::Server::READY; }));
    watcher.frames.clear();

    // a holds left and a for many frames, then lets go
    const int id = a.getMyId();
    pads[0]->buttons[BUTTON_LEFT] = true;
    pads[0]->buttons[BUTTON_A] = true;
    // the relay reaches the two clients in the frames its bytes arrive: wait for both
    ASSERT_TRUE(runUntil([&] {
        return b.getController(id)->buttons[BUTTON_LEFT] && a.getController(id)->buttons[BUTTON_LEFT];
    }));
    EXPECT_TRUE(b.getController(id)->buttons[BUTTON_A]);
    const Network::PlayerSlot* slot = server->getSlot(id);
    EXPECT_TRUE(slot->controller->buttons[BUTTON_LEFT]);
    EXPECT_TRUE(slot->controller->buttons[BUTTON_A]);
    runFrames(30);
    pads[0]->buttons[BUTTON_LEFT] = false;
    pads[0]->buttons[BUTTON_A] = false;
    ASSERT_TRUE(runUntil([&] { return !b.getController(id)->buttons[BUTTON_LEFT]; }));
    // a state sync after the second relay: any further relay would have come before it
    ASSERT_TRUE(runUntil([&] {
        std::vector<Received> relays = watcher.of(CONTROLLER_RELAY);
        size_t second = relays.size() < 2 ? watcher.frames.size() : 0;
        for (size_t i = 0, n = 0; second == 0 && i < watcher.frames.size(); ++i)
            if (watcher.frames[i].type == CONTROLLER_RELAY && ++n == 2) second = i;
        return watcher.hasAfter(CHARACTER_STATE, second);
    }));

    // one relay when pressed, one when released, with the sender's index and the bits 20
    std::vector<Received> relays = watcher.of(CONTROLLER_RELAY);
    ASSERT_EQ(2u, relays.size());
    EXPECT_EQ(id, relays[0].i32(0));
    EXPECT_EQ(20, relays[0].i32(4));
    EXPECT_EQ(id, relays[1].i32(0));
    EXPECT_EQ(0, relays[1].i32(4));
    EXPECT_FALSE(slot->controller->buttons[BUTTON_A]);
}

TEST_F(NetGameTest, ANewcomerAtALeaversIndexStartsWithNoButtonHeld) {
    startServer();
    addClient();
    Client& watcher = addClient(Client::KIND_LOCAL);
    ASSERT_TRUE(runUntil([&] { return allReady(); }));
    const int id = clients[0]->getMyId();
    const float middle = 157.5f;

    // the player holds left and leaves: its fighter goes on walking while the index is free
    pads[0]->buttons[BUTTON_LEFT] = true;
    ASSERT_TRUE(runUntil([&] { return watcher.getController(id)->buttons[BUTTON_LEFT]; }));
    clients.erase(clients.begin());
    ASSERT_TRUE(runUntil([&] { return server->getSlot(id)->flags == 0; }));
    Character* fighter = server->getSlot(id)->character;
    fighter->position.x = middle;
    runFrames(10);
    EXPECT_LT(fighter->position.x, middle - 5);

    // a newcomer takes the index and presses nothing: its fighter stands, on every machine
    Client& newcomer = addClient(Client::KIND_LOCAL);
    ASSERT_TRUE(runUntil([&] { return ready(newcomer) && newcomer.getCharacter(id)->isReady(); }));
    ASSERT_EQ(id, newcomer.getMyId());
    fighter->position.x = middle;
    auto standsEverywhere = [&] {
        bool stands = std::abs(fighter->position.x - middle) < 0.5f;
        for (Client* c : {&watcher, &newcomer}) {
            for (int b = 0; b < BUTTON_COUNT; ++b) stands = stands && !c->getController(id)->buttons[b];
            stands = stands && std::abs(c->getCharacter(id)->position.x - middle) < 0.5f;
        }
        return stands;
    };
    // the mirrors take the release and the position with the next messages, then stay
    ASSERT_TRUE(runUntil(standsEverywhere));
    runFrames(60);
    EXPECT_NEAR(middle, fighter->position.x, 0.5f);
    EXPECT_TRUE(standsEverywhere());
}

TEST_F(NetGameTest, StateSyncsReachTheMirrorsAboutFourTimesASecondPerPlayer) {
    startServer();
    addClient();
    Client& b = addClient(Client::KIND_LOCAL);
    RawPeer& watcher = addPeer();
    watcher.join(FIGHTER);
    ASSERT_TRUE(runUntil([&] { return allReady() && server->getSlot(2)->flags == Network::Server::READY; }));
    runFrames(5);

    // two seconds of frames: about eight syncs of each player, the arena and mode states to
    // each player only; the host's marks before and after them say where they start and end
    server->sendReserved(1, 0, "");
    runFrames(120);
    server->sendReserved(2, 0, "");
    ASSERT_TRUE(runUntil([&] { return watcher.count(RESERVED_10) == 2; }));
    const size_t first = watcher.indexOf(RESERVED_10);
    watcher.frames.erase(watcher.frames.begin() + static_cast<std::ptrdiff_t>(watcher.indexOf(RESERVED_10, first + 1)),
                         watcher.frames.end());
    watcher.frames.erase(watcher.frames.begin(), watcher.frames.begin() + static_cast<std::ptrdiff_t>(first) + 1);
    std::vector<int> perPlayer(3, 0);
    for (const Received& f : watcher.of(CHARACTER_STATE)) {
        ASSERT_EQ(56u, f.payload.size());
        int i = f.i32(0);
        ASSERT_GE(i, 0);
        ASSERT_LT(i, 3);
        ++perPlayer[static_cast<size_t>(i)];
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(perPlayer[static_cast<size_t>(i)], 7) << i;
        EXPECT_LE(perPlayer[static_cast<size_t>(i)], 9) << i;
    }
    EXPECT_GE(watcher.count(ARENA_STATE), 7);
    EXPECT_LE(watcher.count(ARENA_STATE), 9);
    EXPECT_EQ(watcher.count(ARENA_STATE), watcher.count(GAMEMODE_STATE));

    // the server moves player 0 and takes its health: the mirrors follow at the next sync
    const int id = clients[0]->getMyId();
    Character* authority = server->getSlot(id)->character;
    authority->position = Vec4(123, 456, 0, 0);
    authority->hp = 42;
    ASSERT_TRUE(runUntil([&] { return b.getCharacter(id)->hp == 42; }));
    EXPECT_NEAR(123, b.getCharacter(id)->position.x, 1);
    EXPECT_NEAR(456, b.getCharacter(id)->position.y, 1);
}

TEST_F(NetGameTest, ARoundEndsOnTheServerAndTheMirrorsRestartWithIt) {
    startServer();
    Client& a = addClient();
    addClient(Client::KIND_LOCAL);
    ASSERT_TRUE(runUntil([&] { return allReady(); }));
    GameModes::Deathmatch* authority = static_cast<GameModes::Deathmatch*>(server->getGameMode());
    GameModes::Deathmatch* mirror = static_cast<GameModes::Deathmatch*>(a.getGameMode());

    server->getSlot(1)->character->hp = 0;
    ASSERT_TRUE(runUntil([&] { return authority->checkTimer < 0; }, 60));
    // the end of the round reaches the mirror: timers and the disabled fighters
    ASSERT_TRUE(runUntil([&] { return mirror->checkTimer < 0; }));
    ASSERT_TRUE(runUntil([&] { return (a.getCharacter(0)->flags & Character::DISABLED) != 0; }));
    // the next round: everyone restored and free again, on both sides
    ASSERT_TRUE(runUntil([&] { return authority->checkTimer >= 0; }, 200));
    ASSERT_TRUE(runUntil([&] { return mirror->checkTimer >= 0 && a.getCharacter(1)->hp > 0; }));
    ASSERT_TRUE(runUntil([&] { return !(a.getCharacter(1)->flags & Character::DISABLED); }));
    EXPECT_EQ(server->getSlot(1)->character->maxHp, server->getSlot(1)->character->hp);
    EXPECT_TRUE(a.getGameMode()->running);
}

TEST_F(NetGameTest, AClientThatLosesItsConnectionComesBackWithItsPidAndFreshMirrors) {
    startServer();
    Client& a = addClient();
    Client& bot = addClient(Client::KIND_BOT);
    // the frames of its first attempt count toward the time until its next one
    const int attemptStarted = frames;
    ASSERT_TRUE(runUntil([&] { return bot.isConnected(); }));
    const int connecting = frames - attemptStarted;
    ASSERT_TRUE(runUntil([&] { return allReady() && bot.getBot()->character; }));
    const int id = bot.getMyId();
    const int other = 1 - id;
    char leave[64], told[96];
    snprintf(leave, sizeof(leave), "Server.parse[%02d]: DISCONNECT", id);
    snprintf(told, sizeof(told), "Client.parse: DISCONNECT; Klient %d rozlaczyl sie", id);
    Character* oldMirror = bot.getCharacter(id);
    ASSERT_EQ(oldMirror, bot.getBot()->character);

    // the bot's socket is lost: its mirrors freeze, the server notices the vanished player
    bot.getSocketClient().close();
    const int lost = frames;
    ASSERT_TRUE(runUntil([&] { return server->getSlot(id)->flags == 0; }));
    EXPECT_EQ(1, countLines(leave));
    ASSERT_TRUE(runUntil([&] { return countLines(told) >= 1; }));
    // its fighter stays on the server, in the arena and the game mode
    EXPECT_EQ(2u, server->getGameMode()->characters.size());

    // five seconds of frames after its last attempt it tries again, keeps its pid and gets its
    // index back
    ASSERT_TRUE(runUntil([&] { return bot.getSocketClient().isConnecting() || bot.isConnected(); }, 400));
    EXPECT_GE(frames - lost, 300 - connecting - 2);
    EXPECT_LE(frames - lost, 302);
    ASSERT_TRUE(runUntil([&] { return bot.isConnected(); }));
    ASSERT_TRUE(runUntil([&] { return allReady() && bot.getBot()->character != nullptr; }));
    const int pid = bot.getMyPid();
    EXPECT_TRUE(pid == 2 || pid == 3);
    EXPECT_EQ(id, bot.getMyId());
    EXPECT_EQ(pid, server->getSlot(id)->pid);
    EXPECT_EQ(0, countLines("CONNECT; new pid: 4"));
    // the new table replaced the old mirrors everywhere they were listed
    Character* mirror = bot.getCharacter(id);
    EXPECT_NE(oldMirror, nullptr);
    EXPECT_EQ(mirror, bot.getBot()->character);
    EXPECT_EQ(2u, bot.getGameMode()->characters.size());
    EXPECT_EQ(2u, bot.getArena()->characters.size());
    for (Character* c : bot.getArena()->characters) EXPECT_TRUE(c == bot.getCharacter(other) || c == bot.getCharacter(id));
    // the game goes on for both
    runFrames(60);
    EXPECT_TRUE(a.isConnected());
    EXPECT_TRUE(ready(a));
    EXPECT_TRUE(ready(bot));
}

// A new connection's controller on the host holds nothing: a player who holds a button
// through a reconnect tells the host again once it is back.
TEST_F(NetGameTest, AButtonHeldThroughAReconnectIsHeldOnTheHostAgain) {
    startServer();
    Client& a = addClient();
    RawPeer& watcher = addPeer();
    watcher.join(FIGHTER);
    ASSERT_TRUE(runUntil([&] { return allReady() && server->getSlot(1)->flags == Network::Server::READY; }));
    const int id = a.getMyId();
    const int right = 1 << BUTTON_RIGHT;
    pads[0]->buttons[BUTTON_RIGHT] = true;
    ASSERT_TRUE(runUntil([&] { return server->getSlot(id)->controller->buttons[BUTTON_RIGHT]; }));

    a.getSocketClient().close();
    ASSERT_TRUE(runUntil([&] { return server->getSlot(id)->flags == 0; }));
    // what the watcher is told after it hears that the player left
    ASSERT_TRUE(runUntil([&] { return watcher.indexOf(DISCONNECT) < watcher.frames.size(); }));
    const size_t left = watcher.indexOf(DISCONNECT);
    ASSERT_TRUE(runUntil([&] { return ready(a) && a.getMyId() == id; }));
    ASSERT_TRUE(runUntil([&] {
        std::vector<Received> relays = watcher.of(CONTROLLER_RELAY, left);
        return !relays.empty() && relays.back().i32(4) == right;
    }));
    EXPECT_TRUE(server->getSlot(id)->controller->buttons[BUTTON_RIGHT]);
    // the new connection released the button everywhere, then the player held it again, once
    runFrames(30);
    std::vector<Received> relays = watcher.of(CONTROLLER_RELAY, left);
    ASSERT_EQ(2u, relays.size());
    EXPECT_EQ(id, relays[0].i32(0));
    EXPECT_EQ(0, relays[0].i32(4));
    EXPECT_EQ(id, relays[1].i32(0));
    EXPECT_EQ(right, relays[1].i32(4));
}

TEST_F(NetGameTest, ABotThatJoinsARunningGameGetsTheStartBeforeItsFighter) {
    startServer();
    Client& a = addClient();
    ASSERT_TRUE(runUntil([&] { return allReady(); }));
    runFrames(30);
    const int startsBefore = countLines("Client.parse: GAME_START");

    // One message an update: what the bot has between two frames follows its stream's order.
    MessageClock oneAtATime(ONE_MESSAGE);
    Client& late = addClient(Client::KIND_BOT);
    // GAME_START comes with the answer to CONNECT, before the bot's fighter is loaded; the bot
    // waits for its fighter meanwhile
    ASSERT_TRUE(runUntil([&] { return late.getGameState() == Client::RUNNING; }));
    EXPECT_EQ(nullptr, late.getBot()->character);
    ASSERT_TRUE(runUntil([&] {
        return ready(late) && late.getBot()->character && a.getCharacter(1)->isReady() &&
               a.getGameMode()->characters.size() == 2;
    }));
    EXPECT_EQ(late.getCharacter(1), late.getBot()->character);
    // the server started once; the late player got GAME_START twice
    ASSERT_TRUE(runUntil([&] { return countLines("Client.parse: GAME_START") >= startsBefore + 2; }));
    // the bot plays: its buttons reach the server
    ASSERT_TRUE(runUntil([&] {
        const ControllerDummy* pad = server->getSlot(1)->controller;
        for (int b = 0; b < BUTTON_COUNT; ++b)
            if (pad->buttons[b]) return true;
        return false;
    }));
    EXPECT_EQ(1, countLines("Server.update: Startowanie gamemode"));
    EXPECT_EQ(startsBefore + 2, countLines("Client.parse: GAME_START"));
}

namespace {

// A deathmatch that needs two players.
struct DuelOnly : GameModes::Deathmatch {
    int32_t getMinPlayers() override { return 2; }
};

}  // namespace

TEST_F(NetGameTest, AGameShortOfPlayersPausesAndGoesOnWhenOneComesBack) {
    startServer([] { return new DuelOnly(); });
    Client& a = addClient();
    addClient(Client::KIND_LOCAL);
    ASSERT_TRUE(runUntil([&] { return allReady(); }));
    GameModes::Deathmatch* mode = static_cast<GameModes::Deathmatch*>(server->getGameMode());

    clients.pop_back();  // b closes
    ASSERT_TRUE(runUntil([&] { return a.getGameState() == Client::PAUSED; }));
    float frozen = mode->checkTimer;
    runFrames(20);
    EXPECT_EQ(frozen, mode->checkTimer);
    // one GAME_PAUSE a frame while the game waits
    EXPECT_TRUE(runUntil([&] { return countLines("Client.parse: GAME_PAUSE") >= 10; }));
    EXPECT_EQ(frozen, mode->checkTimer);

    Client& c = addClient(Client::KIND_LOCAL);
    ASSERT_TRUE(runUntil([&] { return ready(c); }));
    // the game goes on: every frame moves the mode's timer again (it comes back to a value it
    // had every 31 frames, so a value alone tells nothing)
    for (int i = 0; i < 40; ++i) {
        float before = mode->checkTimer;
        frame();
        ASSERT_NE(before, mode->checkTimer) << "frame " << i;
    }
}

// The game server against peers that do not play by the rules: paths outside the fighters'
// folders, a broken fighter, connections that never say HANDSHAKE, a slot taken over between
// two frames, and a hostile client that ends by no longer reading; the other players go on.
#include "NetGameFixture.h"

using namespace netgametest;

namespace {

// Every byte of the log is printable or a line feed: no peer can forge a line.
::testing::AssertionResult clean(const std::string& log) {
    for (size_t i = 0; i < log.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(log[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7f)
            return ::testing::AssertionFailure() << "control character " << int(c) << " at " << i << " in: "
                                                 << log.substr(i > 80 ? i - 80 : 0, 160);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(NetGameTest, AFighterPathOutsideTheFightersIsRefusedLikeAMissingFile) {
    startServer();
    Client& honest = addClient();
    ASSERT_TRUE(runUntil([&] { return allReady(); }));
    const char* const paths[] = {
        "character/nobody/init.lua",  // a fighter that does not exist: the reference
        "../../../../etc/passwd",
        "/etc/passwd",
        "character/../arena/osmiornica/init.lua",
        "character/default/../default/init.lua",
        "character\\default\\init.lua",
        "character/default/character.xml",
        "arena/osmiornica/init.lua",  // exists, but it is no fighter
        "character/de fault/init.lua",
        "character/default/init.lua\n[12:00:00] OK  : Server.parse[05]: CHARACTER_INFO: Wczytano postac",
        "",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        size_t before = logText().size();
        RawPeer& bad = addPeer();
        bad.join("");
        bad.send(Protocol::characterInfo(-1, path));
        ASSERT_TRUE(runUntil([&] { return bad.closed; })) << "not dropped";
        std::string log = logText().substr(before);
        // the same lines and the same end as for a fighter that does not exist
        for (const char* line : {"Resource.readRes: Nie udalo sie otworzyc pliku", "Nie udalo sie wczytac postaci",
                                 "Nie znaleziono postaci", "A poki co... Zegnaj, kliencie~", "]: DISCONNECT"})
            EXPECT_NE(std::string::npos, log.find(line)) << line;
        EXPECT_TRUE(clean(log));
        peers.clear();
    }
    // nothing but the honest fighter ever loaded; the honest player heard of each refusal
    int loaded = 0;
    for (const std::string& line : testsupport::lines(logText())) {
        size_t stamp = line.find("] ");
        if (stamp != std::string::npos && line.compare(stamp + 2, 18, "OK  : Server.parse") == 0) ++loaded;
    }
    EXPECT_EQ(1, loaded);
    EXPECT_EQ(1u, server->getGameMode()->characters.size());
    ASSERT_TRUE(runUntil([&] { return countLines("Client.parse: DISCONNECT; Klient 1 rozlaczyl sie") == 11; }));
    EXPECT_TRUE(ready(honest));
}

TEST_F(NetGameTest, ABrokenFighterKeepsThePlayerWithoutOneAndFreesItsUsedSlot) {
    startServer();
    RawPeer& broken = addPeer();
    broken.join(BROKEN_FIGHTER);
    ASSERT_TRUE(runUntil([&] { return countLines("Nie udalo sie wczytac postaci") == 1; }));
    EXPECT_EQ(3, server->getSlot(0)->flags);
    // it stays, without a fighter, and holds the start while others join
    Client& a = addClient();
    ASSERT_TRUE(runUntil([&] { return server->getSlot(1)->flags == Network::Server::READY; }));
    runFrames(20);
    EXPECT_FALSE(broken.closed);
    EXPECT_FALSE(server->isStarted());
    EXPECT_EQ(0, countLines("Nie znaleziono postaci"));
    // once it leaves the game starts
    broken.close();
    server->getSocketServer().disconnect(0);
    ASSERT_TRUE(runUntil([&] { return ready(a); }));

    // a used slot: a player with a fighter leaves and the next one at its index sends a broken one
    RawPeer& good = addPeer();
    good.join(FIGHTER);
    ASSERT_TRUE(runUntil([&] { return server->getSlot(0)->flags == Network::Server::READY; }));
    Character* fighter = server->getSlot(0)->character;
    EXPECT_EQ(2u, server->getGameMode()->characters.size());
    server->getSocketServer().disconnect(0);
    ASSERT_TRUE(runUntil([&] { return server->getSlot(0)->flags == 0; }));
    RawPeer& next = addPeer();
    next.join(BROKEN_FIGHTER);
    ASSERT_TRUE(runUntil([&] { return countLines("Nie udalo sie wczytac postaci") == 2; }));
    EXPECT_EQ(3, server->getSlot(0)->flags);
    // the fighter that no longer loads has left the arena and the game mode; play goes on
    const auto& listed = server->getGameMode()->characters;
    EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), fighter));
    const auto& inArena = server->getArena()->characters;
    EXPECT_EQ(inArena.end(), std::find(inArena.begin(), inArena.end(), fighter));
    runFrames(60);
    EXPECT_TRUE(ready(a));
    EXPECT_FALSE(next.closed);
}

TEST_F(NetGameTest, ConnectionsWithoutHandshakeAreDroppedAfterTenSeconds) {
    useFakeClock(50000);
    startServer();
    // every slot taken: 63 silent connections and a player; each is accepted before the next
    // one connects, so that none waits on a full listen backlog
    std::vector<std::unique_ptr<nettest::FakePeer>> silent;
    for (int i = 0; i < 63; ++i) {
        silent.emplace_back(new nettest::FakePeer());
        ASSERT_TRUE(silent.back()->connect(port));
        ASSERT_TRUE(nettest::eventually([&] { return server->getSocketServer().getCount() == i + 1; }));
    }
    RawPeer& talker = addPeer();
    talker.join(FIGHTER);
    ASSERT_TRUE(runUntil([&] { return server->getSocketServer().getCount() == 64; }));
    ASSERT_TRUE(runUntil([&] { return talker.count(HANDSHAKE) == 1; }));
    // nobody else gets in
    nettest::FakePeer refused;
    ASSERT_TRUE(refused.connect(port));
    EXPECT_TRUE(refused.waitClosed());

    nettest::fakeNow += Network::Server::HANDSHAKE_TIMEOUT - 1;
    runFrames(5);
    EXPECT_EQ(64, server->getSocketServer().getCount());
    nettest::fakeNow += 1;
    ASSERT_TRUE(runUntil([&] { return server->getSocketServer().getCount() == 1; }));
    EXPECT_EQ(63, countLines("Brak HANDSHAKE; rozlaczono"));
    for (auto& peer : silent) EXPECT_TRUE(peer->waitClosed());
    EXPECT_FALSE(talker.closed);

    // a player can join again
    Client& player = addClient();
    ASSERT_TRUE(runUntil([&] { return ready(player); }));
}

TEST_F(NetGameTest, AHandshakeThatArrivedInTimeIsTakenAfterAStalledFrame) {
    useFakeClock(50000);
    startServer();
    RawPeer& player = addPeer();
    ASSERT_TRUE(runUntil([&] { return server->getSlot(0)->serial != 0; }));
    // the HANDSHAKE waits in the queue while the game thread stalls past the timeout
    player.send(Protocol::handshake());
    ASSERT_TRUE(testsupport::waitUntil([&] { return waitingFrames(0) == 1; }));
    nettest::fakeNow += Network::Server::HANDSHAKE_TIMEOUT + 200;
    frame();
    EXPECT_EQ(Network::Server::FLAG_HANDSHAKE, server->getSlot(0)->flags);
    EXPECT_EQ(0, countLines("Brak HANDSHAKE"));
    // the player goes on and joins
    player.send(Protocol::connect(-1, -1));
    player.send(Protocol::characterInfo(-1, FIGHTER));
    ASSERT_TRUE(runUntil([&] { return server->getSlot(0)->flags == Network::Server::READY; }));
    EXPECT_EQ(1, player.count(HANDSHAKE));
    EXPECT_FALSE(player.closed);
}

TEST_F(NetGameTest, APlayerReplacedBetweenTwoFramesLeavesBeforeTheNewcomerIsRead) {
    startServer();
    Client& watcher = addClient();
    ASSERT_TRUE(runUntil([&] { return allReady(); }));
    // a player at index 1 says HANDSHAKE...
    nettest::RawPeer gone;
    ASSERT_TRUE(gone.connect(port));
    ASSERT_TRUE(gone.sendAll(nettest::frame(HANDSHAKE, {})));
    ASSERT_TRUE(runUntil([&] { return server->getSlot(1)->flags == Network::Server::FLAG_HANDSHAKE; }));
    uint32_t first = server->getSocketServer().getSerial(1);
    // ...and, while no frame runs, its connection breaks and a newcomer takes index 1
    gone.reset();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server->getSocketServer().hasClient(1); }));
    RawPeer newcomer;
    ASSERT_TRUE(newcomer.connect(port));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        uint32_t now = server->getSocketServer().getSerial(1);
        return now != 0 && now != first;
    }));
    newcomer.send(Protocol::handshake());
    ASSERT_TRUE(testsupport::waitUntil([&] { return waitingFrames(1) == 1; }));
    size_t before = logText().size();
    frame();
    frame();
    // the old player's leave, told to everyone, comes before the newcomer's HANDSHAKE
    std::string log = logText().substr(before);
    size_t left = log.find("Server.parse[01]: DISCONNECT");
    size_t greeted = log.find("Server.parse[01]: HANDSHAKE");
    ASSERT_NE(std::string::npos, left);
    ASSERT_NE(std::string::npos, greeted);
    EXPECT_LT(left, greeted);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        newcomer.poll();
        return newcomer.count(HANDSHAKE) == 1;
    }));
    ASSERT_GE(newcomer.frames.size(), 2u);
    EXPECT_EQ(DISCONNECT, newcomer.frames[0].type);
    EXPECT_EQ(1, newcomer.frames[0].i32(0));
    EXPECT_EQ(HANDSHAKE, newcomer.frames[1].type);
    EXPECT_FALSE(newcomer.closed);
    EXPECT_EQ(Network::Server::FLAG_HANDSHAKE, server->getSlot(1)->flags);
    ASSERT_TRUE(runUntil([&] { return countLines("Client.parse: DISCONNECT; Klient 1 rozlaczyl sie") == 1; }));
    EXPECT_TRUE(ready(watcher));
}

TEST_F(NetGameTest, AHostilePeerIsDroppedOrIgnoredWhileTheHostServesTheOthers) {
    startServer();
    Client& a = addClient();
    Client& bot = addClient(Client::KIND_BOT);
    ASSERT_TRUE(runUntil([&] { return allReady() && bot.getBot()->character; }));

    // a path outside the game: dropped
    RawPeer& first = addPeer();
    first.join("../../../../etc/passwd");
    ASSERT_TRUE(runUntil([&] { return first.closed; }));
    // a broken fighter: kept without one
    RawPeer& second = addPeer();
    second.join(BROKEN_FIGHTER);
    ASSERT_TRUE(runUntil([&] { return countLines("Nie udalo sie wczytac postaci \"character/broken") == 1; }));
    EXPECT_EQ(3, server->getSlot(2)->flags);
    EXPECT_FALSE(second.closed);
    // then a length past the cap: dropped by the socket layer
    second.sendBytes(nettest::frameClaiming(CONTROLLER_STATE, Frame::MAX_LENGTH + 1, std::vector<uint8_t>(64, 0)));
    ASSERT_TRUE(runUntil([&] { return second.closed && server->getSlot(2)->flags == 0; }));

    // a player who joins and then never reads again, with a small receive buffer
    nettest::RawPeer deaf;
    ASSERT_TRUE(deaf.connect(port, 2048));
    deaf.sendAll(nettest::frame(HANDSHAKE, {}));
    Message connect = Protocol::connect(-1, -1), info = Protocol::characterInfo(-1, FIGHTER);
    deaf.sendAll(nettest::frame(connect.type, connect.payload));
    deaf.sendAll(nettest::frame(info.type, info.payload));
    ASSERT_TRUE(runUntil([&] { return server->getSlot(2)->flags == Network::Server::READY; }));

    // the others go on: their states keep coming at the usual pace and their buttons are relayed
    RawPeer& watcher = addPeer();
    watcher.join(FIGHTER);
    ASSERT_TRUE(runUntil([&] { return server->getSlot(3)->flags == Network::Server::READY; }));
    watcher.frames.clear();
    auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < 600; ++n) {
        pads[0]->buttons[BUTTON_RIGHT] = (n / 30) % 2;
        frame();
        SocketServer::ClientInfo state;
        if (server->getSocketServer().getInfo(2, state)) {
            ASSERT_LE(state.outgoingCost, Frame::QUEUE_LIMIT);
        }
        SDL_Delay(1);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 30.0 * testsupport::SLOWDOWN);
    // ten seconds of frames: about 40 syncs of each of the four players, all there once the
    // host's mark sent after them has come
    server->sendReserved(0, 0, "");
    ASSERT_TRUE(runUntil([&] { return watcher.count(RESERVED_10) == 1; }));
    EXPECT_GE(watcher.count(CHARACTER_STATE), 4 * 36);
    EXPECT_GE(watcher.count(CONTROLLER_RELAY), 15);
    EXPECT_TRUE(ready(a));
    EXPECT_TRUE(ready(bot));
}

TEST_F(NetGameTest, DataMessagesAreDroppedUnreadAndTheirHandlersOnlyLog) {
    startServer();
    RawPeer& peer = addPeer();
    peer.join(FIGHTER);
    ASSERT_TRUE(runUntil([&] { return server->getSlot(0)->flags == Network::Server::READY; }));
    for (int32_t type : {DATA_RAW, DATA_ARENA, DATA_CHARACTER}) peer.send(Message{type, {1, 2, 3}});
    // one message a frame: once the buttons sent after them are set, all three were taken
    peer.send(Protocol::controllerState(-1, 1 << BUTTON_UP));
    ASSERT_TRUE(runUntil([&] { return server->getSlot(0)->controller->buttons[BUTTON_UP]; }));
    EXPECT_EQ(0, countLines(": DATA_"));

    struct Case {
        void (Network::Server::*handler)(int32_t);
        int32_t index;
        const char* line;
    };
    const Case cases[] = {
        {&Network::Server::parseDataRaw, 0, "INFO: Server.parse[00]: DATA_RAW\n"},
        {&Network::Server::parseDataArena, 7, "INFO: Server.parse[07]: DATA_ARENA\n"},
        {&Network::Server::parseDataCharacter, 63, "INFO: Server.parse[63]: DATA_CHARACTER\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        size_t before = logText().size();
        (server.get()->*c.handler)(c.index);
        std::vector<std::string> lines = testsupport::lines(logText().substr(before));
        ASSERT_EQ(1u, lines.size());
        EXPECT_TRUE(testsupport::contains(lines[0] + "\n", c.line)) << lines[0];
    }
    EXPECT_FALSE(peer.closed);
    EXPECT_EQ(Network::Server::READY, server->getSlot(0)->flags);
}

TEST_F(NetGameTest, ScriptSoundsGoToEveryClientOncePerRequest) {
    startServer();
    RawPeer& watcher = addPeer();
    watcher.join(FIGHTER);
    ASSERT_TRUE(runUntil([&] { return server->isStarted(); }));
    watcher.frames.clear();
    // two requests in one frame with the same code: both are sent
    ASSERT_TRUE(server->getArena()->lua.doString("playSound('sound/hit.ogg', 0.5) playSound('sound/jump.ogg')"));
    ASSERT_TRUE(runUntil([&] { return watcher.count(PLAY_SOUND) == 2; }));
    std::vector<Received> sounds = watcher.of(PLAY_SOUND);
    EXPECT_EQ("sound/hit.ogg", sounds[0].text(4));
    EXPECT_EQ(13u + 13, sounds[0].payload.size());
    EXPECT_EQ("sound/jump.ogg", sounds[1].text(4));
    EXPECT_TRUE(server->queue.empty());
}

TEST_F(NetGameTest, ClearSaysGoodbyeAndTheServerCanStartAgain) {
    startServer();
    RawPeer& watcher = addPeer();
    watcher.join(FIGHTER);
    ASSERT_TRUE(runUntil([&] { return server->isStarted(); }));
    watcher.frames.clear();
    server->clear();
    EXPECT_FALSE(server->isRunning());
    EXPECT_EQ(nullptr, server->getGameMode());
    EXPECT_EQ(0, server->getPlayerCount());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        watcher.poll();
        return watcher.count(DISCONNECT) == 1;
    }));
    EXPECT_TRUE(watcher.frames.back().payload.empty());
    frame();  // nothing to do

    // null parts are refused without touching what runs; the same server listens again
    Arena* arena = new Arena();
    GameModes::Deathmatch* mode = new GameModes::Deathmatch();
    EXPECT_FALSE(server->init(nullptr, arena, port));
    EXPECT_FALSE(server->init(mode, nullptr, port));
    EXPECT_EQ(1, countLines("Server.init: NULL gamemode"));
    EXPECT_EQ(1, countLines("Server.init: NULL arena"));
    arena->init(ARENA);
    mode->init();
    ASSERT_TRUE(server->init(mode, arena, port));
    Client& player = addClient();
    ASSERT_TRUE(runUntil([&] { return ready(player); }));
    EXPECT_EQ(2, player.getMyPid());
}

namespace {

// Frame bytes with two i32 fields and then zeros up to `length` payload bytes.
std::vector<uint8_t> padded(int32_t type, int32_t first, int32_t second, int32_t length) {
    std::vector<uint8_t> payload(static_cast<size_t>(length), 0);
    memcpy(payload.data(), &first, 4);
    memcpy(payload.data() + 4, &second, 4);
    return nettest::frame(type, payload);
}

}  // namespace

TEST_F(NetGameTest, AFloodOfLongControllerStatesDropsNoHonestPlayer) {
    startServer();
    Client& player = addClient();
    ASSERT_TRUE(runUntil([&] { return allReady(); }));
    // an honest player behind a slower link: it takes at most 16 kB a frame
    nettest::RawPeer slow;
    ASSERT_TRUE(slow.connect(port, 16384));
    Message connect = Protocol::connect(-1, -1), info = Protocol::characterInfo(-1, FIGHTER);
    ASSERT_TRUE(slow.sendAll(nettest::frame(HANDSHAKE, {})));
    ASSERT_TRUE(slow.sendAll(nettest::frame(connect.type, connect.payload)));
    ASSERT_TRUE(slow.sendAll(nettest::frame(info.type, info.payload)));
    std::vector<uint8_t> scratch(16384);
    bool slowClosed = false;
    auto drain = [&] {
        ssize_t n = recv(slow.fd, scratch.data(), scratch.size(), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) slowClosed = true;
    };
    ASSERT_TRUE(runUntil([&] {
        drain();
        return server->getSlot(1)->flags == Network::Server::READY;
    }));

    // the flooder: 240 frames of 60,000 bytes, fed as fast as the host takes them
    nettest::RawPeer flooder;
    ASSERT_TRUE(flooder.connect(port));
    ASSERT_TRUE(flooder.sendAll(nettest::frame(HANDSHAKE, {})));
    std::vector<uint8_t> stream;
    for (int n = 0; n < 240; ++n) {
        std::vector<uint8_t> one = padded(CONTROLLER_STATE, -1, n % 2 ? 1 << BUTTON_LEFT : 0, 60000);
        stream.insert(stream.end(), one.begin(), one.end());
    }
    size_t sent = 0;
    ASSERT_TRUE(runUntil([&] {
        drain();
        if (sent < stream.size()) {
            ssize_t n = flooder.sendSome(stream.data() + sent, stream.size() - sent);
            if (n > 0) sent += static_cast<size_t>(n);
        }
        return sent == stream.size() && waitingFrames(2) == 0;
    }, 100000));
    for (int n = 0; n < 30; ++n) {
        drain();
        frame();
        SDL_Delay(1);
    }
    EXPECT_EQ(0, countLines("Przepelniona kolejka"));
    EXPECT_FALSE(slowClosed);
    EXPECT_EQ(Network::Server::READY, server->getSlot(1)->flags);
    EXPECT_TRUE(ready(player));
}

TEST_F(NetGameTest, RelayedControllerStatesAndConnectsCarryEightBytesWhateverArrived) {
    startServer();
    RawPeer& watcher = addPeer();
    watcher.join(FIGHTER);
    ASSERT_TRUE(runUntil([&] { return server->getSlot(0)->flags == Network::Server::READY; }));
    struct Case {
        const char* name;
        int32_t type;  // sent by a newcomer after its HANDSHAKE: {first, second, zeros up to length}
        int32_t first, second;
        int32_t length;
        int32_t pid;   // a CONNECT's pid as relayed; 0: a new one
    };
    const Case cases[] = {
        {"controller state, 8 bytes", CONTROLLER_STATE, -1, 1, 8, 0},
        {"controller state, 12 bytes", CONTROLLER_STATE, -1, 5, 12, 0},
        {"controller state, 60,000 bytes", CONTROLLER_STATE, -1, 20, 60000, 0},
        {"controller relay from a client, 5000 bytes", CONTROLLER_RELAY, 9, 3, 5000, 0},
        {"connect without pid, 8 bytes", CONNECT, -1, 0, 8, 0},
        {"connect without pid, 60,000 bytes", CONNECT, -1, -1, 60000, 0},
        {"connect with pid 7, 9 bytes", CONNECT, -1, 7, 9, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer& sender = addPeer();
        const int32_t index = static_cast<int32_t>(peers.size()) - 1;
        sender.send(Protocol::handshake());
        ASSERT_TRUE(runUntil([&] { return server->getSlot(index)->flags & Network::Server::FLAG_HANDSHAKE; }));
        watcher.frames.clear();
        ASSERT_TRUE(sender.sendBytes(padded(c.type, c.first, c.second, c.length)));
        // controller states reach every ready player, connects every client: {sender's index, ...}
        const bool connect = c.type == CONNECT;
        auto relayed = [&](const RawPeer& peer, Received& out) {
            for (const Received& f : peer.of(connect ? CONNECT : CONTROLLER_RELAY))
                if (f.i32(0) == index) {
                    out = f;
                    return true;
                }
            return false;
        };
        std::vector<RawPeer*> receivers = {&watcher};
        if (connect) receivers.push_back(&sender);
        for (RawPeer* peer : receivers) {
            Received relay;
            ASSERT_TRUE(runUntil([&] { return relayed(*peer, relay); }));
            EXPECT_EQ(8u, relay.payload.size());
            if (!connect || c.pid != 0) {
                EXPECT_EQ(connect ? c.pid : c.second, relay.i32(4));
            }
        }
        if (!connect) continue;
        // a new pid goes first to the sender alone, {-1, pid}, in eight bytes too
        std::vector<Received> own = sender.of(CONNECT);
        ASSERT_EQ(c.pid == 0 ? 2u : 1u, own.size());
        if (c.pid == 0) {
            EXPECT_EQ(8u, own[0].payload.size());
            EXPECT_EQ(-1, own[0].i32(0));
            EXPECT_GT(own[0].i32(4), 1);
            EXPECT_EQ(own[0].i32(4), own[1].i32(4));
        }
    }
}

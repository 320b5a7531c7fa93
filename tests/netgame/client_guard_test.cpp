// A game client against a fake server written in the test: messages that name indices outside
// its tables or arrive before them, paths and sound names outside the game, a burst of
// messages, a bot before its fighter and a fighter that fails to load into a used slot, a
// missing arena, a second table (a reconnect), no controller, and the connection attempts.
#include <algorithm>
#include <climits>
#include <functional>

#include "NetGameFixture.h"
#include "core/Sound.h"

using namespace netgametest;

namespace {

struct FakeServerTest : NetGameTest {
    void TearDown() override {
        host.close();
        if (listener.listen) SDLNet_TCP_Close(listener.listen);
        listener.listen = nullptr;
        NetGameTest::TearDown();
    }

    // A client of that kind connected to the fake server, its HANDSHAKE read.
    Client& connect(int32_t kind, bool withController = true) {
        port = listener.open();
        EXPECT_NE(0, port);
        Client& c = addClient(kind, withController);
        c.update(DT);
        EXPECT_TRUE(listener.accept(host.peer));
        EXPECT_TRUE(runUntil([&] { return c.isConnected() && host.count(HANDSHAKE) == 1; }));
        return c;
    }
    // The server's half of the sequence: the client gets pid 5, the index and a table.
    void greet(Client& c, int32_t index, int32_t players, const std::string& arena = ARENA) {
        host.send(Protocol::handshake());
        host.send(Protocol::connect(-1, 5));
        host.send(Protocol::connect(index, 5));
        host.send(Protocol::serverInfo(players, 0));
        host.send(Protocol::arenaInfo(arena));
        EXPECT_TRUE(runUntil([&] { return c.getPlayerCount() == players && logHas("ARENA_INFO; path"); }));
    }
    bool logHas(const std::string& text) { return logText().find(text) != std::string::npos; }
    // Reads from the socket, without handling a message, until everything the host sent has come.
    bool arrived(Client& c) {
        return testsupport::waitUntil([&] {
            c.getSocketClient().update();
            return c.getSocketClient().getReceivedBytes() >= host.sent;
        }, std::chrono::milliseconds(30000 * testsupport::SLOWDOWN));
    }
    // Until the client has handled everything the host sent so far: the bytes have all
    // arrived, then one frame with all the time it needs takes every message.
    void settle() {
        ASSERT_TRUE(arrived(*clients.front()));
        MessageClock still(0);
        frame();
    }
    void sendFighter(int32_t index, const std::string& path) { host.send(Protocol::characterInfo(index, path)); }
    std::vector<uint8_t> stateBlock(float hp) {
        Character c;
        c.hp = hp;
        int32_t size = 0;
        uint8_t* block = c.serialize(&size);
        return std::vector<uint8_t>(block, block + size);
    }

    nettest::FakeListener listener;
    // Polled with every frame.
    RawPeer& host{*peers.emplace_back(new RawPeer())};
};

::testing::AssertionResult clean(const std::string& log) {
    for (char ch : log) {
        unsigned char c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\n') || c == 0x7f) return ::testing::AssertionFailure() << "control character " << int(c);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(FakeServerTest, MessagesOutsideTheTablesOrBeforeThemTouchNothing) {
    Client& c = connect(Client::KIND_PRIMARY);
    host.send(Protocol::handshake());
    // before any table
    std::vector<uint8_t> block = stateBlock(9);
    host.send(Protocol::characterState(0, block.data()));
    sendFighter(0, FIGHTER);
    host.send(Protocol::controllerRelay(0, 1));
    host.send(Protocol::gameModeState(block.data()));
    host.send(Protocol::arenaState(block.data()));
    // tables that cannot be
    for (int32_t players : {0, 65, -1, INT_MAX}) host.send(Protocol::serverInfo(players, 0));
    settle();
    EXPECT_EQ(0, c.getPlayerCount());
    EXPECT_EQ(4, countLines("Client.parse: SERVER_INFO; Zla liczba graczy"));

    host.send(Protocol::serverInfo(2, 0));
    settle();
    ASSERT_EQ(2, c.getPlayerCount());
    // indices and lengths outside the table and the payloads
    host.send(Protocol::controllerRelay(-1, 1));
    host.send(Protocol::controllerRelay(2, 1));
    host.send(Protocol::characterState(2, block.data()));
    host.send(Protocol::characterState(-5, block.data()));
    host.send(Message{CHARACTER_STATE, std::vector<uint8_t>(24, 0)});
    sendFighter(7, FIGHTER);
    sendFighter(-1, FIGHTER);
    host.send(Message{ARENA_STATE, {1, 2}});
    host.send(Message{GAMEMODE_STATE, {1, 2, 3}});
    host.send(Message{ARENA_INFO, {'a', 'r', 'e', 'n', 'a'}});
    host.send(Message{CONNECT, {1, 2, 3}});
    host.send(Message{PLAY_SOUND, {0, 0, 128, 63, 's'}});
    host.send(Protocol::disconnect());
    host.send(Protocol::disconnect(1));
    host.send(Message{77, {1, 2, 3}});
    host.send(Protocol::reserved10(1, 2, "x"));
    host.send(Message{DATA_RAW, {}});
    settle();
    EXPECT_EQ(1, countLines("Client.parseControllerState: id -1; players 2"));
    EXPECT_EQ(1, countLines("Client.parseControllerState: id 2; players 2"));
    EXPECT_EQ(1, countLines("Client.parse: DISCONNECT; Serwer zakonczyl gre"));
    EXPECT_EQ(1, countLines("Client.parse: DISCONNECT; Klient 1 rozlaczyl sie"));
    EXPECT_EQ(1, countLines("Client.parse: Nieznany typ pakietu (type 77, size 3)"));
    EXPECT_EQ(0, countLines("Nieznany typ pakietu (type 10"));
    EXPECT_FALSE(c.getCharacter(0)->isReady());
    EXPECT_FALSE(c.getCharacter(1)->isReady());
    EXPECT_NE(9, c.getCharacter(0)->hp);
    EXPECT_FALSE(c.getFlags() & Client::FLAG_ARENA);

    // the table still works
    host.send(Protocol::controllerRelay(1, 8));
    host.send(Protocol::characterState(1, block.data()));
    settle();
    EXPECT_TRUE(c.getController(1)->buttons[BUTTON_RIGHT]);
    EXPECT_EQ(9, c.getCharacter(1)->hp);
}

TEST_F(FakeServerTest, PathsAndSoundNamesFromTheHostStayInsideTheGame) {
    Client& c = connect(Client::KIND_PRIMARY);
    greet(c, 0, 2);
    ASSERT_TRUE(c.getFlags() & Client::FLAG_ARENA);
    size_t before = logText().size();
    const char* const arenas[] = {"../arena/osmiornica/init.lua", "/etc/passwd", "arena/osmiornica/../../x/init.lua",
                                  "character/default/init.lua", "arena\\osmiornica\\init.lua",
                                  "arena/osmiornica/init.lua\n[12:00:00] OK  : forged"};
    for (const char* path : arenas) {
        SCOPED_TRACE(path);
        host.send(Protocol::arenaInfo(path));
        settle();
        EXPECT_FALSE(c.getFlags() & Client::FLAG_ARENA);
        EXPECT_EQ(nullptr, c.getGameMode()->arena);
        host.send(Protocol::arenaInfo(ARENA));
        settle();
        EXPECT_TRUE(c.getFlags() & Client::FLAG_ARENA);
    }
    EXPECT_EQ(6, countLines("Client.parse: Nie udalo sie zainicjowac areny"));
    const char* const fighters[] = {"../character/default/init.lua", "character/default/../default/init.lua",
                                    "arena/osmiornica/init.lua", "/tmp/init.lua", "character/a b/init.lua"};
    for (const char* path : fighters) {
        SCOPED_TRACE(path);
        sendFighter(0, FIGHTER);
        settle();
        ASSERT_TRUE(c.getCharacter(0)->isReady());
        sendFighter(0, path);
        settle();
        EXPECT_FALSE(c.getCharacter(0)->isReady());
        EXPECT_TRUE(c.getGameMode()->characters.empty());
    }
    EXPECT_EQ(5, countLines("Client.parse: Nie udalo sie zainicjowac postaci 0"));
    // sounds: names outside the game are never read, a name of the game is
    const char* const sounds[] = {"../log.txt", "/etc/passwd", "sound/../../x.ogg", "sound\\hit.ogg", "",
                                  "sound/hit.ogg\n[12:00:00] OK  : forged"};
    for (const char* name : sounds) {
        host.send(Protocol::playSound(1, name));
        settle();
        EXPECT_EQ(nullptr, Sound::find(name)) << name;
    }
    EXPECT_EQ(6, countLines("Sound.play: Nie udalo sie wczytac dzwieku"));
    host.send(Protocol::playSound(1, "sound/hit.ogg"));
    settle();
    EXPECT_NE(nullptr, Sound::find("sound/hit.ogg"));
    EXPECT_TRUE(clean(logText().substr(before)));
    Sound::clear();
}

TEST_F(FakeServerTest, OnlyThePrimaryClientPlaysTheHostsSounds) {
    Client& c = connect(Client::KIND_LOCAL);
    greet(c, 0, 2);
    host.send(Protocol::playSound(1, "sound/jump.ogg"));
    settle();
    EXPECT_EQ(nullptr, Sound::find("sound/jump.ogg"));
    EXPECT_EQ(0, countLines("Sound.play"));
}

TEST_F(FakeServerTest, AClientTakesEveryMessageThatHasArrivedWithinItsTime) {
    MessageClock still(0);
    Client& c = connect(Client::KIND_PRIMARY);
    greet(c, 0, 2);
    // a burst of 300 states, as ten players' syncs and relays pile up
    std::vector<uint8_t> burst;
    for (int i = 1; i <= 300; ++i) {
        Message m = Protocol::characterState(1, stateBlock(static_cast<float>(i)).data());
        std::vector<uint8_t> bytes = nettest::frame(m.type, m.payload);
        burst.insert(burst.end(), bytes.begin(), bytes.end());
    }
    ASSERT_TRUE(host.sendBytes(burst));
    ASSERT_TRUE(arrived(c));
    c.update(DT);
    EXPECT_EQ(300, c.getCharacter(1)->hp);
}

// A flood of 3000 fighters (129 KB), each a script to load, arrives at once: once an update
// has spent its time on messages it takes no further one, and the messages are handled in
// the order sent over the following frames.
TEST_F(FakeServerTest, AFloodOfMessagesIsHandledInOrderOverTheFollowingFrames) {
    // Each message takes a quarter of an update's time: four fill it.
    MessageClock clock(ONE_MESSAGE / 4);
    const int perUpdate = 4;
    Client& c = connect(Client::KIND_PRIMARY);
    greet(c, 0, Client::MAX_PLAYERS);
    const int count = 3000;
    std::vector<uint8_t> flood;
    for (int i = 0; i < count; ++i) {
        Message m = Protocol::characterInfo(i % Client::MAX_PLAYERS, FIGHTER);
        std::vector<uint8_t> bytes = nettest::frame(m.type, m.payload);
        flood.insert(flood.end(), bytes.begin(), bytes.end());
    }
    ASSERT_TRUE(host.sendBytes(flood));
    ASSERT_TRUE(arrived(c));
    const std::string line = "Client.parse: CHARACTER_INFO; id: ";
    int handled = 0;
    for (int update = 0; handled < count; ++update) {
        ASSERT_LT(update, count) << "the messages stopped";
        frame();
        int now = countLines(line);
        ASSERT_EQ(std::min(count, handled + perUpdate), now) << "update " << update;
        handled = now;
    }
    std::vector<int> order;
    for (const std::string& l : testsupport::lines(logText())) {
        size_t at = l.find(line);
        if (at != std::string::npos) order.push_back(atoi(l.c_str() + at + line.size()));
    }
    ASSERT_EQ(static_cast<size_t>(count), order.size());
    for (int i = 0; i < count; ++i) ASSERT_EQ(i % Client::MAX_PLAYERS, order[i]) << "message " << i;
}

TEST_F(FakeServerTest, ABotWaitsForItsFighterAndLetsGoOfOneThatNoLongerLoads) {
    Client& c = connect(Client::KIND_BOT);
    greet(c, 1, 4);
    // the game runs before the bot's fighter is there
    host.send(Protocol::gameStart());
    settle();
    ASSERT_EQ(Client::RUNNING, c.getGameState());
    runFrames(30);
    EXPECT_EQ(nullptr, c.getBot()->character);
    EXPECT_EQ(0, host.count(CONTROLLER_STATE));

    sendFighter(0, FIGHTER);
    sendFighter(1, FIGHTER);
    settle();
    ASSERT_EQ(c.getCharacter(1), c.getBot()->character);
    EXPECT_EQ(c.getController(0), c.getCharacter(0)->controller);
    ASSERT_TRUE(runUntil([&] { return host.count(CONTROLLER_STATE) > 0; }));

    // its fighter's script no longer loads: the fighter leaves the bot, the arena and the mode
    sendFighter(1, BROKEN_FIGHTER);
    settle();
    EXPECT_EQ(nullptr, c.getBot()->character);
    EXPECT_EQ(std::vector<Character*>{c.getCharacter(0)}, c.getGameMode()->characters);
    EXPECT_EQ(std::vector<Character*>{c.getCharacter(0)}, c.getArena()->characters);
    runFrames(30);

    // a second table (as after a reconnect) replaces every mirror the bot and arena knew
    sendFighter(1, FIGHTER);
    settle();
    ASSERT_NE(nullptr, c.getBot()->character);
    host.send(Protocol::serverInfo(4, 0));
    settle();
    EXPECT_EQ(nullptr, c.getBot()->character);
    EXPECT_TRUE(c.getArena()->characters.empty());
    EXPECT_EQ(0u, c.getGameMode()->characters.size());
    runFrames(20);
    host.send(Protocol::arenaInfo(ARENA));
    sendFighter(1, FIGHTER);
    settle();
    EXPECT_EQ(c.getCharacter(1), c.getBot()->character);
    runFrames(30);
}

// Each case: an action that follows its target. The client takes that fighter out (its
// script no longer loads) and the bot chooses again in the frame that handled the message.
TEST_F(FakeServerTest, ABotWhoseTargetTheClientTakesOutChoosesAgainInThatFrame) {
    Client& c = connect(Client::KIND_BOT);
    greet(c, 1, 2);
    sendFighter(1, FIGHTER);
    host.send(Protocol::gameStart());
    ASSERT_TRUE(runUntil([&] { return c.getBot()->character && c.getGameState() == Client::RUNNING; }));
    Bot& bot = *c.getBot();
    for (int32_t action : {Bot::ACTION_APPROACH, Bot::ACTION_RETREAT}) {
        SCOPED_TRACE(action);
        sendFighter(0, FIGHTER);
        ASSERT_TRUE(runUntil([&] { return c.getArena()->characters.size() == 2; }));
        Character* opponent = c.getCharacter(0);
        opponent->position = Vec4(700, 300, 0, 0);
        bot.character->position = Vec4(100, 300, 0, 0);
        bot.target = opponent;
        bot.action = action;
        bot.actionTime = 100;

        sendFighter(0, BROKEN_FIGHTER);
        ASSERT_TRUE(runUntil([&] { return c.getArena()->characters.size() == 1; }));
        EXPECT_EQ(nullptr, bot.target);
        // alone in the arena: nobody to follow, so the fresh choice is to idle
        EXPECT_EQ(Bot::ACTION_IDLE, bot.action);
        EXPECT_LE(bot.actionTime, 0.5f);
    }
}

TEST_F(FakeServerTest, AMissingArenaLeavesTheMirrorGameWithoutOne) {
    Client& c = connect(Client::KIND_PRIMARY);
    greet(c, 0, 2, "arena/nowhere/init.lua");
    EXPECT_EQ(1, countLines("Client.parse: Nie udalo sie zainicjowac areny (\"arena/nowhere/init.lua\")"));
    EXPECT_FALSE(c.getFlags() & Client::FLAG_ARENA);
    EXPECT_EQ(nullptr, c.getGameMode()->arena);
    sendFighter(0, FIGHTER);
    sendFighter(1, FIGHTER);
    host.send(Protocol::gameStart());
    std::vector<uint8_t> block = stateBlock(50);
    host.send(Protocol::characterState(1, block.data()));
    settle();
    pads[0]->buttons[BUTTON_LEFT] = true;
    runFrames(30);
    EXPECT_TRUE(c.getCharacter(0)->isReady());
    EXPECT_EQ(50, c.getCharacter(1)->hp);
    EXPECT_EQ(Client::RUNNING, c.getGameState());
}

TEST_F(FakeServerTest, WithoutAControllerNothingIsSentAndCloseSaysGoodbye) {
    Client& c = connect(Client::KIND_LOCAL, false);
    greet(c, 0, 2);
    sendFighter(0, FIGHTER);
    host.send(Protocol::gameStart());
    runFrames(30);
    host.poll();
    EXPECT_EQ(0, host.count(CONTROLLER_STATE));
    // the own script was named once the table came
    ASSERT_EQ(1, host.count(CHARACTER_INFO));
    EXPECT_EQ(std::string(FIGHTER), host.of(CHARACTER_INFO)[0].text(4));
    EXPECT_EQ(-1, host.of(CHARACTER_INFO)[0].i32(0));
    std::vector<Received> connects = host.of(CONNECT);
    ASSERT_EQ(1u, connects.size());
    EXPECT_EQ(-1, connects[0].i32(4));

    c.close();
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.poll(), host.count(DISCONNECT) == 1; }));
    EXPECT_TRUE(host.of(DISCONNECT)[0].payload.empty());
    EXPECT_FALSE(c.isConnected());
}

TEST_F(FakeServerTest, AttemptsComeEveryFiveSecondsOfFramesUntilOneSucceeds) {
    // a port where nobody listens yet
    port = listener.open();
    ASSERT_NE(0, port);
    SDLNet_TCP_Close(listener.listen);
    listener.listen = nullptr;
    Client& c = addClient();
    // Frames until the condition holds, noting the frames in which an attempt starts and ends.
    std::vector<int> startedAt, endedAt;
    int n = 0;
    auto framesUntil = [&](const std::function<bool()>& done) {
        return testsupport::waitUntil([&] {
            if (done()) return true;
            bool connecting = c.getSocketClient().isConnecting();
            int failures = c.getFailures();
            c.update(DT);
            if (!connecting && c.getSocketClient().isConnecting()) startedAt.push_back(n);
            if (connecting && !c.getSocketClient().isConnecting()) endedAt.push_back(n);
            EXPECT_LE(c.getFailures(), failures + 1);
            ++n;
            return false;
        }, std::chrono::milliseconds(60000 * testsupport::SLOWDOWN));
    };
    // the first at once, then one five seconds of frames after the one before, or at once
    // when that one took longer
    auto spacedByFiveSeconds = [&] {
        for (size_t i = 1; i < startedAt.size(); ++i) {
            EXPECT_GE(startedAt[i] - startedAt[i - 1], 299) << i;
            EXPECT_LE(startedAt[i], std::max(startedAt[i - 1] + 302, endedAt[i - 1] + 1)) << i;
        }
    };
    ASSERT_TRUE(framesUntil([&] { return c.getFailures() == 3; }));
    ASSERT_EQ(3u, startedAt.size());
    EXPECT_EQ(0, startedAt[0]);
    spacedByFiveSeconds();
    // the host comes up: the next attempt connects and says HANDSHAKE
    IPaddress any;
    ASSERT_EQ(0, SDLNet_ResolveHost(&any, nullptr, port));
    listener.listen = SDLNet_TCP_Open(&any);
    ASSERT_NE(nullptr, listener.listen);
    ASSERT_TRUE(framesUntil([&] { return c.isConnected(); }));
    ASSERT_EQ(4u, startedAt.size());
    spacedByFiveSeconds();
    EXPECT_EQ(0, c.getFailures());
    ASSERT_TRUE(listener.accept(host.peer));
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.poll(), host.count(HANDSHAKE) == 1; }));
}

// The host and join states on the real engine and real loopback sockets: the clients their
// setup builds (kinds and controllers, also with fewer keyboards than local players), a
// hosted game that every client joins, setup on a fresh state and after the port was taken,
// and the join state's status line while the host cannot be reached.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "NetplayFixture.h"
#include "core/Controller.h"
#include "gameplay/Bot.h"
#include "gameplay/Character.h"
#include "network/Client.h"
#include "network/DemoClient.h"
#include "network/DemoServer.h"
#include "network/Socket.h"

using namespace testsupport;
using namespace netplaytest;

namespace {

// A listener on 127.0.0.1 at the port that never accepts: the port is taken.
class PortBlocker {
public:
    explicit PortBlocker(int port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 16) == 0;
    }
    ~PortBlocker() { release(); }
    void release() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    bool ok = false;

private:
    int fd = -1;
};

// Which controller a client sends: keyboard controller i, or a dummy of the state's own.
void expectController(Client* c, int i) {
    Controller* keyboard = ControllerManager::get(i);
    if (keyboard) {
        EXPECT_EQ(keyboard, c->getSendController()) << "player " << i;
    } else {
        ASSERT_NE(nullptr, c->getSendController()) << "player " << i;
        EXPECT_EQ(CONTROLLER_DUMMY, c->getSendController()->getType()) << "player " << i;
    }
}

bool connecting(Client* c) {
    return c->getSocketClient().isConnecting() || c->getSocketClient().isConnected();
}

}  // namespace

using DemoServerTest = NetplayTest;
using DemoClientTest = NetplayTest;

// Each case: local players, bots, keyboards in the controller set-up. Every client is of the
// right kind with the right controller, tries "localhost":16700 in the first frame, and the
// whole company ends up in a running game.
TEST_F(DemoServerTest, SetupBuildsTheClientsThatAllJoinTheHostedGame) {
    struct Case {
        int players, bots, keyboards;
    } cases[] = {{2, 3, 2}, {1, 0, 2}, {2, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " players, " << c.bots << " bots, " << c.keyboards
                                        << " keyboards");
        writeConfig({}, c.keyboards);
        startEngine();
        DemoServer* host = new DemoServer;
        {
            StdoutCapture out;
            host->setup(c.players, c.bots);
            for (int i = c.keyboards; i < c.players; ++i)
                EXPECT_TRUE(contains(out.text(), "FAIL: DemoServer.setup: Brak kontrolera " + std::to_string(i)))
                    << out.text();
        }
        ASSERT_EQ(static_cast<size_t>(c.players), host->getPlayers().size());
        ASSERT_EQ(static_cast<size_t>(c.bots), host->getBots().size());
        for (int i = 0; i < c.players; ++i) {
            Client* p = host->getPlayers()[i];
            EXPECT_EQ(Client::KIND_PRIMARY, p->kind);
            EXPECT_EQ(nullptr, p->getBot());
            expectController(p, i);
            ASSERT_NE(nullptr, p->getLocalCharacter());
            EXPECT_EQ(DemoServer::CHARACTER, p->getLocalCharacter()->path);
            EXPECT_FALSE(connecting(p)) << "nothing connects before the first frame";
        }
        for (Client* b : host->getBots()) {
            EXPECT_EQ(Client::KIND_BOT, b->kind);
            EXPECT_NE(nullptr, b->getBot());
            ASSERT_NE(nullptr, b->getLocalCharacter());
            EXPECT_EQ(DemoServer::CHARACTER, b->getLocalCharacter()->path);
        }

        Engine::pushState(host);
        EXPECT_EQ(STATE_DEMO_SERVER, host->getType());
        EXPECT_TRUE(host->getServer().isRunning());
        frame();
        for (Client* p : host->getPlayers()) EXPECT_TRUE(connecting(p));
        for (Client* b : host->getBots()) EXPECT_TRUE(connecting(b));

        auto everyone = [&](const std::function<bool(Client*)>& f) {
            for (Client* p : host->getPlayers())
                if (!f(p)) return false;
            for (Client* b : host->getBots())
                if (!f(b)) return false;
            return true;
        };
        const int n = c.players + c.bots;
        auto allReady = [&] {
            for (int i = 0; i < n; ++i) {
                const Network::PlayerSlot* slot = host->getServer().getSlot(i);
                if (!slot || slot->flags != Network::Server::READY) return false;
            }
            return true;
        };
        EXPECT_TRUE(framesUntil([&] {
            return host->getServer().isStarted() && allReady() &&
                   everyone([](Client* k) { return k->getGameState() == Client::RUNNING && k->getMyId() >= 0; });
        })) << "the hosted game did not start for everyone";
        EXPECT_EQ(n, host->getServer().getSocketServer().getCount());
        for (int i = 0; i < 20; ++i) frame();
        shot("." + std::to_string(c.players) + "p" + std::to_string(c.bots) + "b");

        Engine::popState();
        EXPECT_EQ(nullptr, Engine::topState());
        Engine::clear();
        Database::clearAll();
        ASSERT_TRUE(waitPortFree(PORT));
    }
}

// Hosting with 2 players and 3 bots, game after game: the clients take the player indices 0 to
// 4 in the order setup made them, players first. Each frame only starts or looks at the
// connections: after the first one every client is still connecting.
TEST_F(DemoServerTest, LocalPlayersAndBotsTakeTheirIndicesInCreationOrder) {
    writeConfig({}, 2);
    startEngine();
    for (int game = 0; game < 16; ++game) {
        SCOPED_TRACE(game);
        DemoServer* host = new DemoServer;
        host->setup(2, 3);
        Engine::pushState(host);
        std::vector<Client*> all = host->getPlayers();
        all.insert(all.end(), host->getBots().begin(), host->getBots().end());
        frame();
        for (Client* c : all) {
            EXPECT_TRUE(c->getSocketClient().isConnecting());
            EXPECT_FALSE(c->isConnected());
        }
        ASSERT_TRUE(framesUntil([&] {
            for (Client* c : all)
                if (c->getMyId() < 0) return false;
            return true;
        }));
        std::vector<int32_t> ids;
        for (Client* c : all) ids.push_back(c->getMyId());
        EXPECT_EQ(std::vector<int32_t>({0, 1, 2, 3, 4}), ids);
        Engine::popState();
        ASSERT_TRUE(waitPortFree(PORT));
    }
}

// setup empties what the state held first: on a state that was never started, and on one
// whose server could not listen because the port was taken (its clients then keep trying).
TEST_F(DemoServerTest, SetupOnAFreshStateAndAfterTheServerCouldNotListen) {
    startEngine();
    {
        DemoServer fresh;
        fresh.setup(1, 2);
        fresh.setup(2, 1);
        EXPECT_EQ(2u, fresh.getPlayers().size());
        EXPECT_EQ(1u, fresh.getBots().size());
        fresh.leave();
        EXPECT_TRUE(fresh.getPlayers().empty());
        EXPECT_TRUE(fresh.getBots().empty());
        fresh.setup(1, 1);  // the destructor frees what a state left without leave
    }

    PortBlocker blocker(PORT);
    ASSERT_TRUE(blocker.ok);
    DemoServer* host = new DemoServer;
    host->setup(2, 1);
    {
        StdoutCapture out;
        Engine::pushState(host);
        EXPECT_TRUE(contains(out.text(), "FAIL: Server.init: Nie udalo sie uruchomic socketa")) << out.text();
    }
    EXPECT_FALSE(host->getServer().isRunning());
    blocker.release();
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_TRUE(framesUntil([&] { return host->getPlayers()[0]->getFailures() >= 1; }, 0.5f));
    host->setup(1, 2);
    EXPECT_EQ(1u, host->getPlayers().size());
    EXPECT_EQ(2u, host->getBots().size());
    EXPECT_TRUE(framesUntil([&] { return host->getBots()[1]->getFailures() >= 1; }, 0.5f));
    Engine::popState();
    EXPECT_EQ(nullptr, Engine::topState());
}

// Each case: local players, keyboards. Client 0 is primary, the others further local
// players; each on its keyboard or, without one, on a controller nobody presses.
TEST_F(DemoClientTest, SetupBuildsOneClientPerLocalPlayerForTheAddress) {
    struct Case {
        int players, keyboards;
    } cases[] = {{1, 2}, {2, 2}, {2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " players, " << c.keyboards << " keyboards");
        writeConfig({}, c.keyboards);
        startEngine();
        DemoClient* join = new DemoClient;
        {
            StdoutCapture out;
            join->setup(c.players, "127.0.0.1");
            EXPECT_EQ(c.players > c.keyboards, contains(out.text(), "FAIL: DemoClient.setup: Brak kontrolera 1"))
                << out.text();
        }
        ASSERT_EQ(static_cast<size_t>(c.players), join->getClients().size());
        EXPECT_EQ("127.0.0.1", join->getAddress());
        for (int i = 0; i < c.players; ++i) {
            Client* k = join->getClients()[i];
            EXPECT_EQ(i == 0 ? Client::KIND_PRIMARY : Client::KIND_LOCAL, k->kind);
            EXPECT_EQ(nullptr, k->getBot());
            expectController(k, i);
            ASSERT_NE(nullptr, k->getLocalCharacter());
            EXPECT_EQ(DemoServer::CHARACTER, k->getLocalCharacter()->path);
        }
        Engine::pushState(join);
        EXPECT_EQ(STATE_DEMO_CLIENT, join->getType());
        frame();
        for (Client* k : join->getClients()) EXPECT_TRUE(connecting(k));
        EXPECT_TRUE(framesUntil([&] { return join->getClients()[0]->getFailures() >= 1; }));
        Engine::popState();
        Engine::clear();
        Database::clearAll();
    }
}

// With no host at the address the status line shows "disconnected2" after the first failed
// attempt, is set again after the next one, and goes once an attempt succeeds.
TEST_F(DemoClientTest, TheStatusLineFollowsTheFailedAttemptsOfClientZero) {
    startEngine();
    DemoClient* join = new DemoClient;
    join->setup(1, "127.0.0.1");
    Engine::pushState(join);
    const std::string text = langText("demo_game", "disconnected2");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ("", join->getStatus().text);
    EXPECT_EQ(0, join->getLastFailures());
    EXPECT_EQ(UI::Text::CENTRE | UI::Text::MIDDLE, join->getStatus().flags & 0x3f);

    Client* first = join->getClients()[0];
    ASSERT_TRUE(framesUntil([&] { return first->getFailures() == 1; }));
    EXPECT_EQ("", join->getStatus().text) << "set in the frame after the failure";
    frame();
    EXPECT_EQ(text, join->getStatus().text);
    EXPECT_EQ(1, join->getLastFailures());
    Screenshot s = shot(".unreachable");
    int white = 0, wx = 0, wy = 0;
    for (int y = 250; y < 350; ++y)
        for (int x = 150; x < 650; ++x) {
            Rgba c = s.at(x, y);
            if (c.r > 200 && c.g > 200 && c.b > 200) ++white, wx += x, wy += y;
        }
    ASSERT_GT(white, 50) << "no text in the middle of the window";
    EXPECT_NEAR(400, wx / white, 12);
    EXPECT_NEAR(300, wy / white, 6);

    // Attempts come every 5 s of frames.
    ASSERT_TRUE(framesUntil([&] { return first->getFailures() == 2; }, 0.5f));
    frame();
    EXPECT_EQ(2, join->getLastFailures());
    EXPECT_EQ(text, join->getStatus().text);

    SocketServer host;
    ASSERT_TRUE(host.init(PORT, 4));
    ASSERT_TRUE(framesUntil([&] { return first->getFailures() == 0 && first->isConnected(); }, 0.5f));
    frame();
    EXPECT_EQ(0, join->getLastFailures());
    EXPECT_EQ("", join->getStatus().text);
    Engine::popState();
    host.close();
}

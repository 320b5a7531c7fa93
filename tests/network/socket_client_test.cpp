#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "NetFixture.h"
#include "network/Protocol.h"
#include "network/Socket.h"

using namespace nettest;
using namespace testsupport;

namespace {

using PacketPtr = std::unique_ptr<Packet>;

// The threads of this process as the system lists them.
size_t threadCount() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}

struct ClientTest : NetTest {
    FakeListener listener;
    FakePeer server;  // the test's end of the client's connection
    SocketClient client;
    uint16_t port = 0;

    // With a receive buffer size, the server's end takes little before it blocks the client.
    void connectClient(int receiveBuffer = 0) {
        port = listener.open();
        ASSERT_NE(port, 0);
        if (receiveBuffer > 0) {
            // Accepted sockets inherit it from the listener.
            int fd = SocketFd::listenerOf(listener.listen, port);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(0, setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer)));
        }
        ASSERT_TRUE(connectNow(client, "127.0.0.1", port));
        ASSERT_TRUE(listener.accept(server));
    }

    // Updates the client until a frame is queued.
    PacketPtr next() {
        Packet* packet = nullptr;
        eventually([&] {
            client.update();
            return (packet = client.take()) != nullptr;
        });
        return PacketPtr(packet);
    }

    // The server reads nothing more: the client's updates and sends still return, until it
    // gives up on the server. A call that waited for the server would wait for good.
    void stallTheServer() {
        // Half a frame, then silence: updates return and keep what arrived.
        std::vector<uint8_t> f = frame(54, std::vector<uint8_t>(40, 9));
        ASSERT_TRUE(server.sendBytes({f.begin(), f.begin() + 20}));
        SDL_Delay(20);
        auto before = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i) client.update();
        EXPECT_LT(msSince(before), WAIT_MS);
        EXPECT_EQ(client.take(), nullptr);
        ASSERT_TRUE(server.sendBytes({f.begin() + 20, f.end()}));
        PacketPtr p = next();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->length, 40);

        // A server that reads nothing: sends return until the client gives up; the last one
        // may wait CLOSE_TIMEOUT for the writer's send before it is cancelled.
        std::vector<uint8_t> chunk(60000, 1);
        for (int i = 0; i < 1000 && client.isConnected(); ++i) {
            auto start = std::chrono::steady_clock::now();
            client.send(20, static_cast<int32_t>(chunk.size()), chunk.data());
            client.update();
            ASSERT_LT(msSince(start), WAIT_MS) << i;
        }
        EXPECT_FALSE(client.isConnected());
        EXPECT_TRUE(logShows("FAIL: SocketClient.send: Przepelniona kolejka\n"));
    }
};

}  // namespace

TEST_F(ClientTest, ReceivesFramesIncrementally) {
    captureLog();
    connectClient();
    EXPECT_TRUE(logShows("OK  : SocketClient.init: Polaczono z 127.0.0.1 na porcie " +
                                         std::to_string(port) + "\n"));
    EXPECT_TRUE(client.isNonBlocking()) << "the socket's descriptor was not found";

    std::vector<uint8_t> first = frame(53, {1, 0, 0, 0, 2, 0, 0, 0});
    ASSERT_TRUE(server.sendBytes({first.begin(), first.begin() + 3}));
    SDL_Delay(20);
    client.update();
    EXPECT_EQ(client.take(), nullptr);
    ASSERT_TRUE(server.sendBytes({first.begin() + 3, first.begin() + 8}));
    SDL_Delay(20);
    client.update();
    EXPECT_EQ(client.take(), nullptr);
    ASSERT_TRUE(server.sendBytes({first.begin() + 8, first.end()}));
    PacketPtr p = next();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type, 53);
    EXPECT_EQ(std::vector<uint8_t>(p->data(), p->data() + p->length), std::vector<uint8_t>({1, 0, 0, 0, 2, 0, 0, 0}));

    // A zero-length frame and a 5000-byte frame in one burst; one update drains both.
    std::vector<uint8_t> big(5000, 0xab);
    std::vector<uint8_t> both = frame(6, {});
    std::vector<uint8_t> second = frame(12, big);
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_TRUE(server.sendBytes(both));
    p = next();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type, 6);
    EXPECT_EQ(p->length, 0);
    p = next();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type, 12);
    EXPECT_EQ(std::vector<uint8_t>(p->data(), p->data() + p->length), big);
    EXPECT_TRUE(logShows("FAIL: SocketClient.updateRecv: Duzy pakiet (typ 12 wielkosc 5000)\n"));
}

TEST_F(ClientTest, PingsBothWays) {
    useFakeClock(2000);
    connectClient();

    // A PING from the server goes back byte for byte and is not queued.
    ASSERT_TRUE(server.sendBytes(frame(0, {0x10, 0x20, 0x30, 0x40})));
    int32_t type;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(eventually([&] {
        client.update();
        return SDLNet_CheckSockets(server.set, 0) > 0;
    }));
    ASSERT_TRUE(server.readFrame(type, payload));
    EXPECT_EQ(type, 0);
    EXPECT_EQ(payload, std::vector<uint8_t>({0x10, 0x20, 0x30, 0x40}));
    EXPECT_EQ(client.take(), nullptr);

    // The client's own ping after more than 5000 ms, and its answer sets the ping time.
    fakeNow = 7000;
    client.update();
    EXPECT_TRUE(server.quietFor(30));
    fakeNow = 7001;
    client.update();
    ASSERT_TRUE(server.readFrame(type, payload));
    EXPECT_EQ(type, -1);
    EXPECT_EQ(payload, u32Bytes(7001));
    EXPECT_EQ(client.getMissed(), 1u);
    fakeNow = 7026;
    ASSERT_TRUE(server.sendBytes(frame(-1, payload)));
    ASSERT_TRUE(eventually([&] {
        client.update();
        return client.getMissed() == 0;
    }));
    EXPECT_EQ(client.getRtt(), 25);

    // A ping answer too short to carry a clock changes nothing.
    fakeNow = 12100;
    client.update();
    ASSERT_TRUE(server.readFrame(type, payload));
    ASSERT_TRUE(server.sendBytes(frame(-1, {7})));
    ASSERT_TRUE(server.sendBytes(frame(2, {})));
    PacketPtr p = next();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type, 2);
    EXPECT_EQ(client.getMissed(), 1u);
    EXPECT_EQ(client.getRtt(), 25);
}

TEST_F(ClientTest, GivesUpAfterSixUnansweredPings) {
    captureLog();
    useFakeClock(1000);
    connectClient();
    int32_t type;
    std::vector<uint8_t> payload;
    for (int ping = 1; ping <= 6; ++ping) {
        fakeNow = 1000 + 5001 * ping;
        client.update();
        ASSERT_TRUE(client.isConnected()) << "ping " << ping;
        ASSERT_TRUE(server.readFrame(type, payload)) << "ping " << ping;
        EXPECT_EQ(type, -1);
    }
    client.update();
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(logShows("FAIL: SocketClient.updatePing: Rozlaczono\n"));
    EXPECT_TRUE(server.waitClosed());
    client.update();  // nothing while not connected
    client.send(1, 0, nullptr);
}

TEST_F(ClientTest, SendsWholeFrames) {
    connectClient();
    client.send(52, 8, "\xff\xff\xff\xff\x02\x00\x00\x00");
    client.send(50, 12, nullptr);  // null data: an empty frame whatever the length
    client.send(6, 0, "");
    int32_t type;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(server.readFrame(type, payload));
    EXPECT_EQ(type, 52);
    EXPECT_EQ(payload, std::vector<uint8_t>({0xff, 0xff, 0xff, 0xff, 2, 0, 0, 0}));
    std::vector<uint8_t> raw;
    ASSERT_TRUE(server.readBytes(16, raw));
    EXPECT_EQ(raw, std::vector<uint8_t>({50, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ClientTest, RefusesAddressesItCannotJoin) {
    captureLog();
    uint16_t free = listener.open();
    ASSERT_NE(free, 0);
    SDLNet_TCP_Close(listener.listen);  // nothing listens there any more
    listener.listen = nullptr;

    const struct {
        const char* host;
        const char* line;
    } cases[] = {
        // The address when nothing was saved: SDL_net would listen on it instead of connecting.
        {"0.0.0.0", "FAIL: SocketClient.init: Nie udalo sie otworzyc socketa (adres \"0.0.0.0\" port %d)\n"},
        {"127.0.0.1", "FAIL: SocketClient.init: Nie udalo sie otworzyc socketa (adres \"127.0.0.1\" port %d)\n"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(client.init(c.host, free)) << c.host;
        EXPECT_EQ(settle(client), SocketClient::NOT_CONNECTED) << c.host;
        EXPECT_FALSE(client.isConnected()) << c.host;
        EXPECT_FALSE(client.isConnecting()) << c.host;
        char line[200];
        snprintf(line, sizeof(line), c.line, free);
        EXPECT_TRUE(logShows(line)) << c.host;
    }
    client.send(1, 0, nullptr);  // not connected: nothing
    client.update();
}

TEST_F(ClientTest, ConnectingToAnAddressThatNeverAnswersHoldsNothingUp) {
    using Steady = std::chrono::steady_clock;
    captureLog();
    SilentListener silent;
    uint16_t silentPort = silent.open();
    ASSERT_NE(silentPort, 0);
    ASSERT_TRUE(silent.fill(silentPort));
    useFakeClock(1000);

    // The game thread starts the attempt and polls it every frame; no call waits for the peer.
    // A call that did would last until the attempt's time is up, CONNECT_TIMEOUT after it began.
    long long longest = 0;
    auto timed = [&](const std::function<void()>& call) {
        Steady::time_point start = Steady::now();
        call();
        longest = std::max(longest, msSince(start));
    };
    // The helper gives up once the attempt's real time is up, whatever the game's clock says.
    Steady::time_point begun = Steady::now();
    auto connecting = [&](SocketClient::Status status) {
        return status == SocketClient::CONNECTING || msSince(begun) >= SocketClient::CONNECT_TIMEOUT;
    };
    timed([&] { EXPECT_TRUE(client.init("127.0.0.1", silentPort)); });
    for (int frame = 0; frame < 20; ++frame) {
        SocketClient::Status status = SocketClient::NOT_CONNECTED;
        timed([&] { status = client.poll(); });
        EXPECT_TRUE(connecting(status)) << frame;
        timed([&] { client.update(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_LT(longest, SocketClient::CONNECT_TIMEOUT / 2);
    EXPECT_FALSE(client.isConnected());

    // It fails with the line of a socket that would not open once its time is up.
    fakeNow = 1000 + SocketClient::CONNECT_TIMEOUT - 1;
    EXPECT_TRUE(connecting(client.poll()));
    fakeNow = 1000 + SocketClient::CONNECT_TIMEOUT;
    EXPECT_EQ(client.poll(), SocketClient::NOT_CONNECTED);
    EXPECT_FALSE(client.isConnecting());
    EXPECT_EQ(client.poll(), SocketClient::NOT_CONNECTED);
    EXPECT_TRUE(logShows("FAIL: SocketClient.init: Nie udalo sie otworzyc socketa (adres \"127.0.0.1\" port " +
                                         std::to_string(silentPort) + ")\n"));

    // Closing drops an attempt at once, without a line.
    size_t logged = lines(logText()).size();
    timed([&] { EXPECT_TRUE(client.init("127.0.0.1", silentPort)); });
    timed([&] { client.close(); });
    EXPECT_FALSE(client.isConnecting());
    EXPECT_EQ(client.poll(), SocketClient::NOT_CONNECTED);
    EXPECT_EQ(lines(logText()).size(), logged);
    EXPECT_LT(longest, SocketClient::CONNECT_TIMEOUT / 2);

    // The next attempt, at a server that answers, connects with the usual line.
    connectClient();
    EXPECT_TRUE(logShows("OK  : SocketClient.init: Polaczono z 127.0.0.1 na porcie " +
                                         std::to_string(port) + "\n"));
}

// SDL keeps one error text for every thread it did not start: a helper that writes it while
// the game thread reads or writes it races with it. The helpers have texts of their own.
TEST_F(ClientTest, AFailedAttemptLeavesTheGameThreadsSdlErrorAlone) {
    uint16_t free = listener.open();
    ASSERT_NE(free, 0);
    SDLNet_TCP_Close(listener.listen);  // refused at once
    listener.listen = nullptr;
    SDL_SetError("the game's own");
    ASSERT_TRUE(client.init("127.0.0.1", free));
    EXPECT_EQ(settle(client), SocketClient::NOT_CONNECTED);
    EXPECT_STREQ("the game's own", SDL_GetError());
}

// Attempts at a peer that never answers, one after another as the game makes them: the helper
// of each ends with it, whether the attempt ran out its time on its own, was given up when its
// owner looked at it after the time, or was closed; `close` joins what it gave up before it
// returns, so the process's threads stay as many.
TEST_F(ClientTest, AnAttemptsHelperEndsWithItsAttempt) {
    using Steady = std::chrono::steady_clock;
    SilentListener silent;
    uint16_t silentPort = silent.open();
    ASSERT_NE(silentPort, 0);
    ASSERT_TRUE(silent.fill(silentPort));
    useFakeClock(1000);
    // Threads that a runtime starts along with a process's second thread are there already.
    SDL_WaitThread(SDL_CreateThread([](void*) { return 0; }, nullptr), nullptr);
    const size_t threads = threadCount();

    // Nobody looks at the attempt: its helper ends once the attempt's time is up, not before.
    Steady::time_point start = Steady::now();
    ASSERT_TRUE(client.init("127.0.0.1", silentPort));
    EXPECT_EQ(client.poll(), SocketClient::CONNECTING);
    EXPECT_GT(threadCount(), threads);
    EXPECT_EQ(1, SocketClient::helperThreads());
    // A connect left to the system would take minutes.
    EXPECT_TRUE(eventually([&] { return threadCount() == threads; }, SocketClient::CONNECT_TIMEOUT + WAIT_MS));
    EXPECT_GE(Steady::now() - start, std::chrono::milliseconds(SocketClient::CONNECT_TIMEOUT));
    EXPECT_EQ(client.poll(), SocketClient::NOT_CONNECTED);

    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(client.init("127.0.0.1", silentPort));
        EXPECT_EQ(client.poll(), SocketClient::CONNECTING);
        if (attempt % 2 == 0) {
            fakeNow += SocketClient::CONNECT_TIMEOUT;
            EXPECT_EQ(client.poll(), SocketClient::NOT_CONNECTED);
        }
        client.close();
        EXPECT_EQ(0, SocketClient::helperThreads());
        // A joined thread leaves the system's list at once.
        EXPECT_TRUE(eventually([&] { return threadCount() == threads; }));
        fakeNow += 1000;
    }
}

TEST_F(ClientTest, ClosesOnImpossibleLengths) {
    captureLog();
    for (int32_t length : {-5, Frame::MAX_LENGTH + 1}) {
        FakeListener l;
        FakePeer s;
        uint16_t p = l.open();
        ASSERT_TRUE(connectNow(client, "127.0.0.1", p));
        ASSERT_TRUE(l.accept(s));
        ASSERT_TRUE(s.sendBytes(frameClaiming(3, length, {})));
        ASSERT_TRUE(eventually([&] {
            client.update();
            return !client.isConnected();
        }));
        EXPECT_TRUE(logShows("FAIL: SocketClient.updateRecv: Zly pakiet (typ 3 wielkosc " +
                                             std::to_string(length) + ")\n"));
    }
}

TEST_F(ClientTest, StalledServerNeverBlocksTheGameThread) {
    captureLog();
    connectClient();
    EXPECT_TRUE(client.isNonBlocking());
    stallTheServer();
}

TEST_F(ClientTest, WithoutItsDescriptorAStalledServerStillNeverBlocksTheGameThread) {
    captureLog();
    ForcedFallback fallback(SocketFd::CONNECTIONS);
    connectClient(4096);
    EXPECT_FALSE(client.isNonBlocking());
    EXPECT_TRUE(logShows("FAIL: SocketClient.init: Nie znaleziono deskryptora socketa; wysylanie w osobnym "
                                    "watku\n"));

    // Frames still go both ways.
    client.send(Protocol::handshake());
    int32_t type;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(server.readFrame(type, payload));
    EXPECT_EQ(type, 50);
    ASSERT_TRUE(server.sendBytes(frame(6, {})));
    PacketPtr p = next();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type, 6);
    stallTheServer();
    // The writer, stuck in a send that the server never takes, was cancelled and joined.
    EXPECT_EQ(0, SocketClient::helperThreads());
}

// Closing hands what is left to the writer, which sends it before it is joined. The server's
// end takes all of it without reading, so no send waits for the server.
TEST_F(ClientTest, WithoutItsDescriptorCloseSendsWhatIsLeftAndJoinsItsWriter) {
    ForcedFallback fallback(SocketFd::CONNECTIONS);
    connectClient(1 << 20);
    ASSERT_FALSE(client.isNonBlocking());
    std::vector<uint8_t> big(60000, 7);
    client.send(20, static_cast<int32_t>(big.size()), big.data());
    client.send(Protocol::disconnect());
    client.close();
    EXPECT_EQ(0, SocketClient::helperThreads());

    int32_t type;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(server.readFrame(type, payload));
    EXPECT_EQ(type, 20);
    EXPECT_EQ(payload, big);
    ASSERT_TRUE(server.readFrame(type, payload));
    EXPECT_EQ(type, DISCONNECT);
    EXPECT_TRUE(server.waitClosed());
}

TEST_F(ClientTest, TalksToASocketServer) {
    useFakeClock(500);
    SocketServer host;
    uint16_t p = openOnSomePort([&](uint16_t candidate) {
        if (host.init(candidate, 4)) return true;
        host.close();
        return false;
    });
    ASSERT_NE(p, 0);
    ASSERT_TRUE(connectNow(client, "localhost", p));
    ASSERT_TRUE(eventually([&] { return host.getCount() == 1; }));

    client.send(50, 0, nullptr);
    Packet* in = nullptr;
    ASSERT_TRUE(eventually([&] { return (in = host.takeIncoming(0)) != nullptr; }));
    EXPECT_EQ(in->type, 50);
    delete in;
    host.send(0, 52, 8, "\xff\xff\xff\xff\x02\x00\x00\x00");
    PacketPtr back = next();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type, 52);
    EXPECT_EQ(back->length, 8);

    // Each side's ping is answered by the other.
    fakeNow = 8100;
    auto serverMissed = [&] {
        SocketServer::ClientInfo info;
        return host.getInfo(0, info) ? info.missed : 99u;
    };
    ASSERT_TRUE(eventually([&] { return serverMissed() == 1; }));
    // The client's ping leaves in its first update at 8130; both answers come back.
    fakeNow = 8130;
    ASSERT_TRUE(eventually([&] {
        client.update();
        return client.getMissed() == 0 && serverMissed() == 0;
    }));
    EXPECT_EQ(host.getRtt(0), 30);
    EXPECT_EQ(host.getCount(), 1);
    client.close();
    host.close();
}

TEST_F(ClientTest, NoticesAConnectionResetByTheServer) {
    captureLog();
    connectClient();
    // The server leaves with the client's bytes unread, which resets the connection.
    client.send(50, 0, nullptr);
    ASSERT_TRUE(eventually([&] { return SDLNet_CheckSockets(server.set, 0) > 0; }));
    server.close();
    ASSERT_TRUE(eventually([&] {
        client.update();
        return !client.isConnected();
    }));
    EXPECT_TRUE(logShows("FAIL: SocketClient.updateRecv: Rozlaczono\n"));
    EXPECT_EQ(client.take(), nullptr);
}

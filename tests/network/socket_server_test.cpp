#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "NetFixture.h"
#include "network/Protocol.h"
#include "network/Socket.h"

using namespace nettest;
using namespace testsupport;

namespace {

using PacketPtr = std::unique_ptr<Packet>;

// Holds the socket thread once at a step (for one client id, or any) until released.
class Hold {
public:
    void arm(SocketServer::Step step, int32_t id = -1) {
        std::lock_guard<std::mutex> lock(mutex);
        armed = true;
        held = released = false;
        this->step = step;
        this->id = id;
    }
    void at(SocketServer::Step step, int32_t id) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!armed || step != this->step || (this->id >= 0 && id != this->id)) return;
        armed = false;
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    }
    bool waitHeld() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(WAIT_MS), [&] { return held; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        armed = false;
        released = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false, held = false, released = false;
    SocketServer::Step step = SocketServer::FREEING;
    int32_t id = -1;
};

// Whether calls that the game thread makes return while the socket thread is held: run on a
// thread of their own, they are waited for, then the socket thread is let go.
bool returnWhileHeld(Hold& hold, const std::function<void()>& calls) {
    std::atomic<bool> done{false};
    std::thread game([&] {
        calls();
        done = true;
    });
    bool returned = eventually([&] { return done.load(); });
    hold.release();
    game.join();
    return returned;
}

// Sends a block of bytes to every peer over and over, as fast as each takes it, on a thread of
// its own until stopped.
class Flood {
public:
    Flood(const std::vector<std::unique_ptr<RawPeer>>& peers, const std::vector<uint8_t>& block)
        : thread([this, &peers, block] {
              std::vector<size_t> at(peers.size(), 0);
              while (running) {
                  bool moved = false;
                  for (size_t i = 0; i < peers.size(); ++i) {
                      ssize_t n = peers[i]->sendSome(block.data() + at[i], block.size() - at[i]);
                      if (n > 0) {
                          moved = true;
                          at[i] = (at[i] + static_cast<size_t>(n)) % block.size();
                      }
                  }
                  if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~Flood() { stop(); }
    void stop() {
        running = false;
        if (thread.joinable()) thread.join();
    }

private:
    std::atomic<bool> running{true};
    std::thread thread;
};

struct ServerTest : NetTest {
    SocketServer server;
    uint16_t port = 0;
    std::shared_ptr<Hold> hold = std::make_shared<Hold>();

    void TearDown() override {
        hold->release();
        server.close();
        NetTest::TearDown();
    }

    void startServer(int maxClients = 8) {
        server.onStep = [hold = hold](SocketServer::Step step, int32_t id) { hold->at(step, id); };
        port = openOnSomePort([this, maxClients](uint16_t p) {
            if (server.init(p, maxClients)) return true;
            server.close();
            return false;
        });
        ASSERT_NE(port, 0);
    }

    // Connects a fake peer and waits until the server has counted it.
    void join(FakePeer& peer) {
        int32_t before = server.getCount();
        ASSERT_TRUE(peer.connect(port));
        ASSERT_TRUE(eventually([&] { return server.getCount() == before + 1; }));
    }

    // Waits for the socket thread to complete that many more passes.
    bool passes(uint32_t count) {
        uint32_t from = server.getPasses();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (server.getPasses() - from < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }

    PacketPtr nextFrom(int32_t id) {
        Packet* packet = nullptr;
        eventually([&] { return (packet = server.takeIncoming(id)) != nullptr; });
        return PacketPtr(packet);
    }
};

std::vector<uint8_t> bytesOf(const Packet& p) { return std::vector<uint8_t>(p.data(), p.data() + p.length); }

// The most a TCP socket's send buffer grows to, as the system is set.
size_t sendBufferLimit() {
    std::ifstream file("/proc/sys/net/ipv4/tcp_wmem");
    size_t least = 0, initial = 0, most = 0;
    file >> least >> initial >> most;
    return most;
}

}  // namespace

TEST_F(ServerTest, AssemblesFramesFromFragments) {
    captureLog();
    startServer();
    FakePeer peer;
    join(peer);
    EXPECT_TRUE(logShows("SocketServer.updateJoin: Polaczono z 127.0.0.1; Klient 0\n"));
    SocketServer::ClientInfo info;
    ASSERT_TRUE(server.getInfo(0, info));
    EXPECT_TRUE(info.nonBlocking) << "the accepted socket's descriptor was not found";

    // A header in two pieces (3 then 5 bytes), then its body in two pieces.
    std::vector<uint8_t> first = frame(7, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(peer.sendBytes({first.begin(), first.begin() + 3}));
    SDL_Delay(20);
    ASSERT_TRUE(peer.sendBytes({first.begin() + 3, first.begin() + 8}));
    SDL_Delay(20);
    ASSERT_TRUE(peer.sendBytes({first.begin() + 8, first.begin() + 10}));
    SDL_Delay(20);
    EXPECT_EQ(server.takeIncoming(0), nullptr) << "a frame completed before its last byte";
    ASSERT_TRUE(peer.sendBytes({first.begin() + 10, first.end()}));
    PacketPtr p = nextFrom(0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type, 7);
    EXPECT_EQ(bytesOf(*p), std::vector<uint8_t>({1, 2, 3, 4, 5, 6}));

    // A zero-length frame and a 5000-byte one, sent back to back.
    std::vector<uint8_t> big(5000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> both = frame(9, {});
    std::vector<uint8_t> second = frame(11, big);
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_TRUE(peer.sendBytes(both));
    p = nextFrom(0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type, 9);
    EXPECT_EQ(p->length, 0);
    p = nextFrom(0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type, 11);
    EXPECT_EQ(bytesOf(*p), big);
    EXPECT_TRUE(logShows("FAIL: SocketServer.updateClientIn: Duzy pakiet (typ 11 wielkosc 5000)\n"));
}

TEST_F(ServerTest, WarnsOfLargeFramesAtMostOnceASecond) {
    captureLog();
    useFakeClock(1000);
    startServer();
    FakePeer peer;
    join(peer);
    auto warnings = [&] {
        size_t n = 0;
        for (const std::string& line : lines(logText())) n += contains(line, "Duzy pakiet") ? 1 : 0;
        return n;
    };
    auto sendLarge = [&](int frames) {
        std::vector<uint8_t> burst;
        for (int i = 0; i < frames; ++i) {
            std::vector<uint8_t> f = frame(11, std::vector<uint8_t>(5000, static_cast<uint8_t>(i)));
            burst.insert(burst.end(), f.begin(), f.end());
        }
        ASSERT_TRUE(peer.sendBytes(burst));
        for (int i = 0; i < frames; ++i) ASSERT_TRUE(nextFrom(0)) << "frame " << i;
    };

    // Thirty large frames at once, and one more 999 ms later: one line, every frame delivered.
    sendLarge(30);
    fakeNow = 1999;
    sendLarge(1);
    EXPECT_EQ(warnings(), 1u);
    EXPECT_TRUE(logShows("FAIL: SocketServer.updateClientIn: Duzy pakiet (typ 11 wielkosc 5000)\n"));

    // A second later the next one writes a line that stands for itself and the 30 unlogged.
    fakeNow = 2000;
    sendLarge(1);
    EXPECT_EQ(warnings(), 2u);
    EXPECT_TRUE(contains(logText(),
                         "FAIL: SocketServer.updateClientIn: Duzy pakiet (typ 11 wielkosc 5000); takich pakietow: 31\n"));

    // Each connection has its own second.
    FakePeer other;
    join(other);
    ASSERT_TRUE(other.sendBytes(frame(12, std::vector<uint8_t>(4097, 1))));
    ASSERT_TRUE(nextFrom(1));
    EXPECT_EQ(warnings(), 3u);
    EXPECT_TRUE(logShows("FAIL: SocketServer.updateClientIn: Duzy pakiet (typ 12 wielkosc 4097)\n"));
}

TEST_F(ServerTest, PingsBothWays) {
    useFakeClock(1000);
    startServer();
    FakePeer peer;
    join(peer);

    // The client's own ping comes back unchanged, to it alone.
    std::vector<uint8_t> clientPing = frame(-3, {9, 8, 7, 6, 5});
    ASSERT_TRUE(peer.sendBytes(clientPing));
    int32_t type;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(peer.readFrame(type, payload));
    EXPECT_EQ(type, -3);
    EXPECT_EQ(payload, std::vector<uint8_t>({9, 8, 7, 6, 5}));

    // No PING before 7500 ms have passed since the accept.
    fakeNow = 8500;
    EXPECT_TRUE(peer.quietFor(50));
    fakeNow = 8501;
    ASSERT_TRUE(peer.readFrame(type, payload));
    EXPECT_EQ(type, 0);
    EXPECT_EQ(payload, u32Bytes(8501));

    // The answer sets the ping time; a short answer is ignored.
    fakeNow = 8541;
    ASSERT_TRUE(peer.sendBytes(frame(0, payload)));
    ASSERT_TRUE(eventually([&] { return server.getRtt(0) == 40; }));
    ASSERT_TRUE(peer.sendBytes(frame(0, {1, 2})));
    ASSERT_TRUE(peer.sendBytes(frame(5, {})));
    PacketPtr p = nextFrom(0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type, 5);
    EXPECT_EQ(server.getRtt(0), 40);
    EXPECT_EQ(server.getCount(), 1);
}

TEST_F(ServerTest, DropsAClientAfterFourUnansweredPings) {
    captureLog();
    useFakeClock(1000);
    startServer();
    FakePeer silent, answering;
    join(silent);
    join(answering);

    int32_t type;
    std::vector<uint8_t> payload;
    for (int ping = 1; ping <= 4; ++ping) {
        fakeNow = 1000 + 7501 * ping;
        ASSERT_TRUE(silent.readFrame(type, payload)) << "ping " << ping;
        EXPECT_EQ(type, 0);
        ASSERT_TRUE(answering.readFrame(type, payload)) << "ping " << ping;
        ASSERT_TRUE(answering.sendBytes(frame(0, payload)));
        // Let the answer be accounted before the clock moves on.
        ASSERT_TRUE(eventually([&] {
            SocketServer::ClientInfo info;
            return server.getInfo(1, info) && info.missed == 0;
        }));
        if (ping < 4) {
            EXPECT_TRUE(server.hasClient(0));
        }
    }
    // The pass after the fourth PING drops the silent client only.
    ASSERT_TRUE(eventually([&] { return !server.hasClient(0); }));
    EXPECT_TRUE(server.hasClient(1));
    EXPECT_EQ(server.getCount(), 1);
    EXPECT_TRUE(silent.waitClosed());
    EXPECT_TRUE(logShows("FAIL: SocketServer.updatePing: Rozlaczono\n"));
}

TEST_F(ServerTest, ReusesTheLowestFreeIdWithoutTheOldFrames) {
    startServer();
    FakePeer a, b, c;
    join(a);
    join(b);
    join(c);
    EXPECT_EQ(server.getTableSize(), 3);

    // Client 1 leaves frames in both directions, then is dropped by the game thread.
    ASSERT_TRUE(b.sendBytes(frame(4, {1})));
    ASSERT_TRUE(eventually([&] {
        SocketServer::ClientInfo info;
        return server.getInfo(1, info) && info.incomingFrames == 1;
    }));
    server.send(1, 4, 3, "old");
    server.disconnect(1);
    EXPECT_FALSE(server.hasClient(1));
    EXPECT_EQ(server.getCount(), 2);
    EXPECT_TRUE(b.waitClosed());

    FakePeer d;
    join(d);
    EXPECT_TRUE(server.hasClient(1));
    EXPECT_EQ(server.getTableSize(), 3);
    EXPECT_EQ(server.takeIncoming(1), nullptr);
    EXPECT_TRUE(d.quietFor(50)) << "the new client got the old one's frame";
    ASSERT_TRUE(d.sendBytes(frame(6, {2})));
    PacketPtr p = nextFrom(1);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type, 6);

    // Sends to ids outside the table or without a client do nothing.
    server.send(-1, 4, 0, nullptr);
    server.send(3, 4, 0, nullptr);
    server.disconnect(7);
    server.disconnect(-2);
    EXPECT_EQ(server.getCount(), 3);

    // A fourth client takes the next new id.
    FakePeer e;
    join(e);
    EXPECT_TRUE(server.hasClient(3));
}

TEST_F(ServerTest, AnIdTakenOverBetweenTwoChecksHasANewSerial) {
    startServer();
    RawPeer leaving;
    FakePeer staying;
    ASSERT_TRUE(leaving.connect(port));
    ASSERT_TRUE(eventually([&] { return server.getCount() == 1; }));
    join(staying);

    // First check of the game thread: the player at id 0 and its serial.
    uint32_t before = server.getSerial(0);
    EXPECT_NE(before, 0u);
    EXPECT_NE(server.getSerial(1), before);
    ASSERT_TRUE(leaving.sendAll(frame(5, {1})));
    ASSERT_TRUE(eventually([&] {
        SocketServer::ClientInfo info;
        return server.getInfo(0, info) && info.incomingFrames == 1;
    }));

    // Between two checks the player's connection is reset and a newcomer takes id 0.
    leaving.reset();
    ASSERT_TRUE(eventually([&] { return server.getCount() == 1; }));
    RawPeer newcomer;
    ASSERT_TRUE(newcomer.connect(port));
    ASSERT_TRUE(eventually([&] { return server.getCount() == 2; }));
    ASSERT_TRUE(newcomer.sendAll(frame(50, {})));

    // Second check: the id is taken, but by another connection.
    ASSERT_TRUE(server.hasClient(0));
    uint32_t after = server.getSerial(0);
    EXPECT_NE(after, 0u);
    EXPECT_NE(after, before);
    ASSERT_TRUE(eventually([&] {
        SocketServer::ClientInfo info;
        return server.getInfo(0, info) && info.incomingFrames == 1;
    }));
    // What the game thread does for the player who left reaches neither the newcomer's
    // frames nor its connection.
    EXPECT_EQ(server.takeIncoming(0, before), nullptr);
    server.disconnect(0, before);
    EXPECT_TRUE(server.hasClient(0));
    EXPECT_EQ(server.getSerial(0), after);
    PacketPtr p(server.takeIncoming(0, after));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type, 50) << "the old player's frame survived its connection";

    EXPECT_EQ(server.getSerial(2), 0u);
    EXPECT_EQ(server.getSerial(-1), 0u);
    server.disconnect(0, after);
    EXPECT_FALSE(server.hasClient(0));
    EXPECT_EQ(server.getSerial(0), 0u);
}

TEST_F(ServerTest, RefusesFramesWithImpossibleLengths) {
    struct Case {
        int32_t length;
        const char* line;
    };
    const Case cases[] = {
        {-1, "FAIL: SocketServer.updateClientIn: Zly pakiet (typ 3 wielkosc -1)\n"},
        {Frame::MAX_LENGTH + 1, "FAIL: SocketServer.updateClientIn: Zly pakiet (typ 3 wielkosc 65537)\n"},
        {0x7fffffff, "FAIL: SocketServer.updateClientIn: Zly pakiet (typ 3 wielkosc 2147483647)\n"},
    };
    captureLog();
    startServer();
    FakePeer good;
    join(good);
    for (const Case& c : cases) {
        FakePeer bad;
        join(bad);
        ASSERT_TRUE(bad.sendBytes(frameClaiming(3, c.length, {})));
        EXPECT_TRUE(bad.waitClosed()) << c.length;
        ASSERT_TRUE(eventually([&] { return server.getCount() == 1; })) << c.length;
        EXPECT_TRUE(logShows(c.line)) << c.length;
    }
    // The largest allowed frame still arrives.
    std::vector<uint8_t> largest(Frame::MAX_LENGTH, 0x5a);
    ASSERT_TRUE(good.sendBytes(frame(3, largest)));
    PacketPtr p = nextFrom(0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->length, Frame::MAX_LENGTH);
}

TEST_F(ServerTest, StalledPeersDoNotHoldTheOthers) {
    using Steady = std::chrono::steady_clock;
    captureLog();
    // No pings: the normal client reads only the answers to its frames, however long this takes.
    useFakeClock();
    startServer();
    FakePeer halfFrame, normal;
    RawPeer deaf;  // a small receive buffer: the server's queue for it fills after a few sends
    join(halfFrame);
    ASSERT_TRUE(deaf.connect(port, 2048));
    ASSERT_TRUE(eventually([&] { return server.getCount() == 2; }));
    join(normal);

    // Client 0 sends a header and part of the body, then stalls.
    std::vector<uint8_t> partial = frame(8, std::vector<uint8_t>(100, 1));
    ASSERT_TRUE(halfFrame.sendBytes({partial.begin(), partial.begin() + 50}));

    // Client 1 reads nothing while the game thread keeps sending to it, up to twice what its
    // queue and the system's buffers can take; client 2 keeps exchanging frames all the while.
    // A send that waited for the deaf peer would wait for good.
    std::vector<uint8_t> chunk(60000, 0x33);
    const size_t most = 2 * (Frame::QUEUE_LIMIT + sendBufferLimit());
    size_t queued = 0;
    for (int exchanges = 0; server.hasClient(1) && queued < most; exchanges++) {
        Steady::time_point before = Steady::now();
        server.send(1, 20, static_cast<int32_t>(chunk.size()), chunk.data());
        queued += chunk.size();
        EXPECT_LT(msSince(before), WAIT_MS);
        ASSERT_TRUE(normal.sendBytes(frame(21, {static_cast<uint8_t>(exchanges)})));
        PacketPtr p = nextFrom(2);
        ASSERT_TRUE(p) << "exchange " << exchanges;
        server.send(2, 22, p->length, p->data());
        int32_t type;
        std::vector<uint8_t> payload;
        ASSERT_TRUE(normal.readFrame(type, payload));
        EXPECT_EQ(payload, std::vector<uint8_t>({static_cast<uint8_t>(exchanges)}));
    }
    EXPECT_FALSE(server.hasClient(1)) << "the deaf client was never dropped";
    EXPECT_TRUE(logShows("FAIL: SocketServer.updateClientOut: Przepelniona kolejka (klient 1)\n"));
    EXPECT_TRUE(server.hasClient(0));
    EXPECT_TRUE(server.hasClient(2));

    // The stalled frame completes when its remaining bytes come.
    ASSERT_TRUE(halfFrame.sendBytes({partial.begin() + 50, partial.end()}));
    PacketPtr p = nextFrom(0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->length, 100);
}

TEST_F(ServerTest, AFloodOfEmptyFramesIsBoundedAndDroppingItStallsNobody) {
    using Steady = std::chrono::steady_clock;
    const int HOSTILE = 16;
    const int32_t HONEST = HOSTILE;  // last in the table: written after every hostile peer
    captureLog();
    // No pings: the honest client's queue holds only the states the game thread sends.
    useFakeClock();
    startServer(HOSTILE + 1);

    // Peers that read nothing and send empty frames as fast as the server takes them: pings,
    // which the server answers into their outgoing queues, and game frames for their incoming
    // ones. Each is accepted before the next one connects.
    std::vector<std::unique_ptr<RawPeer>> hostile;
    for (int i = 0; i < HOSTILE; ++i) {
        hostile.emplace_back(new RawPeer);
        ASSERT_TRUE(hostile.back()->connect(port, 2048));
        ASSERT_TRUE(eventually([&] { return server.getCount() == i + 1; }));
    }
    SocketClient honest;
    ASSERT_TRUE(connectNow(honest, "127.0.0.1", port));
    ASSERT_TRUE(eventually([&] { return server.getCount() == HOSTILE + 1; }));
    std::vector<uint8_t> block;
    for (int i = 0; i < 512; ++i) {
        std::vector<uint8_t> f = frame(i % 2 ? 9 : -1, {});
        block.insert(block.end(), f.begin(), f.end());
    }
    Flood flood(hostile, block);

    // The game thread: one frame taken per client, one state sent to the honest client. Every
    // pass gives each client its turn: two passes later the state has left the queue.
    size_t mostIncoming = 0, mostOutgoing = 0, mostIncomingFrames = 0, mostOutgoingFrames = 0;
    int sent = 0, received = 0, late = 0;
    auto takeFrames = [&] {
        for (int32_t id = 0; id < server.getTableSize(); ++id) delete server.takeIncoming(id);
    };
    auto receive = [&] {
        honest.update();
        while (PacketPtr p{honest.take()}) received++;
    };
    auto gameFrame = [&] {
        takeFrames();
        server.send(HONEST, Protocol::characterState(0, nullptr));
        sent++;
        ASSERT_TRUE(passes(2)) << "the socket thread stopped";
        SocketServer::ClientInfo info;
        ASSERT_TRUE(server.getInfo(HONEST, info));
        late += info.outgoingFrames > 0 ? 1 : 0;
        receive();
        for (int32_t id = 0; id < HOSTILE; ++id) {
            if (!server.getInfo(id, info)) continue;
            mostIncoming = std::max(mostIncoming, info.incomingCost);
            mostOutgoing = std::max(mostOutgoing, info.outgoingCost);
            mostIncomingFrames = std::max(mostIncomingFrames, info.incomingFrames);
            mostOutgoingFrames = std::max(mostOutgoingFrames, info.outgoingFrames);
        }
    };
    Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(WAIT_MS);
    while (Steady::now() < deadline && mostIncoming < Frame::QUEUE_LIMIT * 3 / 4)
        ASSERT_NO_FATAL_FAILURE(gameFrame());
    for (int i = 0; i < 100; ++i) ASSERT_NO_FATAL_FAILURE(gameFrame());

    // Every queue stayed within its limit while it filled. An empty frame holds at least the
    // allocator's smallest block (32 bytes), so the number of frames bounds their memory too.
    const size_t smallestBlock = 32;
    EXPECT_GE(mostIncoming, Frame::QUEUE_LIMIT * 3 / 4) << "the flood never filled a queue";
    EXPECT_LE(mostIncoming, Frame::QUEUE_LIMIT + Frame::queuedCost(0));
    EXPECT_LE(mostOutgoing, Frame::QUEUE_LIMIT);
    EXPECT_LE(mostIncomingFrames * smallestBlock, Frame::QUEUE_LIMIT + smallestBlock);
    EXPECT_LE(mostOutgoingFrames * smallestBlock, Frame::QUEUE_LIMIT);

    // Every hostile peer dropped in one frame. While the socket thread frees their queues, the
    // game thread's calls still return.
    hold->arm(SocketServer::FREEING);
    for (int32_t id = 0; id < HOSTILE; ++id) server.disconnect(id);
    ASSERT_TRUE(hold->waitHeld());
    EXPECT_TRUE(returnWhileHeld(*hold, [&] {
        takeFrames();
        server.send(HONEST, Protocol::characterState(0, nullptr));
    })) << "the game thread waited for the frees";
    sent++;
    for (int i = 0; i < 100; ++i) ASSERT_NO_FATAL_FAILURE(gameFrame());
    flood.stop();

    EXPECT_TRUE(honest.isConnected());
    EXPECT_EQ(server.getCount(), 1);
    EXPECT_EQ(late, 0) << "the honest client waited more than two passes for a state";
    EXPECT_TRUE(eventually([&] {
        receive();
        return received == sent;
    })) << received << " of " << sent << " states";
}

TEST_F(ServerTest, WithoutDescriptorsADeafPeerStillCannotBlockTheOthers) {
    using Steady = std::chrono::steady_clock;
    captureLog();
    // No pings: nothing is written to the quiet peer.
    useFakeClock();
    startServer();
    // Two peers whose descriptors are not found, so that their writes block: one reads nothing
    // into a small buffer, one is never written to. Then one with its descriptor.
    RawPeer deaf;
    FakePeer quiet, normal;
    {
        ForcedFallback fallback(SocketFd::CONNECTIONS);
        ASSERT_TRUE(deaf.connect(port, 2048));
        ASSERT_TRUE(eventually([&] { return server.getCount() == 1; }));
        join(quiet);
    }
    join(normal);
    SocketServer::ClientInfo info;
    for (int32_t id : {0, 1}) {
        ASSERT_TRUE(server.getInfo(id, info));
        EXPECT_FALSE(info.nonBlocking) << id;
    }
    ASSERT_TRUE(server.getInfo(2, info));
    EXPECT_TRUE(info.nonBlocking);
    size_t fallbackLines = 0;
    for (const std::string& line : lines(logText())) fallbackLines += contains(line, "wysylanie blokujace") ? 1 : 0;
    EXPECT_EQ(fallbackLines, 1u);
    EXPECT_TRUE(contains(logText(),
                         "FAIL: SocketServer.updateJoin: Nie znaleziono deskryptora socketa; wysylanie blokujace, limit " +
                             std::to_string(SocketServer::SEND_TIMEOUT) + " ms\n"));

    // A write waits for the socket without the lock: while the socket thread is held right
    // before one, the game thread's calls return.
    std::vector<uint8_t> chunk(60000, 0x33);
    hold->arm(SocketServer::BLOCKING_WRITE, 0);
    server.send(0, 20, static_cast<int32_t>(chunk.size()), chunk.data());
    ASSERT_TRUE(hold->waitHeld());
    EXPECT_TRUE(returnWhileHeld(*hold, [&] {
        SocketServer::ClientInfo deafInfo;
        server.getInfo(0, deafInfo);
        server.send(0, 20, static_cast<int32_t>(chunk.size()), chunk.data());
        delete server.takeIncoming(2);
    })) << "the game thread waited for a blocking write";

    // The game thread keeps the deaf peer's queue short, so that it is the blocking write that
    // meets a full socket; client 2 exchanges frames all the while.
    int exchanges = 0;
    Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(WAIT_MS);
    while (server.hasClient(0) && Steady::now() < deadline) {
        if (server.getInfo(0, info) && info.outgoingCost < 256 * 1024)
            server.send(0, 20, static_cast<int32_t>(chunk.size()), chunk.data());
        ASSERT_TRUE(normal.sendBytes(frame(21, {static_cast<uint8_t>(exchanges)})));
        PacketPtr p = nextFrom(2);
        ASSERT_TRUE(p) << "exchange " << exchanges;
        server.send(2, *p);
        int32_t type;
        std::vector<uint8_t> payload;
        ASSERT_TRUE(normal.readFrame(type, payload)) << "exchange " << exchanges;
        EXPECT_EQ(payload, std::vector<uint8_t>({static_cast<uint8_t>(exchanges)}));
        exchanges++;
    }
    EXPECT_FALSE(server.hasClient(0)) << "the deaf peer was never dropped";
    EXPECT_TRUE(logShows("INFO: SocketServer.updateClientOut: Rozlaczono\n"));
    EXPECT_TRUE(server.hasClient(1));
    EXPECT_TRUE(server.hasClient(2));
}

TEST_F(ServerTest, RefusesClientsWhoseSendsCouldBlock) {
    captureLog();
    ForcedFallback fallback(SocketFd::EVERY_SOCKET);
    startServer();
    EXPECT_TRUE(logShows("FAIL: SocketServer.init: Nie znaleziono deskryptora socketa serwera; klienci bez "
                                    "deskryptora beda odrzucani\n"));
    FakePeer peer;
    ASSERT_TRUE(peer.connect(port));
    EXPECT_TRUE(peer.waitClosed());
    EXPECT_EQ(server.getCount(), 0);
    EXPECT_TRUE(logShows("FAIL: SocketServer.updateJoin: Nie znaleziono deskryptora socketa; klient odrzucony\n"));
}

TEST_F(ServerTest, CloseFreesQueuedFramesWithoutSending) {
    startServer();
    FakePeer peer;
    join(peer);
    // Once running is cleared the socket thread finishes at most the pass it is in, which
    // writes at most one batch per client; the rest stays queued until close frees it.
    server.stop();
    const int queued = SocketServer::WRITE_FRAMES * 3;
    for (int i = 0; i < queued; ++i) server.send(0, 30, 1, "x");
    server.close();
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.getCount(), 0);
    EXPECT_EQ(server.getTableSize(), 0);
    server.close();  // nothing left to do
    // The port is free again.
    SocketServer again;
    EXPECT_TRUE(again.init(port, 2));

    std::vector<uint8_t> received;
    uint8_t scratch[256];
    while (SDLNet_CheckSockets(peer.set, 5000) > 0) {
        int r = SDLNet_TCP_Recv(peer.socket, scratch, sizeof(scratch));
        if (r <= 0) break;
        received.insert(received.end(), scratch, scratch + r);
    }
    EXPECT_LE(received.size(), 9u * SocketServer::WRITE_FRAMES) << "more than one batch was sent";
}

TEST_F(ServerTest, RefusesClientsBeyondItsCapacity) {
    captureLog();
    startServer(2);
    FakePeer a, b, c;
    join(a);
    join(b);
    ASSERT_TRUE(c.connect(port));
    EXPECT_TRUE(c.waitClosed());
    EXPECT_EQ(server.getCount(), 2);
    EXPECT_TRUE(logShows("FAIL: SocketServer.updateJoin: Nie udalo sie dodac klienta do socket seta\n"));
}

TEST_F(ServerTest, InitLogsAndCloseEndsEverything) {
    captureLog();
    startServer();
    EXPECT_TRUE(logShows("OK  : SocketServer.init: Serwer wlaczony na porcie " + std::to_string(port) + "\n"));
    EXPECT_TRUE(server.isRunning());

    // A second server cannot take the same port.
    SocketServer second;
    EXPECT_FALSE(second.init(port, 4));
    EXPECT_TRUE(contains(logText(),
                         "FAIL: SocketServer.init: Nie udalo sie otworzyc socketa (port " + std::to_string(port) + ")\n"));
    second.close();

    FakePeer a;
    join(a);
    server.close();
    EXPECT_FALSE(server.isRunning());
    EXPECT_TRUE(a.waitClosed());
}

TEST_F(ServerTest, DisconnectsRacingTheSocketThreadAreSafe) {
    startServer();
    std::vector<uint8_t> burst;
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> f = frame(40, std::vector<uint8_t>(37, static_cast<uint8_t>(i)));
        burst.insert(burst.end(), f.begin(), f.end());
    }
    for (int round = 0; round < 30; ++round) {
        FakePeer peer;
        join(peer);
        ASSERT_TRUE(peer.sendBytes(burst));
        for (int i = 0; i < 40; ++i) server.send(0, 41, 5, "hello");
        server.disconnect(0);
        EXPECT_FALSE(server.hasClient(0));
    }
    EXPECT_EQ(server.getCount(), 0);
}

TEST_F(ServerTest, DropsAClientWhoseConnectionIsReset) {
    captureLog();
    startServer();
    FakePeer leaving, staying;
    join(leaving);
    join(staying);
    ASSERT_TRUE(leaving.sendBytes(frame(5, {1})));
    PacketPtr p = nextFrom(0);
    ASSERT_TRUE(p);
    // The peer leaves with the server's frame unread, which resets the connection.
    server.send(0, 9, 3, "abc");
    ASSERT_TRUE(eventually([&] { return SDLNet_CheckSockets(leaving.set, 0) > 0; }));
    leaving.close();
    ASSERT_TRUE(eventually([&] { return !server.hasClient(0); }));
    EXPECT_TRUE(server.hasClient(1));
    EXPECT_TRUE(eventually([&] {
        std::string log = logText();
        return contains(log, "FAIL: SocketServer.updateClientIn: Rozlaczono\n") ||
               contains(log, "INFO: SocketServer.updateClientOut: Rozlaczono\n");
    }));
}

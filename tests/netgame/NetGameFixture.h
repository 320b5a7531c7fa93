#pragma once
// A hosted game in one process: the game server with a deathmatch in "arena/osmiornica/init.lua"
// and game clients connected over 127.0.0.1, all stepped on the test's thread with a fixed
// frame time; the game's own content from the packed game folder. A raw player speaks the
// protocol byte by byte and keeps every frame it receives; a fake server does the same
// toward one game client.
#include <SDL/SDL.h>
#include <SDL/SDL_net.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../network/NetFixture.h"
#include "TestSupport.h"
#include "core/Controller.h"
#include "core/Resource.h"
#include "gameplay/Arena.h"
#include "gameplay/Bot.h"
#include "gameplay/Character.h"
#include "gameplay/Deathmatch.h"
#include "graphics/ImageManager.h"
#include "graphics/SpriteManager.h"
#include "network/Client.h"
#include "network/Protocol.h"
#include "network/Server.h"

namespace netgametest {

const char* const FIGHTER = "character/default/init.lua";
const char* const ARENA = "arena/osmiornica/init.lua";
// A fighter script that exists but does not load.
const char* const BROKEN_FIGHTER = "character/broken/init.lua";
const float DT = 1.0f / 60;

// One frame as it arrived.
struct Received {
    int32_t type;
    std::vector<uint8_t> payload;
    int32_t i32(size_t at) const {
        int32_t v = 0;
        if (at + 4 <= payload.size()) memcpy(&v, payload.data() + at, 4);
        return v;
    }
    float f32(size_t at) const {
        float v = 0;
        if (at + 4 <= payload.size()) memcpy(&v, payload.data() + at, 4);
        return v;
    }
    std::string text(size_t at) const {
        if (at >= payload.size()) return std::string();
        return std::string(reinterpret_cast<const char*>(payload.data() + at));
    }
};

// The test's side of one connection, speaking the game's messages.
class RawPeer {
public:
    bool connect(uint16_t port) { return peer.connect(port); }
    void close() { peer.close(); }
    bool send(const Message& m) { return sendBytes(nettest::frame(m.type, m.payload)); }
    bool sendBytes(const std::vector<uint8_t>& bytes) {
        if (!peer.sendBytes(bytes)) return false;
        sent += bytes.size();
        return true;
    }
    // Reads every frame that has arrived (answering pings both ways); false once the stream is
    // closed.
    bool poll() {
        while (peer.socket && SDLNet_CheckSockets(peer.set, 0) > 0) {
            Received f;
            if (!peer.readFrame(f.type, f.payload, 2000)) {
                closed = true;
                return false;
            }
            if (f.type == PING) {
                send(Message{PING, f.payload});
                continue;
            }
            if (f.type < 0) {
                // the client's own ping, answered as a server does
                send(Message{f.type, f.payload});
                continue;
            }
            frames.push_back(f);
        }
        return !closed;
    }
    // The player's opening: HANDSHAKE, CONNECT {-1, pid}, CHARACTER_INFO with the path.
    void join(const std::string& path, int32_t pid = -1) {
        send(Protocol::handshake());
        send(Protocol::connect(-1, pid));
        if (!path.empty()) send(Protocol::characterInfo(-1, path));
    }
    int count(int32_t type) const {
        return static_cast<int>(std::count_if(frames.begin(), frames.end(), [&](const Received& f) { return f.type == type; }));
    }
    std::vector<Received> of(int32_t type) const {
        std::vector<Received> out;
        for (const Received& f : frames)
            if (f.type == type) out.push_back(f);
        return out;
    }
    // Position of the first frame of that type, frames.size() when there is none.
    size_t indexOf(int32_t type, size_t from = 0) const {
        for (size_t i = from; i < frames.size(); ++i)
            if (frames[i].type == type) return i;
        return frames.size();
    }
    // Whether a frame of that type came after the one at `at` (which must be there).
    bool hasAfter(int32_t type, size_t at) const { return at < frames.size() && indexOf(type, at + 1) < frames.size(); }
    // The frames of that type from position `from` on.
    std::vector<Received> of(int32_t type, size_t from) const {
        std::vector<Received> out;
        for (size_t i = from; i < frames.size(); ++i)
            if (frames[i].type == type) out.push_back(frames[i]);
        return out;
    }

    nettest::FakePeer peer;
    std::vector<Received> frames;
    bool closed = false;
    uint64_t sent = 0;  // bytes sent on this connection
};

// While it lives, the game clients' message time is a clock that moves `step` microseconds at
// every reading: with a step of at least Client::MESSAGE_TIME each update handles one message,
// with 0 every message that has arrived.
struct MessageClock {
    static uint64_t& now() {
        static uint64_t value = 0;
        return value;
    }
    static uint64_t& step() {
        static uint64_t value = 0;
        return value;
    }
    explicit MessageClock(uint64_t stepUs) {
        now() = 0;
        step() = stepUs;
        Client::setMessageClock([] { return now() += step(); });
    }
    ~MessageClock() { Client::setMessageClock(nullptr); }
    MessageClock(const MessageClock&) = delete;
    MessageClock& operator=(const MessageClock&) = delete;
};
const uint64_t ONE_MESSAGE = static_cast<uint64_t>(Client::MESSAGE_TIME * 1e6f);

class NetGameTest : public nettest::NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        captureLog();
        Log::setLevel(LOG_INFO | LOG_FAIL | LOG_OK | LOG_DEBUG);
        char cwd[4096];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        previous = cwd;
        ASSERT_EQ(0, chdir(testsupport::gameDir().c_str()));
        ASSERT_TRUE(Resource::open("data.ini"));
        const char broken[] = "function init() this is not lua\n";
        char* copy = new char[sizeof(broken)];
        memcpy(copy, broken, sizeof(broken));
        Resource::preload(BROKEN_FIGHTER, sizeof(broken) - 1, copy);
        srand(1234);
    }
    void TearDown() override {
        clients.clear();
        pads.clear();
        peers.clear();
        server.reset();
        SpriteManager::clear();
        ImageManager::clear();
        Resource::clear();
        EXPECT_EQ(0, chdir(previous.c_str()));
        NetTest::TearDown();
    }

    // The host's game on some free port; `mode` (made fresh for each try) replaces the deathmatch.
    void startServer(std::function<GameMode*()> mode = nullptr) {
        server.reset(new Network::Server());
        port = nettest::openOnSomePort([&](uint16_t p) {
            GameMode* gm = mode ? mode() : new GameModes::Deathmatch();
            Arena* arena = new Arena();
            arena->rank = RANK_SERVER;
            arena->init(ARENA);
            gm->rank = RANK_SERVER;
            gm->init();
            gm->arena = arena;
            return server->init(gm, arena, p);
        });
        ASSERT_NE(0, port);
    }

    // A game client on the host's port with the default fighter; kinds 0 and 1 get a
    // controller of the test's (pads[i]).
    Client& addClient(int32_t kind = Client::KIND_PRIMARY, bool withController = true) {
        clients.emplace_back(new Client(kind));
        Client& c = *clients.back();
        c.init("127.0.0.1", port);
        Character* fighter = new Character();
        fighter->rank = RANK_SERVER;
        fighter->init(FIGHTER);
        c.setCharacter(fighter);
        pads.emplace_back(new ControllerDummy());
        if (kind != Client::KIND_BOT && withController) c.setController(pads.back().get());
        return c;
    }

    RawPeer& addPeer() {
        peers.emplace_back(new RawPeer());
        EXPECT_TRUE(peers.back()->connect(port));
        return *peers.back();
    }

    // One frame of the whole machine.
    void frame() {
        if (server) server->tick(DT);
        for (auto& c : clients) c->update(DT);
        for (auto& p : peers) p->poll();
        ++frames;
    }

    // Frames until the condition holds; false after the frame limit, which a test gives where
    // the game's own time decides, or after a minute (only a game that hangs takes that long).
    bool runUntil(const std::function<bool()>& done, int maxFrames = INT_MAX) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60 * testsupport::SLOWDOWN);
        for (int n = 0; n < maxFrames; ++n) {
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            frame();
            SDL_Delay(1);
        }
        return done();
    }
    void runFrames(int n) {
        for (int i = 0; i < n; ++i) {
            frame();
            SDL_Delay(1);
        }
    }

    bool ready(const Client& c) const {
        const Network::PlayerSlot* slot = server->getSlot(c.getMyId());
        return slot && slot->flags == Network::Server::READY && c.getGameState() == Client::RUNNING &&
               (c.getFlags() & Client::FLAG_ARENA);
    }
    bool allReady() const {
        for (const auto& c : clients)
            if (!ready(*c)) return false;
        return true;
    }
    // Frames waiting in the socket layer's incoming queue of a connection; -1 without one.
    int waitingFrames(int32_t id) {
        SocketServer::ClientInfo info;
        return server->getSocketServer().getInfo(id, info) ? static_cast<int>(info.incomingFrames) : -1;
    }
    int countLines(const std::string& needle) {
        std::string text = logText();
        int n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }

    std::string previous;
    uint16_t port = 0;
    std::unique_ptr<Network::Server> server;
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<std::unique_ptr<ControllerDummy>> pads;
    std::vector<std::unique_ptr<RawPeer>> peers;
    int frames = 0;
};

}  // namespace netgametest

#pragma once
// Shared pieces of the socket tests: SDL and SDL_net started per test, a replaceable clock,
// free ports, and a fake peer that speaks raw bytes over a blocking SDL_net socket.
#include <SDL/SDL.h>
#include <SDL/SDL_net.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "network/Socket.h"
#include "network/SocketFd.h"

namespace nettest {

// How long a test waits for something that must happen: a hang guard, which only a fault
// runs out, on any machine.
constexpr int WAIT_MS = 10000 * testsupport::SLOWDOWN;

inline bool eventually(const std::function<bool()>& predicate, int timeoutMs = WAIT_MS) {
    return testsupport::waitUntil(predicate, std::chrono::milliseconds(timeoutMs));
}

// Milliseconds of real time since then.
inline long long msSince(std::chrono::steady_clock::time_point then) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - then).count();
}

inline std::atomic<uint32_t> fakeNow{1000};
inline uint32_t fakeClock() { return fakeNow.load(); }

struct NetTest : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(SDL_Init(0), 0);
        ASSERT_EQ(SDLNet_Init(), 0);
        Log::createMutex();
        Log::setLevel(7);
    }
    void TearDown() override {
        if (logFile) {
            Log::setOut(stdout);
            fclose(logFile);
            logFile = nullptr;
        }
        Clock::setSource(nullptr);
        SDLNet_Quit();
        SDL_Quit();
    }
    // Sends the log to a file of its own (standard output stays with the test runner).
    void captureLog() {
        logFile = tmpfile();
        ASSERT_TRUE(logFile);
        Log::setOut(logFile);
    }
    // Every line logged since captureLog.
    std::string logText() {
        std::string text;
        Log::lock();
        fflush(logFile);
        char buffer[4096];
        off_t at = 0;
        for (ssize_t n; (n = pread(fileno(logFile), buffer, sizeof(buffer), at)) > 0; at += n) text.append(buffer, n);
        Log::unlock();
        return text;
    }
    // Whether the log comes to show the text: the socket thread logs on its own time, after
    // what a test can see of its work.
    bool logShows(const std::string& text) {
        return eventually([&] { return testsupport::contains(logText(), text); });
    }
    FILE* logFile = nullptr;

    // Replaces the process clock with one the test moves by hand.
    void useFakeClock(uint32_t start = 1000) {
        fakeNow = start;
        Clock::setSource(fakeClock);
    }
};

// Polls a client's connection attempt until it has ended; its result.
inline SocketClient::Status settle(SocketClient& client, int timeoutMs = WAIT_MS) {
    SocketClient::Status status = SocketClient::CONNECTING;
    eventually([&] { return (status = client.poll()) != SocketClient::CONNECTING; }, timeoutMs);
    return status;
}

// Starts a connection and waits for it; true when it is made.
inline bool connectNow(SocketClient& client, const char* host, uint16_t port) {
    return client.init(host, port) && settle(client) == SocketClient::CONNECTED;
}

// Makes the socket layer miss the descriptors under SDL_net's sockets while it lives.
struct ForcedFallback {
    explicit ForcedFallback(SocketFd::Fallback which) { SocketFd::forceFallback(which); }
    ~ForcedFallback() { SocketFd::forceFallback(SocketFd::NO_FALLBACK); }
};

// Calls `open` with candidate ports (outside the game's own and the ephemeral range) until it
// succeeds; each test process starts from its own place so parallel runs rarely meet.
inline uint16_t openOnSomePort(const std::function<bool(uint16_t)>& open) {
    unsigned start = static_cast<unsigned>(getpid()) * 37u;
    for (unsigned attempt = 0; attempt < 64; ++attempt) {
        uint16_t port = static_cast<uint16_t>(20000 + (start + attempt * 101u) % 12000);
        if (open(port)) return port;
    }
    return 0;
}

// A frame whose header claims `length` bytes, whatever the payload holds.
inline std::vector<uint8_t> frameClaiming(int32_t type, int32_t length, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(8 + payload.size());
    memcpy(out.data(), &type, 4);
    memcpy(out.data() + 4, &length, 4);
    if (!payload.empty()) memcpy(out.data() + 8, payload.data(), payload.size());
    return out;
}

inline std::vector<uint8_t> frame(int32_t type, const std::vector<uint8_t>& payload) {
    return frameClaiming(type, static_cast<int32_t>(payload.size()), payload);
}

inline std::vector<uint8_t> u32Bytes(uint32_t value) {
    std::vector<uint8_t> out(4);
    memcpy(out.data(), &value, 4);
    return out;
}

// The test's side of a connection, on a plain blocking SDL_net socket.
class FakePeer {
public:
    FakePeer() = default;
    ~FakePeer() { close(); }
    FakePeer(const FakePeer&) = delete;
    FakePeer& operator=(const FakePeer&) = delete;

    bool connect(uint16_t port) {
        IPaddress address;
        if (SDLNet_ResolveHost(&address, "127.0.0.1", port) != 0) return false;
        return adopt(SDLNet_TCP_Open(&address));
    }

    // Takes an accepted socket.
    bool adopt(TCPsocket s) {
        close();
        socket = s;
        if (!socket) return false;
        set = SDLNet_AllocSocketSet(1);
        SDLNet_TCP_AddSocket(set, socket);
        return true;
    }

    void close() {
        if (socket) SDLNet_TCP_Close(socket);
        if (set) SDLNet_FreeSocketSet(set);
        socket = nullptr;
        set = nullptr;
    }

    bool sendBytes(const std::vector<uint8_t>& bytes) {
        return SDLNet_TCP_Send(socket, bytes.data(), static_cast<int>(bytes.size())) ==
               static_cast<int>(bytes.size());
    }

    // Reads exactly n bytes before the deadline; false on timeout or a closed stream.
    bool readBytes(size_t n, std::vector<uint8_t>& out, int timeoutMs = WAIT_MS) {
        out.assign(n, 0);
        size_t got = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got < n) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (SDLNet_CheckSockets(set, 10) <= 0) continue;
            int r = SDLNet_TCP_Recv(socket, out.data() + got, static_cast<int>(n - got));
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return true;
    }

    bool readFrame(int32_t& type, std::vector<uint8_t>& payload, int timeoutMs = WAIT_MS) {
        std::vector<uint8_t> header;
        if (!readBytes(8, header, timeoutMs)) return false;
        int32_t length;
        memcpy(&type, header.data(), 4);
        memcpy(&length, header.data() + 4, 4);
        if (length < 0) return false;
        return readBytes(static_cast<size_t>(length), payload, timeoutMs);
    }

    // True when the other side closed the stream before the deadline (unread data is skipped).
    bool waitClosed(int timeoutMs = WAIT_MS) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        uint8_t scratch[65536];
        while (std::chrono::steady_clock::now() < deadline) {
            if (SDLNet_CheckSockets(set, 10) <= 0) continue;
            if (SDLNet_TCP_Recv(socket, scratch, sizeof(scratch)) <= 0) return true;
        }
        return false;
    }

    // True when nothing arrives within the time.
    bool quietFor(int ms) { return SDLNet_CheckSockets(set, ms) <= 0; }

    TCPsocket socket = nullptr;
    SDLNet_SocketSet set = nullptr;
};

// A listening socket for tests of the client side.
class FakeListener {
public:
    ~FakeListener() {
        if (listen) SDLNet_TCP_Close(listen);
    }
    uint16_t open() {
        return openOnSomePort([this](uint16_t p) {
            IPaddress address;
            if (SDLNet_ResolveHost(&address, nullptr, p) != 0) return false;
            listen = SDLNet_TCP_Open(&address);
            return listen != nullptr;
        });
    }
    // Waits for one connection and hands it to `peer`.
    bool accept(FakePeer& peer, int timeoutMs = WAIT_MS) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (TCPsocket s = SDLNet_TCP_Accept(listen)) return peer.adopt(s);
            SDL_Delay(1);
        }
        return false;
    }
    TCPsocket listen = nullptr;
};

// The test's side of a connection on a plain POSIX socket, for what SDL_net cannot do: a small
// receive buffer set before connecting, sends that never wait, and a reset instead of a close.
class RawPeer {
public:
    RawPeer() = default;
    ~RawPeer() { close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    // receiveBuffer 0 keeps the system's size. Non-blocking peers return from connect at once.
    bool connect(uint16_t port, int receiveBuffer = 0, bool nonBlocking = false) {
        close();
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return false;
        if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        if (nonBlocking) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        int r = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        return r == 0 || (nonBlocking && errno == EINPROGRESS);
    }
    // True once a non-blocking connect has completed, within the time.
    bool connectedWithin(int ms) {
        pollfd p = {fd, POLLOUT, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        int error = 0;
        socklen_t size = sizeof(error);
        return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // Ends the connection with a reset: the other side's next read fails.
    void reset() {
        linger hard = {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
        close();
    }
    bool sendAll(const std::vector<uint8_t>& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }
    // One send that does not wait: the bytes taken, 0 when the socket is full, -1 on failure.
    ssize_t sendSome(const uint8_t* data, size_t size) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        return n;
    }
    int fd = -1;
};

// A listening socket on 127.0.0.1 that never accepts: once its backlog is full, further
// connection attempts get no answer at all.
class SilentListener {
public:
    ~SilentListener() {
        for (RawPeer* peer : fillers) delete peer;
        if (fd >= 0) ::close(fd);
    }
    uint16_t open() {
        return openOnSomePort([this](uint16_t p) {
            fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(p);
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(fd, 1) == 0)
                return true;
            ::close(fd);
            fd = -1;
            return false;
        });
    }
    // Connects one peer at a time, each once the one before waits in the accept queue, until
    // the system reports that queue full; true then.
    bool fill(uint16_t port) {
        for (unsigned connected = 0; connected < 16; ++connected) {
            unsigned waiting = 0, capacity = 0;
            if (!acceptQueue(waiting, capacity)) return false;
            // Attempts are dropped unanswered once more wait than the backlog.
            if (waiting > capacity) return true;
            RawPeer* peer = new RawPeer;
            fillers.push_back(peer);
            if (!peer->connect(port, 0, true) || !peer->connectedWithin(WAIT_MS)) return false;
            if (!eventually([&] { return acceptQueue(waiting, capacity) && waiting == connected + 1; })) return false;
        }
        return false;
    }
    // The connections waiting to be accepted and the backlog, as the system reports them for a
    // listening socket.
    bool acceptQueue(unsigned& waiting, unsigned& capacity) const {
        tcp_info info = {};
        socklen_t size = sizeof(info);
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return false;
        waiting = info.tcpi_unacked;
        capacity = info.tcpi_sacked;
        return true;
    }
    int fd = -1;
    std::vector<RawPeer*> fillers;
};

}  // namespace nettest

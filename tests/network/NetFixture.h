#pragma once
// Shared pieces of the socket tests: SDL and SDL_net started per test, a replaceable clock,
// free ports, and a fake peer that speaks raw bytes over a blocking SDL_net socket.
#include <SDL/SDL.h>
#include <SDL/SDL_net.h>
#include <gtest/gtest.h>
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

namespace nettest {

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
    FILE* logFile = nullptr;

    // Replaces the process clock with one the test moves by hand.
    void useFakeClock(uint32_t start = 1000) {
        fakeNow = start;
        Clock::setSource(fakeClock);
    }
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
    std::vector<uint8_t> out(8);
    memcpy(out.data(), &type, 4);
    memcpy(out.data() + 4, &length, 4);
    out.insert(out.end(), payload.begin(), payload.end());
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
    bool readBytes(size_t n, std::vector<uint8_t>& out, int timeoutMs = 5000) {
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

    bool readFrame(int32_t& type, std::vector<uint8_t>& payload, int timeoutMs = 5000) {
        std::vector<uint8_t> header;
        if (!readBytes(8, header, timeoutMs)) return false;
        int32_t length;
        memcpy(&type, header.data(), 4);
        memcpy(&length, header.data() + 4, 4);
        if (length < 0) return false;
        return readBytes(static_cast<size_t>(length), payload, timeoutMs);
    }

    // True when the other side closed the stream before the deadline (unread data is skipped).
    bool waitClosed(int timeoutMs = 5000) {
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
    bool accept(FakePeer& peer, int timeoutMs = 5000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (TCPsocket s = SDLNet_TCP_Accept(listen)) return peer.adopt(s);
            SDL_Delay(1);
        }
        return false;
    }
    TCPsocket listen = nullptr;
};

}  // namespace nettest

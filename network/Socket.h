#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_mutex.h>
#include <SDL/SDL_net.h>
#include <SDL/SDL_thread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "network/Packet.h"

// Frames over TCP with pings. Ping frames (answered and measured here, never handed on):
//
//   type  name         payload                    sent by               answer
//   0     PING         u32 sender's clock (ms)    server, every 7.5 s   the client echoes it
//   < 0   CLIENT_PING  u32 sender's clock (ms)    client, every 5 s     the server echoes it
//
// A side that gets its own ping back sets rtt := clock now - payload and missed := 0.
// Clocks are Clock::ms().

struct Connection;

// The host side: listens on one port and runs one socket thread that accepts clients,
// pings them, reads their frames into per-client incoming queues and writes their outgoing
// queues. One mutex guards running, the table, count and every queue. The game thread sees
// none of them: every operation below takes the mutex for one short section and hands out
// copies or frames it owns from then on, never a pointer into the table.
class SocketServer {
public:
    static constexpr uint32_t PING_INTERVAL = 7500;
    // A client that has missed more PINGs than this is dropped.
    static constexpr uint32_t MAX_MISSED = 3;
    // Sends to a client whose descriptor was not found block: each write of at most
    // BLOCKING_PIECE bytes that takes longer than SEND_TIMEOUT ms drops that client.
    static constexpr int SEND_TIMEOUT = 200;
    static constexpr int BLOCKING_PIECE = 2048;
    // A pass writes at most this much to one client, so that every client gets its turn.
    static constexpr int WRITE_FRAMES = 64;
    static constexpr int32_t WRITE_BYTES = 64 * 1024;

    // A copy of one client's state, for the game thread and tests.
    struct ClientInfo {
        uint32_t serial = 0;
        int32_t rtt = 0;
        uint32_t missed = 0;
        size_t incomingFrames = 0;
        size_t incomingCost = 0;  // heap bytes, see Frame::queuedCost
        size_t outgoingFrames = 0;
        size_t outgoingCost = 0;
        bool nonBlocking = false;  // its descriptor was found and set non-blocking
    };

    SocketServer() = default;
    ~SocketServer();
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    bool init(uint16_t port, int32_t maxClients);
    void close();

    // Game thread: queue one frame for a connected client; anything else is ignored. With a
    // serial, only for the connection that carries it.
    void send(int32_t id, const Message& message, uint32_t serial = 0);
    // A received frame passed on unchanged (type, length and payload).
    void send(int32_t id, const Packet& packet, uint32_t serial = 0);
    void send(int32_t id, int32_t type, int32_t length, const void* data);
    // A frame for one connection: its id and its serial (0: whichever is there).
    struct Outgoing {
        int32_t id;
        uint32_t serial;
        Packet* packet;  // owned until handed to sendPackets
    };
    // Queues every frame, in order, with the mutex taken once; frames whose connection is not
    // there are freed. The vector is emptied.
    void sendPackets(std::vector<Outgoing>& frames);
    // Drops the client at that id; nothing when there is none. With a serial, only the
    // connection that carries it: a player who left cannot take a newcomer at the same id along.
    void disconnect(int32_t id, uint32_t serial = 0);

    bool isRunning();
    // Clears running: the socket thread ends at its next check.
    void stop();
    int32_t getCount();
    int32_t getTableSize();
    bool hasClient(int32_t id);
    // Every accepted connection gets the next serial number (never 0), so that a client that the
    // socket thread dropped and replaced at the same id between two reads is still noticed: the
    // game thread compares the serial it last saw at an id with this one. 0: no client there.
    uint32_t getSerial(int32_t id);
    // The front frame of that client's incoming queue (owned by the caller), or null. With a
    // serial, only when the connection at that id still carries it.
    Packet* takeIncoming(int32_t id, uint32_t serial = 0);
    // A frame's reads with the mutex taken once. False (nothing taken) when the server does not
    // run. Otherwise serials[id] := the serial at each id of the table (0: none; its size is the
    // table's) and, for every id below expected.size() whose serial is expected[id] (not 0),
    // fronts[id] := the front frame of its incoming queue, owned by the caller, or null.
    bool takeFronts(const std::vector<uint32_t>& expected, std::vector<uint32_t>& serials,
                    std::vector<Packet*>& fronts);
    // The client's last ping time, or -1 when there is no such client.
    int32_t getRtt(int32_t id);
    // False when there is no client at that id.
    bool getInfo(int32_t id, ClientInfo& out);
    // Passes the socket thread has completed.
    uint32_t getPasses() const { return passes; }

    // Tests: called without the lock right before a blocking write to the client at id and
    // right before a connection is freed; it may hold the socket thread there. Set before init.
    enum Step { BLOCKING_WRITE, FREEING };
    std::function<void(Step step, int32_t id)> onStep;

private:
    static int threadMain(void* server);
    // One pass of the socket thread: join, pings, reads, writes.
    void update();
    void updateJoin();
    void updatePing();
    void updateIn();
    void updateOut();
    void updateClientIn(Connection* connection);
    void updateClientOut(Connection* connection);
    void handlePing(Connection* connection, Packet* packet);
    void takeForWriting(Connection* connection);
    // Takes the packet: queued for the client at id (and serial, unless 0), or freed.
    void enqueue(int32_t id, Packet* packet, uint32_t serial = 0);
    // With the mutex held: true when the packet was queued for the connection (which then owns
    // it); false when there is none there or its queue is full (the caller frees it).
    bool enqueueLocked(int32_t id, Packet* packet, uint32_t serial);
    void dropClient(Connection* connection);
    void retire(Connection* connection);
    void freeConnection(Connection* connection);
    void freeRetired();
    int writeBatch(Connection* connection);
    int writeBlocking(Connection* connection);

    TCPsocket listen = nullptr;
    SDLNet_SocketSet set = nullptr;      // capacity maxClients + 1
    std::vector<Connection*> table;      // index = client id; null: free id
    int32_t count = 0;
    uint32_t lastSerial = 0;
    bool running = false;
    SDL_Thread* thread = nullptr;
    SDL_mutex* mutex = nullptr;
    std::vector<Connection*> retired;  // dropped, not yet freed
    std::vector<Connection*> live;     // the socket thread's copy of the table for one pass
    bool sendsBounded = false;  // accepted sockets inherit the listener's send timeout
    bool fallbackLogged = false;
    std::atomic<uint32_t> passes{0};
};

// The joining side: the game thread calls `poll` each frame while it connects and `update`
// each frame once it is connected. A helper thread makes the connection, so that an address
// that never answers holds up nothing; it ends with its attempt (its connect is interrupted
// by the real-time signal SIGRTMIN + 4, whose handler the first `init` installs for the
// process). Attempts at the same host and port connect one after another in the order they
// were started. Sends go out at once; what the peer cannot take yet waits in `unsent` and
// leaves first at the next call. When the socket's descriptor is not found, its writes would
// block: the helper thread then stays and writes for the connection. `close` joins every
// helper it gives up before it returns; a writer gets CLOSE_TIMEOUT ms a send for what is
// left, then it is cancelled.
class SocketClient {
public:
    static constexpr uint32_t PING_INTERVAL = 5000;
    // The server is given up when more pings than this are unanswered.
    static constexpr uint32_t MAX_MISSED = 5;
    // Receive steps one `update` takes at most.
    static constexpr int MAX_STEPS = 4096;
    // An attempt still not connected this many ms after it started has failed.
    static constexpr int32_t CONNECT_TIMEOUT = 4000;
    // When the connection closes, a writing thread's send that the server has not taken
    // within this many ms is given up (see below).
    static constexpr int32_t CLOSE_TIMEOUT = 200;

    enum Status { NOT_CONNECTED, CONNECTING, CONNECTED };

    SocketClient() = default;
    ~SocketClient();
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    // Closes what was open and starts connecting to host and port without waiting for it;
    // false when no attempt could be started.
    bool init(const char* host, uint16_t port);
    // While an attempt runs: CONNECTING, or, once it has ended, its result with its log line
    // (CONNECTED, or NOT_CONNECTED when it failed or timed out). Otherwise where it stands.
    Status poll();
    void close();
    void send(const Message& message);
    void send(int32_t type, int32_t length, const void* data);
    // Pings, then every complete frame that has arrived is queued.
    void update();

    bool isConnected() const { return socket != nullptr; }
    bool isConnecting() const { return attempt != nullptr; }
    // The front frame of the incoming queue (owned by the caller), or null.
    Packet* take();
    int32_t getRtt() const { return rtt; }
    uint32_t getMissed() const { return missed; }
    // Its descriptor was found and set non-blocking.
    bool isNonBlocking() const { return fd >= 0; }
    // Bytes read from the server since this object was made (for measurements).
    uint64_t getReceivedBytes() const { return receivedBytes; }
    // Helper threads of every client started and not yet joined (for tests).
    static int helperThreads();

    // One connection attempt and its helper thread.
    struct Attempt;

private:
    // The helper thread of one attempt.
    static int connectMain(void* attempt);
    static bool firstInLine(const Attempt* attempt);
    static void leaveLine(Attempt* attempt);
    // With the attempt's lock held: the game thread is done with it; its helper stops waiting.
    static void giveUp(const std::shared_ptr<Attempt>& attempt);
    // The game thread is done with the attempt; its helper is joined once it has ended.
    void retire(std::shared_ptr<Attempt> attempt);
    static void join(const std::shared_ptr<Attempt>& attempt);
    // Joins the retired helpers that have ended, or with all, every one.
    void reap(bool all);
    // Lets the writing thread send what is left and joins it.
    void stopWriter();
    void updatePing();
    bool updateRecv();
    void handlePing(Packet* packet);
    bool flush();

    TCPsocket socket = nullptr;
    SDLNet_SocketSet set = nullptr;
    int32_t rtt = 0;
    uint32_t lastPing = 0;
    uint32_t missed = 0;
    FrameReceiver receiver;
    std::deque<Packet*> incoming;
    size_t incomingCost = 0;
    int fd = -1;
    std::vector<uint8_t> unsent;  // what the server could not take yet; leaves first
    size_t unsentOffset = 0;
    std::vector<uint8_t> framing;  // the frame being sent

    std::shared_ptr<Attempt> attempt;  // shared with the helper thread while it connects
    std::shared_ptr<Attempt> writer;   // the helper thread that writes, when the descriptor is unknown
    std::vector<std::shared_ptr<Attempt>> retired;  // given up, not joined yet
    bool fallbackLogged = false;
    std::string host;
    uint16_t port = 0;
    uint32_t attemptStart = 0;
    uint64_t receivedBytes = 0;
};

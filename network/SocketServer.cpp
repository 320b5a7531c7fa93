#include <netinet/in.h>
#include <sys/uio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>

#include "core/Clock.h"
#include "core/Log.h"
#include "network/Socket.h"
#include "network/SocketFd.h"

// The server's record of one accepted client.
struct Connection {
    TCPsocket socket = nullptr;
    int32_t id = 0;          // index in the server's table
    uint32_t serial = 0;     // tells this connection from earlier ones at the same id
    int32_t rtt = 0;         // last ping time in ms
    uint32_t lastPing = 0;   // clock when the last PING was queued (the accept time at first)
    uint32_t missed = 0;     // PINGs queued since the last answer
    FrameReceiver receiver;  // header or body being received
    std::deque<Packet*> incoming;  // complete game frames for the game thread
    std::deque<Packet*> outgoing;  // frames for the socket thread to send
    size_t incomingCost = 0;       // heap bytes of each queue (Frame::queuedCost)
    size_t outgoingCost = 0;

    int fd = -1;               // non-blocking descriptor; -1: the socket blocks
    bool overflow = false;     // the outgoing queue passed its limit: drop at the next write
    bool dropped = false;      // out of the table; freed by the socket thread at its next pass

    // The socket thread's alone, set at the start of each pass under the lock.
    std::deque<Packet*> writing;  // frames taken from the queue to be written
    int32_t written = 0;          // bytes of the first of them already written
    std::vector<Packet*> arrived; // frames read in this pass, queued at its end
    size_t costLeft = 0;          // heap bytes the incoming queue may still take
    bool overflowSeen = false;
};

namespace {

class Lock {
public:
    explicit Lock(SDL_mutex* mutex) : mutex(mutex) {
        if (mutex) SDL_mutexP(mutex);
    }
    ~Lock() {
        if (mutex) SDL_mutexV(mutex);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    SDL_mutex* mutex;
};

void freeQueue(std::deque<Packet*>& queue) {
    for (Packet* packet : queue) delete packet;
    queue.clear();
}

// Reads of one client in one pass.
const int READS_PER_PASS = 4;

}  // namespace

SocketServer::~SocketServer() { close(); }

bool SocketServer::init(uint16_t port, int32_t maxClients) {
    IPaddress address;
    if (SDLNet_ResolveHost(&address, nullptr, port) != 0 || address.host == INADDR_NONE) {
        Log::fail("SocketServer.init: Nie udalo sie znalezc hosta lokalnego, lol");
        return false;
    }
    listen = SDLNet_TCP_Open(&address);
    if (!listen) {
        Log::fail("SocketServer.init: Nie udalo sie otworzyc socketa (port %d)", port);
        return false;
    }
    int listenFd = SocketFd::listenerOf(listen, port);
    sendsBounded = listenFd >= 0 && SocketFd::setSendTimeout(listenFd, SEND_TIMEOUT);
    if (!sendsBounded)
        Log::fail("SocketServer.init: Nie znaleziono deskryptora socketa serwera; klienci bez deskryptora beda "
                  "odrzucani");
    set = SDLNet_AllocSocketSet(maxClients + 1);
    if (!set) {
        Log::fail("SocketServer.init: Nie udalo sie stworzyc socket seta");
        return false;
    }
    if (SDLNet_TCP_AddSocket(set, listen) <= 0) {
        Log::fail("SocketServer.init: Nie udalo sie dodac serwera do socket seta");
        return false;
    }
    count = 0;
    running = true;
    mutex = SDL_CreateMutex();
    if (!mutex) {
        Log::fail("SocketServer.init: Nie udalo sie stworzyc mutexa");
        return false;
    }
    thread = SDL_CreateThread(threadMain, this);
    if (!thread) {
        Log::fail("SocketServer.init: Nie udalo sie wystartowac watku");
        return false;
    }
    Log::ok("SocketServer.init: Serwer wlaczony na porcie %d", port);
    return true;
}

void SocketServer::close() {
    if (mutex) {
        Lock lock(mutex);
        running = false;
    }
    if (thread) {
        SDL_WaitThread(thread, nullptr);
        thread = nullptr;
    }
    if (mutex) {
        SDL_DestroyMutex(mutex);
        mutex = nullptr;
    }
    // No other thread is left: everything is freed without the lock.
    live.clear();
    for (Connection* connection : table)
        if (connection) freeConnection(connection);
    table.clear();
    for (Connection* connection : retired) freeConnection(connection);
    retired.clear();
    if (listen) {
        SDLNet_TCP_Close(listen);
        listen = nullptr;
    }
    if (set) {
        SDLNet_FreeSocketSet(set);
        set = nullptr;
    }
    count = 0;
    running = false;
}

void SocketServer::send(int32_t id, const Message& message, uint32_t serial) {
    if (id < 0) return;
    enqueue(id, Packet::create(message.type, message.length(), message.data()), serial);
}

void SocketServer::send(int32_t id, const Packet& packet, uint32_t serial) {
    if (id < 0) return;
    enqueue(id, Packet::create(packet.type, packet.length, packet.data()), serial);
}

void SocketServer::send(int32_t id, int32_t type, int32_t length, const void* data) {
    if (id < 0) return;
    enqueue(id, Packet::create(type, length, data));
}

// The client's presence is checked in the same section that queues the frame.
void SocketServer::enqueue(int32_t id, Packet* packet, uint32_t serial) {
    bool queued;
    {
        Lock lock(mutex);
        queued = enqueueLocked(id, packet, serial);
    }
    if (!queued) delete packet;
}

bool SocketServer::enqueueLocked(int32_t id, Packet* packet, uint32_t serial) {
    Connection* connection = id >= 0 && static_cast<size_t>(id) < table.size() ? table[id] : nullptr;
    if (connection && serial != 0 && connection->serial != serial) connection = nullptr;
    if (!connection || connection->overflow) return false;
    size_t cost = Frame::queuedCost(packet->length);
    if (connection->outgoingCost + cost > Frame::QUEUE_LIMIT) {
        // The client does not read what it is sent: the socket thread drops it.
        connection->overflow = true;
        return false;
    }
    connection->outgoing.push_back(packet);
    connection->outgoingCost += cost;
    return true;
}

void SocketServer::sendPackets(std::vector<Outgoing>& frames) {
    if (frames.empty()) return;
    {
        Lock lock(mutex);
        for (Outgoing& frame : frames)
            if (enqueueLocked(frame.id, frame.packet, frame.serial)) frame.packet = nullptr;
    }
    for (Outgoing& frame : frames) delete frame.packet;
    frames.clear();
}

void SocketServer::disconnect(int32_t id, uint32_t serial) {
    if (id < 0) return;
    Lock lock(mutex);
    Connection* connection = static_cast<size_t>(id) < table.size() ? table[id] : nullptr;
    if (connection && (serial == 0 || connection->serial == serial)) retire(connection);
}

void SocketServer::dropClient(Connection* connection) {
    if (!connection) return;
    Lock lock(mutex);
    retire(connection);
}

// Takes the connection out of the table and the count. The socket thread may be reading or
// writing it right now: it closes the socket and frees the memory, queues included, at the
// start of its next pass, outside the lock. The mutex is held.
void SocketServer::retire(Connection* connection) {
    if (connection->dropped) return;
    connection->dropped = true;
    if (connection->id >= 0 && static_cast<size_t>(connection->id) < table.size() &&
        table[connection->id] == connection) {
        table[connection->id] = nullptr;
        count--;
    }
    retired.push_back(connection);
}

void SocketServer::freeConnection(Connection* connection) {
    if (onStep) onStep(FREEING, connection->id);
    if (connection->socket) {
        if (set) SDLNet_TCP_DelSocket(set, connection->socket);
        SDLNet_TCP_Close(connection->socket);
        connection->socket = nullptr;
    }
    freeQueue(connection->incoming);
    freeQueue(connection->outgoing);
    freeQueue(connection->writing);
    for (Packet* packet : connection->arrived) delete packet;
    connection->receiver.reset();
    delete connection;
}

void SocketServer::freeRetired() {
    std::vector<Connection*> done;
    {
        Lock lock(mutex);
        if (retired.empty()) return;
        done.swap(retired);
    }
    for (Connection* connection : done) freeConnection(connection);
}

bool SocketServer::isRunning() {
    Lock lock(mutex);
    return running;
}

void SocketServer::stop() {
    Lock lock(mutex);
    running = false;
}

int32_t SocketServer::getCount() {
    Lock lock(mutex);
    return count;
}

int32_t SocketServer::getTableSize() {
    Lock lock(mutex);
    return static_cast<int32_t>(table.size());
}

bool SocketServer::hasClient(int32_t id) {
    Lock lock(mutex);
    return id >= 0 && static_cast<size_t>(id) < table.size() && table[id] != nullptr;
}

uint32_t SocketServer::getSerial(int32_t id) {
    Lock lock(mutex);
    if (id < 0 || static_cast<size_t>(id) >= table.size() || !table[id]) return 0;
    return table[id]->serial;
}

Packet* SocketServer::takeIncoming(int32_t id, uint32_t serial) {
    Lock lock(mutex);
    if (id < 0 || static_cast<size_t>(id) >= table.size() || !table[id]) return nullptr;
    Connection* connection = table[id];
    if (serial != 0 && connection->serial != serial) return nullptr;
    if (connection->incoming.empty()) return nullptr;
    Packet* packet = connection->incoming.front();
    connection->incoming.pop_front();
    connection->incomingCost -= Frame::queuedCost(packet->length);
    return packet;
}

bool SocketServer::takeFronts(const std::vector<uint32_t>& expected, std::vector<uint32_t>& serials,
                              std::vector<Packet*>& fronts) {
    fronts.assign(expected.size(), nullptr);
    Lock lock(mutex);
    serials.assign(running ? table.size() : 0, 0);
    if (!running) return false;
    for (size_t id = 0; id < table.size(); ++id) {
        Connection* connection = table[id];
        if (!connection) continue;
        serials[id] = connection->serial;
        if (id >= expected.size() || expected[id] == 0 || expected[id] != connection->serial) continue;
        if (connection->incoming.empty()) continue;
        Packet* packet = connection->incoming.front();
        connection->incoming.pop_front();
        connection->incomingCost -= Frame::queuedCost(packet->length);
        fronts[id] = packet;
    }
    return true;
}

int32_t SocketServer::getRtt(int32_t id) {
    Lock lock(mutex);
    if (id < 0 || static_cast<size_t>(id) >= table.size() || !table[id]) return -1;
    return table[id]->rtt;
}

bool SocketServer::getInfo(int32_t id, ClientInfo& out) {
    Lock lock(mutex);
    if (id < 0 || static_cast<size_t>(id) >= table.size() || !table[id]) return false;
    const Connection& connection = *table[id];
    out.serial = connection.serial;
    out.rtt = connection.rtt;
    out.missed = connection.missed;
    out.incomingFrames = connection.incoming.size();
    out.incomingCost = connection.incomingCost;
    out.outgoingFrames = connection.outgoing.size();
    out.outgoingCost = connection.outgoingCost;
    out.nonBlocking = connection.fd >= 0;
    return true;
}

int SocketServer::threadMain(void* data) {
    SocketServer* server = static_cast<SocketServer*>(data);
    if (!server) return 1;
    for (;;) {
        {
            Lock lock(server->mutex);
            if (!server->running) return 0;
        }
        server->update();
    }
}

// One pass over the clients that were in the table when it began. Connections dropped during
// the pass are freed only at the start of the next one, so every record stays valid till then.
// The lock is taken twice a pass, whatever the number of clients: once to see the table and
// take the frames to write, once to queue the frames read.
void SocketServer::update() {
    freeRetired();
    {
        Lock lock(mutex);
        live.clear();
        for (Connection* connection : table) {
            if (!connection) continue;
            live.push_back(connection);
            connection->costLeft = Frame::QUEUE_LIMIT - std::min(connection->incomingCost, Frame::QUEUE_LIMIT);
            connection->overflowSeen = connection->overflow;
            takeForWriting(connection);
        }
    }
    int ready = SDLNet_CheckSockets(set, 0);
    if (ready > 0 && SDLNet_SocketReady(listen)) updateJoin();
    updatePing();
    if (ready > 0) updateIn();
    updateOut();
    passes++;
}

// Moves frames from the queue to the ones being written, at most one batch. The mutex is held.
void SocketServer::takeForWriting(Connection* connection) {
    if (connection->overflow) return;
    int32_t batch = 0;
    for (const Packet* packet : connection->writing) batch += packet->wireSize();
    while (!connection->outgoing.empty() && connection->writing.size() < static_cast<size_t>(WRITE_FRAMES) &&
           batch < WRITE_BYTES) {
        Packet* packet = connection->outgoing.front();
        connection->outgoing.pop_front();
        connection->outgoingCost -= Frame::queuedCost(packet->length);
        connection->writing.push_back(packet);
        batch += packet->wireSize();
    }
}

void SocketServer::updateJoin() {
    TCPsocket socket = SDLNet_TCP_Accept(listen);
    if (!socket) return;
    IPaddress* peer = SDLNet_TCP_GetPeerAddress(socket);
    if (SDLNet_TCP_AddSocket(set, socket) <= 0) {
        Log::fail("SocketServer.updateJoin: Nie udalo sie dodac klienta do socket seta");
        SDLNet_TCP_Close(socket);
        return;
    }
    int fd = SocketFd::of(socket);
    if (fd >= 0 && !SocketFd::setNonBlocking(fd)) fd = -1;
    if (fd < 0) {
        if (!sendsBounded) {
            // Its sends could block without end.
            Log::fail("SocketServer.updateJoin: Nie znaleziono deskryptora socketa; klient odrzucony");
            SDLNet_TCP_DelSocket(set, socket);
            SDLNet_TCP_Close(socket);
            return;
        }
        if (!fallbackLogged) {
            Log::fail("SocketServer.updateJoin: Nie znaleziono deskryptora socketa; wysylanie blokujace, limit %d ms",
                      SEND_TIMEOUT);
            fallbackLogged = true;
        }
    }
    Connection* connection = new Connection;
    connection->socket = socket;
    connection->lastPing = Clock::ms();
    connection->fd = fd;
    {
        Lock lock(mutex);
        size_t id = 0;
        while (id < table.size() && table[id]) id++;
        connection->id = static_cast<int32_t>(id);
        if (++lastSerial == 0) lastSerial = 1;
        connection->serial = lastSerial;
        if (id == table.size())
            table.push_back(connection);
        else
            table[id] = connection;
        count++;
    }
    uint8_t octets[4] = {};
    if (peer) memcpy(octets, &peer->host, 4);
    Log::info("SocketServer.updateJoin: Polaczono z %d.%d.%d.%d; Klient %u", octets[0], octets[1], octets[2],
              octets[3], static_cast<unsigned>(connection->id));
}

void SocketServer::updatePing() {
    uint32_t now = Clock::ms();
    for (Connection* connection : live) {
        if (connection->missed > MAX_MISSED) {
            bool dropped;
            {
                Lock lock(mutex);
                dropped = connection->dropped;
            }
            if (!dropped) {
                Log::fail("SocketServer.updatePing: Rozlaczono");
                dropClient(connection);
            }
            return;
        }
        if (connection->lastPing + PING_INTERVAL < now) {
            enqueue(connection->id, Packet::create(0, 4, &now), connection->serial);
            Lock lock(mutex);
            connection->lastPing = now;
            connection->missed++;
        }
    }
}

void SocketServer::updateIn() {
    bool arrived = false;
    for (Connection* connection : live) {
        if (!SDLNet_SocketReady(connection->socket)) continue;
        updateClientIn(connection);
        arrived = arrived || !connection->arrived.empty();
    }
    if (!arrived) return;
    {
        Lock lock(mutex);
        for (Connection* connection : live) {
            if (connection->dropped) continue;
            for (Packet* packet : connection->arrived) {
                connection->incoming.push_back(packet);
                connection->incomingCost += Frame::queuedCost(packet->length);
            }
            connection->arrived.clear();
        }
    }
    // Frames of clients dropped meanwhile.
    for (Connection* connection : live) {
        for (Packet* packet : connection->arrived) delete packet;
        connection->arrived.clear();
    }
}

void SocketServer::updateOut() {
    for (Connection* connection : live) updateClientOut(connection);
}

void SocketServer::updateClientIn(Connection* connection) {
    FrameReceiver& receiver = connection->receiver;
    for (int reads = 0; reads < READS_PER_PASS; ++reads) {
        // A client whose frames are not being taken is not read until its queue shrinks.
        int32_t room = receiver.roomSize(connection->costLeft);
        if (room <= 0) return;
        int got = SocketFd::readSome(connection->socket, receiver.room(), room);
        if (got < 0) {
            Log::fail("SocketServer.updateClientIn: Rozlaczono");
            dropClient(connection);
            return;
        }
        if (got == 0) return;
        FrameReceiver::Result result = receiver.advance(got, "SocketServer.updateClientIn");
        while (Packet* packet = receiver.take()) {
            if (packet->type <= 0) {
                handlePing(connection, packet);
                continue;
            }
            connection->arrived.push_back(packet);
            size_t cost = Frame::queuedCost(packet->length);
            connection->costLeft -= std::min(cost, connection->costLeft);
        }
        if (result == FrameReceiver::BAD_LENGTH) {
            Log::fail("SocketServer.updateClientIn: Zly pakiet (typ %d wielkosc %d)", receiver.headerType(),
                      receiver.headerLength());
            dropClient(connection);
            return;
        }
        // A blocking socket is read once per report; a read that did not fill the room took all there was.
        if (connection->fd < 0 || got < room) return;
    }
}

void SocketServer::handlePing(Connection* connection, Packet* packet) {
    if (packet->type == 0) {
        // The client's answer to a PING; one too short to carry a clock is ignored.
        if (packet->length >= 4) {
            uint32_t sent;
            memcpy(&sent, packet->data(), 4);
            Lock lock(mutex);
            connection->missed = 0;
            connection->rtt = static_cast<int32_t>(Clock::ms() - sent);
        }
        delete packet;
        return;
    }
    // A CLIENT_PING goes back to that connection only, as it came.
    enqueue(connection->id, packet, connection->serial);
}

void SocketServer::updateClientOut(Connection* connection) {
    if (connection->overflowSeen) {
        connection->overflowSeen = false;
        Log::fail("SocketServer.updateClientOut: Przepelniona kolejka (klient %d)", connection->id);
        dropClient(connection);
        return;
    }
    if (connection->writing.empty()) return;
    // The frames being written belong to this thread alone: the write needs no lock.
    int wrote = connection->fd >= 0 ? writeBatch(connection) : writeBlocking(connection);
    if (wrote < 0) {
        Log::info("SocketServer.updateClientOut: Rozlaczono");
        dropClient(connection);
        // Nothing more is written to it.
        freeQueue(connection->writing);
        return;
    }
    connection->written += wrote;
    while (!connection->writing.empty() && connection->written >= connection->writing.front()->wireSize()) {
        connection->written -= connection->writing.front()->wireSize();
        delete connection->writing.front();
        connection->writing.pop_front();
    }
}

// Every frame taken for writing, in one call; what the socket cannot take now waits.
int SocketServer::writeBatch(Connection* connection) {
    iovec parts[WRITE_FRAMES];
    int count = 0;
    int32_t skip = connection->written;
    for (const Packet* packet : connection->writing) {
        if (count == WRITE_FRAMES) break;
        parts[count].iov_base = const_cast<uint8_t*>(packet->wire()) + skip;
        parts[count].iov_len = static_cast<size_t>(packet->wireSize() - skip);
        skip = 0;
        count++;
    }
    return SocketFd::writeParts(connection->fd, parts, count);
}

// A socket whose descriptor was not found blocks on a full send buffer, but not longer than the
// send timeout it inherited from the listening socket: a piece that the peer does not take in
// that time is a failed send, as one that it took only slowly.
int SocketServer::writeBlocking(Connection* connection) {
    using Steady = std::chrono::steady_clock;
    const Packet* packet = connection->writing.front();
    const uint8_t* data = packet->wire() + connection->written;
    int size = packet->wireSize() - connection->written;
    int piece = size < BLOCKING_PIECE ? size : BLOCKING_PIECE;
    if (onStep) onStep(BLOCKING_WRITE, connection->id);
    Steady::time_point start = Steady::now();
    int wrote = SDLNet_TCP_Send(connection->socket, data, piece);
    if (wrote != piece || Steady::now() - start > std::chrono::milliseconds(SEND_TIMEOUT)) return -1;
    return wrote;
}

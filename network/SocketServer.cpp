#include <netinet/in.h>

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
    Packet* sending = nullptr; // front frame, partly written; the socket thread's alone
    int32_t sent = 0;          // bytes of `sending` already written
    bool overflow = false;     // the outgoing queue passed its limit: drop at the next write
    bool dropped = false;      // out of the table; whoever dropped it frees it outside the lock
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
    if (!hasClient(id)) return;
    enqueue(id, Packet::create(message.type, message.length(), message.data()), serial);
}

void SocketServer::send(int32_t id, const Packet& packet, uint32_t serial) {
    if (!hasClient(id)) return;
    enqueue(id, Packet::create(packet.type, packet.length, packet.data()), serial);
}

void SocketServer::send(int32_t id, int32_t type, int32_t length, const void* data) {
    if (!hasClient(id)) return;
    enqueue(id, Packet::create(type, length, data));
}

void SocketServer::enqueue(int32_t id, Packet* packet, uint32_t serial) {
    {
        Lock lock(mutex);
        Connection* connection = id >= 0 && static_cast<size_t>(id) < table.size() ? table[id] : nullptr;
        if (connection && serial != 0 && connection->serial != serial) connection = nullptr;
        if (connection && !connection->overflow) {
            size_t cost = Frame::queuedCost(packet->length);
            if (connection->outgoingCost + cost <= Frame::QUEUE_LIMIT) {
                connection->outgoing.push_back(packet);
                connection->outgoingCost += cost;
                return;
            }
            // The client does not read what it is sent: the socket thread drops it.
            connection->overflow = true;
        }
    }
    delete packet;
}

void SocketServer::disconnect(int32_t id, uint32_t serial) {
    if (id < 0) return;
    if (!thread) {
        Connection* connection = entry(static_cast<size_t>(id));
        if (connection && (serial == 0 || connection->serial == serial)) dropClient(connection);
        return;
    }
    // Looked up and retired in one section, so the socket thread cannot free it in between.
    Lock lock(mutex);
    Connection* connection = static_cast<size_t>(id) < table.size() ? table[id] : nullptr;
    if (connection && (serial == 0 || connection->serial == serial)) retire(connection);
}

void SocketServer::dropClient(Connection* connection) {
    if (!connection) return;
    if (!thread) {
        dropNow(connection);
        return;
    }
    Lock lock(mutex);
    bool listed = false;
    for (Connection* entry : table) listed = listed || entry == connection;
    if (listed) retire(connection);
}

// The socket thread may be reading or writing this connection right now: take it out of the
// table and the count here, and leave the socket and the memory, queues included, to that
// thread, which frees them outside the lock. The mutex is held.
void SocketServer::retire(Connection* connection) {
    if (connection->dropped) return;
    connection->dropped = true;
    table[connection->id] = nullptr;
    count--;
    retired.push_back(connection);
}

// Socket thread: out of the table under the lock, then freed without it, so that a full queue
// being freed holds up neither the game thread nor the other clients.
void SocketServer::dropNow(Connection* connection) {
    {
        Lock lock(mutex);
        // Already dropped by the game thread: the retired list frees it.
        if (connection->dropped) return;
        connection->dropped = true;
        if (connection->id >= 0 && static_cast<size_t>(connection->id) < table.size() &&
            table[connection->id] == connection) {
            table[connection->id] = nullptr;
            count--;
        }
    }
    freeConnection(connection);
}

void SocketServer::freeConnection(Connection* connection) {
    if (connection->socket) {
        if (set) SDLNet_TCP_DelSocket(set, connection->socket);
        SDLNet_TCP_Close(connection->socket);
        connection->socket = nullptr;
    }
    freeQueue(connection->incoming);
    freeQueue(connection->outgoing);
    delete connection->sending;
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

void SocketServer::update() {
    freeRetired();
    updateJoin();
    updatePing();
    updateIn();
    updateOut();
}

Connection* SocketServer::entry(size_t index) {
    Lock lock(mutex);
    return index < table.size() ? table[index] : nullptr;
}

void SocketServer::updateJoin() {
    if (SDLNet_CheckSockets(set, 0) <= 0 || !SDLNet_SocketReady(listen)) return;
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
    for (size_t i = 0; i < static_cast<size_t>(getTableSize()); ++i) {
        Connection* connection = entry(i);
        if (!connection || !connection->socket) continue;
        if (connection->missed > MAX_MISSED) {
            Log::fail("SocketServer.updatePing: Rozlaczono");
            dropNow(connection);
            return;
        }
        if (connection->lastPing + PING_INTERVAL < now) {
            if (hasClient(connection->id)) enqueue(connection->id, Packet::create(0, 4, &now));
            Lock lock(mutex);
            connection->lastPing = now;
            connection->missed++;
        }
    }
}

void SocketServer::updateIn() {
    if (SDLNet_CheckSockets(set, 0) <= 0) return;
    for (size_t i = 0; i < static_cast<size_t>(getTableSize()); ++i) {
        Connection* connection = entry(i);
        if (connection && connection->socket && SDLNet_SocketReady(connection->socket))
            updateClientIn(connection);
    }
}

void SocketServer::updateOut() {
    for (size_t i = 0; i < static_cast<size_t>(getTableSize()); ++i) {
        Connection* connection = entry(i);
        if (connection && connection->socket) updateClientOut(connection);
    }
}

void SocketServer::updateClientIn(Connection* connection) {
    {
        // A client whose frames are not being taken is not read until the queue shrinks.
        Lock lock(mutex);
        if (connection->incomingCost >= Frame::QUEUE_LIMIT) return;
    }
    FrameReceiver& receiver = connection->receiver;
    for (;;) {
        int got = SocketFd::readSome(connection->socket, receiver.room(), receiver.roomSize());
        if (got < 0) {
            Log::fail("SocketServer.updateClientIn: Rozlaczono");
            dropNow(connection);
            return;
        }
        switch (receiver.advance(got, "SocketServer.updateClientIn")) {
        case FrameReceiver::NEED_MORE:
            return;
        case FrameReceiver::BAD_LENGTH:
            Log::fail("SocketServer.updateClientIn: Zly pakiet (typ %d wielkosc %d)", receiver.headerType(),
                      receiver.headerLength());
            dropNow(connection);
            return;
        case FrameReceiver::HEADER_DONE:
            // A blocking socket would wait here for a body that may never come.
            if (connection->fd < 0) return;
            continue;
        case FrameReceiver::COMPLETE: {
            Packet* packet = receiver.take();
            if (packet->type <= 0) {
                handlePing(connection, packet);
                return;
            }
            {
                Lock lock(mutex);
                if (!connection->dropped) {
                    connection->incoming.push_back(packet);
                    connection->incomingCost += Frame::queuedCost(packet->length);
                    return;
                }
            }
            delete packet;
            return;
        }
        }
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
    } else {
        bool present;
        {
            Lock lock(mutex);
            present = connection->id >= 0 && static_cast<size_t>(connection->id) < table.size() &&
                      table[connection->id] == connection;
        }
        if (present) {
            enqueue(connection->id, packet, connection->serial);
            return;
        }
    }
    delete packet;
}

void SocketServer::updateClientOut(Connection* connection) {
    bool overflow = false;
    {
        Lock lock(mutex);
        if (connection->dropped) return;
        overflow = connection->overflow;
        if (!overflow && !connection->sending) {
            if (connection->outgoing.empty()) return;
            connection->sending = connection->outgoing.front();
            connection->outgoing.pop_front();
            connection->outgoingCost -= Frame::queuedCost(connection->sending->length);
            connection->sent = 0;
        }
    }
    if (overflow) {
        Log::fail("SocketServer.updateClientOut: Przepelniona kolejka (klient %d)", connection->id);
        dropNow(connection);
        return;
    }
    // The frame being written belongs to this thread alone: the write needs no lock.
    Packet* packet = connection->sending;
    const uint8_t* data = packet->wire() + connection->sent;
    int size = packet->wireSize() - connection->sent;
    int wrote = connection->fd >= 0 ? SocketFd::writeSome(connection->socket, connection->fd, data, size)
                                    : writeBlocking(connection, data, size);
    if (wrote < 0) {
        Log::info("SocketServer.updateClientOut: Rozlaczono");
        dropNow(connection);
        return;
    }
    connection->sent += wrote;
    if (connection->sent == packet->wireSize()) {
        delete packet;
        connection->sending = nullptr;
        connection->sent = 0;
    }
}

// A socket whose descriptor was not found blocks on a full send buffer, but not longer than the
// send timeout it inherited from the listening socket: a piece that the peer does not take in
// that time is a failed send, as one that it took only slowly.
int SocketServer::writeBlocking(Connection* connection, const uint8_t* data, int size) {
    using Steady = std::chrono::steady_clock;
    int piece = size < BLOCKING_PIECE ? size : BLOCKING_PIECE;
    Steady::time_point start = Steady::now();
    int wrote = SDLNet_TCP_Send(connection->socket, data, piece);
    if (wrote != piece || Steady::now() - start > std::chrono::milliseconds(SEND_TIMEOUT)) return -1;
    return wrote;
}

#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>

#include "core/Clock.h"
#include "core/Log.h"
#include "network/Socket.h"
#include "network/SocketFd.h"

// What the helper thread hands over. Once the game thread gives up on the attempt, the thread
// closes whatever it still opens. A socket without a known descriptor stays the thread's: it
// writes `out` for the game thread and closes the socket once that is done with it.
//
// The helper is an SDL thread, so that what SDL_net records of its failures goes to an error
// text of its own. It never outlives the attempt's time by more than a moment: while it waits
// in SDL_net's connect, an alarm of its own interrupts the wait at the attempt's deadline, and
// again every ALARM_REPEAT ms until the wait has ended; SDL_net then closes the socket it was
// connecting. Giving up early sounds the alarm at once. SDL_net's send goes on after a signal,
// so a writer is cancelled instead, and only while it is in a send: that is the one place
// where it accepts cancellation. The owner joins every helper it gave up before its close
// returns.
struct SocketClient::Attempt {
    enum Result { RUNNING, CONNECTED, NO_ADDRESS, NO_SOCKET };
    std::mutex mutex;
    std::condition_variable wake;
    Result result = RUNNING;
    bool abandoned = false;  // the game thread is done with the attempt or the connection
    TCPsocket socket = nullptr;
    int fd = -1;
    std::vector<uint8_t> out;  // bytes to write, in order
    bool failed = false;       // a write fell short: the connection is lost

    std::string host;
    bool anyHost = false;
    uint16_t port = 0;
    std::string destination;  // host and port: attempts there connect one at a time
    std::chrono::steady_clock::time_point deadline;
    bool alarmSet = false;  // the helper's alarm exists (the helper is connecting)
    timer_t alarm;
    bool ended = false;             // the helper has done everything; it only returns now
    std::condition_variable changed;  // the helper ended, or started or finished a send
    bool sending = false;             // the writer is in a send, since sendStart
    std::chrono::steady_clock::time_point sendStart;
    pthread_t self;                 // the helper's thread, for cancelling a writer
    SDL_Thread* thread = nullptr;   // the owner's, for joining the helper
};

namespace {

// SDL_net looks names up with gethostbyname, which two threads may not run at once.
std::mutex resolving;

// The signal of the helpers' alarms: it only interrupts what the helper waits in.
int alarmSignal() { return SIGRTMIN + 4; }
void ignoreAlarm(int) {}
const long ALARM_REPEAT = 10;  // ms

std::once_flag alarmHandled;

// A handler without SA_RESTART: the interrupted connect fails instead of going on.
void handleAlarms() {
    struct sigaction action = {};
    action.sa_handler = ignoreAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(alarmSignal(), &action, nullptr);
}

// What the helpers share. Made once and never freed.
struct Helpers {
    // Attempts in the order they were started. At one destination only the first one
    // connects, so that the peer accepts them, and numbers its connections, in that order.
    std::mutex lineMutex;
    std::condition_variable lineMoved;
    std::list<SocketClient::Attempt*> line;
};

Helpers& helpers() {
    static Helpers* shared = new Helpers;
    return *shared;
}

std::atomic<int> unjoined{0};

// The helper's own ending, with its lock held.
void end(SocketClient::Attempt* attempt) {
    attempt->ended = true;
    attempt->changed.notify_all();
}

}  // namespace

SocketClient::~SocketClient() { close(); }

bool SocketClient::init(const char* host, uint16_t port) {
    close();
    std::call_once(alarmHandled, handleAlarms);
    this->host = host ? host : "";
    this->port = port;
    attempt = std::make_shared<Attempt>();
    attempt->host = this->host;
    attempt->anyHost = host == nullptr;
    attempt->port = port;
    attempt->destination = this->host + ":" + std::to_string(port);
    attempt->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CONNECT_TIMEOUT);
    attemptStart = Clock::ms();
    {
        std::lock_guard<std::mutex> lock(helpers().lineMutex);
        helpers().line.push_back(attempt.get());
    }
    SDL_Thread* thread = SDL_CreateThread(connectMain, attempt.get());
    if (!thread) {
        leaveLine(attempt.get());
        attempt.reset();
        Log::fail("SocketClient.init: Nie udalo sie wystartowac watku");
        return false;
    }
    ++unjoined;
    std::lock_guard<std::mutex> lock(attempt->mutex);
    attempt->thread = thread;
    return true;
}

int SocketClient::helperThreads() { return unjoined; }

void SocketClient::leaveLine(Attempt* attempt) {
    {
        std::lock_guard<std::mutex> lock(helpers().lineMutex);
        helpers().line.remove(attempt);
    }
    helpers().lineMoved.notify_all();
}

bool SocketClient::firstInLine(const Attempt* attempt) {
    for (const Attempt* earlier : helpers().line) {
        if (earlier == attempt) return true;
        if (earlier->destination == attempt->destination) return false;
    }
    return true;
}

void SocketClient::giveUp(const std::shared_ptr<Attempt>& attempt) {
    // With the attempt's lock held: the helper's alarm sounds now and keeps sounding.
    attempt->abandoned = true;
    if (attempt->alarmSet) {
        itimerspec now = {};
        now.it_value.tv_nsec = 1;
        now.it_interval.tv_nsec = ALARM_REPEAT * 1000000;
        timer_settime(attempt->alarm, 0, &now, nullptr);
    }
    attempt->wake.notify_one();
}

void SocketClient::retire(std::shared_ptr<Attempt> attempt) {
    // A helper that waits for its turn sees that it was given up: it looks while it holds the
    // line's lock, so the lock is taken once before the call.
    { std::lock_guard<std::mutex> lock(helpers().lineMutex); }
    helpers().lineMoved.notify_all();
    retired.push_back(std::move(attempt));
}

void SocketClient::join(const std::shared_ptr<Attempt>& attempt) {
    SDL_WaitThread(attempt->thread, nullptr);
    --unjoined;
}

void SocketClient::reap(bool all) {
    for (auto it = retired.begin(); it != retired.end();) {
        if (!all) {
            std::lock_guard<std::mutex> lock((*it)->mutex);
            if (!(*it)->ended) {
                ++it;
                continue;
            }
        }
        // It has ended, or was given up and ends within moments.
        join(*it);
        it = retired.erase(it);
    }
}

void SocketClient::stopWriter() {
    std::unique_lock<std::mutex> lock(writer->mutex);
    giveUp(writer);
    // It sends what is left, unless one send waits longer than CLOSE_TIMEOUT for the server.
    while (!writer->ended) {
        if (!writer->sending) {
            writer->changed.wait(lock);
            continue;
        }
        auto cut = writer->sendStart + std::chrono::milliseconds(CLOSE_TIMEOUT);
        if (std::chrono::steady_clock::now() >= cut) {
            pthread_cancel(writer->self);
            break;
        }
        writer->changed.wait_until(lock, cut);
    }
    lock.unlock();
    join(writer);
    // A cancelled writer leaves its socket open.
    if (writer->socket) SDLNet_TCP_Close(writer->socket);
    writer->socket = nullptr;
}

int SocketClient::connectMain(void* data) {
    Attempt* attempt = static_cast<Attempt*>(data);
    // SDL's threads may be cancelled anywhere; this one only in a writer's send.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
    {
        std::lock_guard<std::mutex> lock(attempt->mutex);
        attempt->self = pthread_self();
    }
    // This thread may write after SDL_net, which ignores SIGPIPE while it runs, has been shut
    // down: a write to a peer that has gone must fail, not end the program.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    sigemptyset(&signals);
    sigaddset(&signals, alarmSignal());
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);

    IPaddress address;
    bool found;
    {
        std::lock_guard<std::mutex> lock(resolving);
        found = SDLNet_ResolveHost(&address, attempt->anyHost ? nullptr : attempt->host.c_str(), attempt->port) == 0 &&
                address.host != INADDR_NONE;
    }
    // SDL_net opens the any-address as a listening socket, which is no connection.
    bool connectable = found && address.host != INADDR_ANY;
    if (connectable) {
        std::unique_lock<std::mutex> lock(helpers().lineMutex);
        connectable = helpers().lineMoved.wait_until(lock, attempt->deadline, [&] {
            std::lock_guard<std::mutex> attemptLock(attempt->mutex);
            return attempt->abandoned || firstInLine(attempt);
        });
    }
    if (connectable) {
        std::lock_guard<std::mutex> lock(attempt->mutex);
        sigevent event = {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = alarmSignal();
        event._sigev_un._tid = gettid();
        connectable = !attempt->abandoned && timer_create(CLOCK_MONOTONIC, &event, &attempt->alarm) == 0;
        if (connectable) {
            attempt->alarmSet = true;
            auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(attempt->deadline -
                                                                            std::chrono::steady_clock::now());
            long long wait = std::max<long long>(left.count(), 1);
            itimerspec when = {};
            when.it_value.tv_sec = static_cast<time_t>(wait / 1000000000);
            when.it_value.tv_nsec = static_cast<long>(wait % 1000000000);
            when.it_interval.tv_nsec = ALARM_REPEAT * 1000000;
            timer_settime(attempt->alarm, 0, &when, nullptr);
        }
    }
    TCPsocket socket = connectable ? SDLNet_TCP_Open(&address) : nullptr;
    {
        std::lock_guard<std::mutex> lock(attempt->mutex);
        if (attempt->alarmSet) timer_delete(attempt->alarm);
        attempt->alarmSet = false;
    }
    leaveLine(attempt);
    int fd = SocketFd::of(socket);
    if (fd >= 0 && !SocketFd::setNonBlocking(fd)) fd = -1;

    std::unique_lock<std::mutex> lock(attempt->mutex);
    if (attempt->abandoned) {
        if (socket) SDLNet_TCP_Close(socket);
        end(attempt);
        return 0;
    }
    attempt->socket = socket;
    attempt->fd = fd;
    attempt->result = !found ? Attempt::NO_ADDRESS : socket ? Attempt::CONNECTED : Attempt::NO_SOCKET;
    if (!socket || fd >= 0) {
        end(attempt);
        return 0;
    }

    // Blocking writes: a server that stops reading holds this thread, never the game thread.
    for (;;) {
        attempt->wake.wait(lock, [&] { return !attempt->out.empty() || attempt->abandoned; });
        if (attempt->out.empty()) break;
        std::vector<uint8_t> bytes;
        bytes.swap(attempt->out);
        attempt->sending = true;
        attempt->sendStart = std::chrono::steady_clock::now();
        attempt->changed.notify_all();
        lock.unlock();
        int size = static_cast<int>(bytes.size());
        pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
        bool sent = SDLNet_TCP_Send(socket, bytes.data(), size) == size;
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
        lock.lock();
        attempt->sending = false;
        attempt->changed.notify_all();
        if (!sent) {
            attempt->failed = true;
            attempt->out.clear();
            attempt->wake.wait(lock, [&] { return attempt->abandoned; });
            break;
        }
    }
    SDLNet_TCP_Close(socket);
    attempt->socket = nullptr;
    end(attempt);
    return 0;
}

SocketClient::Status SocketClient::poll() {
    reap(false);
    if (!attempt) return socket ? CONNECTED : NOT_CONNECTED;
    Attempt::Result result;
    TCPsocket opened;
    int openedFd;
    {
        std::lock_guard<std::mutex> lock(attempt->mutex);
        result = attempt->result;
        if (result == Attempt::RUNNING) {
            if (static_cast<int32_t>(Clock::ms() - attemptStart) < CONNECT_TIMEOUT) return CONNECTING;
            giveUp(attempt);
        }
        opened = attempt->socket;
        openedFd = attempt->fd;
    }
    if (result == Attempt::CONNECTED && openedFd < 0)
        writer = attempt;
    else
        retire(attempt);
    attempt.reset();
    if (result == Attempt::NO_ADDRESS) {
        Log::fail("SocketClient.init: Nie udalo sie znalezc adresu \"%s\"", host.c_str());
        return NOT_CONNECTED;
    }
    if (result != Attempt::CONNECTED) {
        Log::fail("SocketClient.init: Nie udalo sie otworzyc socketa (adres \"%s\" port %d)", host.c_str(), port);
        return NOT_CONNECTED;
    }
    socket = opened;
    fd = openedFd;
    set = SDLNet_AllocSocketSet(1);
    if (!set) {
        Log::fail("SocketClient.init: Nie udalo sie stworzyc socket seta");
        close();
        return NOT_CONNECTED;
    }
    if (SDLNet_TCP_AddSocket(set, socket) <= 0) {
        Log::fail("SocketClient.init: Nie udalo sie dodac socketa do socket seta");
        close();
        return NOT_CONNECTED;
    }
    if (writer && !fallbackLogged) {
        Log::fail("SocketClient.init: Nie znaleziono deskryptora socketa; wysylanie w osobnym watku");
        fallbackLogged = true;
    }
    rtt = 0;
    lastPing = Clock::ms();
    missed = 0;
    receiver.reset();
    Log::ok("SocketClient.init: Polaczono z %s na porcie %d", host.c_str(), port);
    return CONNECTED;
}

void SocketClient::close() {
    if (attempt) {
        {
            std::lock_guard<std::mutex> lock(attempt->mutex);
            giveUp(attempt);
            // A socket without a descriptor is closed by its writing thread.
            if (attempt->socket && attempt->fd >= 0) {
                SDLNet_TCP_Close(attempt->socket);
                attempt->socket = nullptr;
            }
        }
        retire(std::move(attempt));
    }
    attempt.reset();
    if (writer) {
        // The writing thread sends what is left, then closes the socket.
        stopWriter();
        socket = nullptr;
    }
    writer.reset();
    // Every helper given up has ended or ends within moments.
    reap(true);
    if (socket) {
        // One last try for what the peer could not take yet; the rest is dropped.
        if (unsentOffset < unsent.size())
            SocketFd::writeSome(socket, fd, unsent.data() + unsentOffset,
                                static_cast<int>(unsent.size() - unsentOffset));
        SDLNet_TCP_Close(socket);
        socket = nullptr;
    }
    if (set) {
        SDLNet_FreeSocketSet(set);
        set = nullptr;
    }
    for (Packet* packet : incoming) delete packet;
    incoming.clear();
    incomingCost = 0;
    receiver.reset();
    unsent.clear();
    unsentOffset = 0;
    fd = -1;
}

bool SocketClient::flush() {
    if (writer) {
        bool failed;
        {
            std::lock_guard<std::mutex> lock(writer->mutex);
            failed = writer->failed;
        }
        if (failed) {
            Log::fail("SocketClient.send: Rozlaczono");
            close();
        }
        return !failed;
    }
    if (unsentOffset >= unsent.size()) {
        unsent.clear();
        unsentOffset = 0;
        return true;
    }
    int wrote = SocketFd::writeSome(socket, fd, unsent.data() + unsentOffset,
                                    static_cast<int>(unsent.size() - unsentOffset));
    if (wrote < 0) {
        Log::fail("SocketClient.send: Rozlaczono");
        close();
        return false;
    }
    unsentOffset += static_cast<size_t>(wrote);
    if (unsentOffset == unsent.size()) {
        unsent.clear();
        unsentOffset = 0;
    }
    return true;
}

void SocketClient::send(const Message& message) { send(message.type, message.length(), message.data()); }

void SocketClient::send(int32_t type, int32_t length, const void* data) {
    if (!socket) return;
    if (!data || length < 0) {
        data = nullptr;
        length = 0;
    }
    if (!flush()) return;
    // The whole frame in one piece, so that it takes one write.
    framing.resize(static_cast<size_t>(Frame::HEADER + length));
    memcpy(framing.data(), &type, 4);
    memcpy(framing.data() + 4, &length, 4);
    if (length > 0) memcpy(framing.data() + Frame::HEADER, data, static_cast<size_t>(length));
    const uint8_t* bytes = framing.data();
    size_t size = framing.size();

    if (writer) {
        bool full;
        {
            std::lock_guard<std::mutex> lock(writer->mutex);
            full = writer->out.size() + size > Frame::QUEUE_LIMIT;
            if (!full) {
                writer->out.insert(writer->out.end(), bytes, bytes + size);
                writer->wake.notify_one();
            }
        }
        if (full) {
            Log::fail("SocketClient.send: Przepelniona kolejka");
            close();
        }
        return;
    }
    if (unsent.empty()) {
        int wrote = SocketFd::writeSome(socket, fd, bytes, static_cast<int>(size));
        if (wrote < 0) {
            Log::fail("SocketClient.send: Rozlaczono");
            close();
            return;
        }
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
    }
    if (size == 0) return;
    if (unsent.size() - unsentOffset + size > Frame::QUEUE_LIMIT) {
        // The server does not read what it is sent.
        Log::fail("SocketClient.send: Przepelniona kolejka");
        close();
        return;
    }
    if (unsentOffset > 0 && unsentOffset * 2 >= unsent.size()) {
        unsent.erase(unsent.begin(), unsent.begin() + static_cast<std::ptrdiff_t>(unsentOffset));
        unsentOffset = 0;
    }
    unsent.insert(unsent.end(), bytes, bytes + size);
}

void SocketClient::updatePing() {
    uint32_t now = Clock::ms();
    if (missed > MAX_MISSED) {
        Log::fail("SocketClient.updatePing: Rozlaczono");
        close();
        return;
    }
    if (now > lastPing + PING_INTERVAL) {
        send(-1, 4, &now);
        lastPing = now;
        missed++;
    }
}

bool SocketClient::updateRecv() {
    if (!socket) return false;
    // A blocking socket is read only when the system reports data; a non-blocking one just reads.
    if (fd < 0 && SDLNet_CheckSockets(set, 0) <= 0) return false;
    // Frames that are not being taken are not read until the queue shrinks.
    size_t costLeft = Frame::QUEUE_LIMIT - std::min(incomingCost, Frame::QUEUE_LIMIT);
    int32_t room = receiver.roomSize(costLeft);
    if (room <= 0) return false;
    int got = SocketFd::readSome(socket, receiver.room(), room);
    if (got < 0) {
        Log::fail("SocketClient.updateRecv: Rozlaczono");
        close();
        return false;
    }
    if (got == 0) return false;
    receivedBytes += static_cast<uint64_t>(got);
    FrameReceiver::Result result = receiver.advance(got, "SocketClient.updateRecv");
    // Answering a ping may lose the connection, which frees what is left.
    while (socket) {
        Packet* packet = receiver.take();
        if (!packet) break;
        if (packet->type > 0) {
            incoming.push_back(packet);
            incomingCost += Frame::queuedCost(packet->length);
        } else {
            handlePing(packet);
        }
    }
    if (!socket) return false;
    if (result == FrameReceiver::BAD_LENGTH) {
        Log::fail("SocketClient.updateRecv: Zly pakiet (typ %d wielkosc %d)", receiver.headerType(),
                  receiver.headerLength());
        close();
        return false;
    }
    // A blocking socket is asked again; a read that did not fill the room took all there was.
    return fd < 0 || got == room;
}

void SocketClient::update() {
    reap(false);
    if (!socket) return;
    if (!flush()) return;
    updatePing();
    // A peer that never stops sending cannot hold the game thread here.
    for (int step = 0; step < MAX_STEPS && socket && updateRecv(); ++step) {
    }
}

void SocketClient::handlePing(Packet* packet) {
    if (packet->type == 0) {
        send(0, packet->length, packet->data());
    } else if (packet->length >= 4) {
        // Our own ping come back; one too short to carry a clock is ignored.
        uint32_t sent;
        memcpy(&sent, packet->data(), 4);
        missed = 0;
        rtt = static_cast<int32_t>(Clock::ms() - sent);
    }
    delete packet;
}

Packet* SocketClient::take() {
    if (incoming.empty()) return nullptr;
    Packet* packet = incoming.front();
    incoming.pop_front();
    incomingCost -= Frame::queuedCost(packet->length);
    return packet;
}

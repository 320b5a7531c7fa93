// Echoed frames per second through the game's socket layer (SocketClients, a SocketServer and
// a game thread that sends every frame back) next to plain POSIX TCP echo (one thread that
// polls the connections without sleeping and writes back what it reads) as the floor: the same number of
// clients, the same frames, the same client loop, on 127.0.0.1, in one run. Also the round
// trip of one frame from one client through each.
#include <SDL/SDL.h>
#include <SDL/SDL_net.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/Log.h"
#include "network/Socket.h"

namespace {

using Steady = std::chrono::steady_clock;
const int CLIENTS = 10;
const int WINDOW = 16;  // frames each client keeps in flight
const int32_t PAYLOADS[] = {0, 56, 1024, 4096};  // a bare message, a fighter's state, larger ones
const auto RUN_TIME = std::chrono::milliseconds(1500);
const int ROUND_TRIPS = 2000;

double micros(Steady::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// `first` keeps the two servers of one run apart.
uint16_t pickPort(unsigned first, const std::function<bool(uint16_t)>& open) {
    for (unsigned attempt = first; attempt < first + 64; ++attempt) {
        uint16_t port = static_cast<uint16_t>(20000 + (static_cast<unsigned>(getpid()) * 37u + attempt * 101u) % 12000);
        if (open(port)) return port;
    }
    return 0;
}

std::vector<uint8_t> frameOf(int32_t payload) {
    std::vector<uint8_t> frame(static_cast<size_t>(8 + payload), 0x5a);
    int32_t type = 20;
    memcpy(frame.data(), &type, 4);
    memcpy(frame.data() + 4, &payload, 4);
    return frame;
}

// What both sides measure with: one client's connection as the client loop drives it.
struct Link {
    virtual ~Link() = default;
    virtual void send(const std::vector<uint8_t>& frame) = 0;
    // Frames that have come back since the last call.
    virtual int receive() = 0;
};

// Fills every client's window, collects what came back, and counts it for the run time.
double framesPerSecond(std::vector<std::unique_ptr<Link>>& links, const std::vector<uint8_t>& frame) {
    std::vector<int> inFlight(links.size(), 0);
    long frames = 0;
    Steady::time_point start = Steady::now();
    Steady::time_point end = start + RUN_TIME;
    while (Steady::now() < end) {
        for (size_t i = 0; i < links.size(); ++i) {
            for (; inFlight[i] < WINDOW; ++inFlight[i]) links[i]->send(frame);
            int back = links[i]->receive();
            inFlight[i] -= back;
            frames += back;
        }
    }
    double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    // Drain what is still in flight so that the next run starts empty.
    Steady::time_point drainEnd = Steady::now() + std::chrono::seconds(2);
    for (size_t i = 0; i < links.size(); ++i)
        while (inFlight[i] > 0 && Steady::now() < drainEnd) inFlight[i] -= links[i]->receive();
    return frames / seconds;
}

double medianRoundTrip(Link& link, const std::vector<uint8_t>& frame) {
    std::vector<double> times;
    for (int i = 0; i < ROUND_TRIPS; ++i) {
        Steady::time_point start = Steady::now();
        link.send(frame);
        while (link.receive() == 0) {
        }
        times.push_back(micros(Steady::now() - start));
    }
    return median(times);
}

// The floor: plain POSIX sockets.
struct PosixLink : Link {
    int fd = -1;
    size_t frameSize = 0;
    size_t pending = 0;  // bytes of a frame that came back in part
    std::vector<uint8_t> in = std::vector<uint8_t>(256 * 1024);

    ~PosixLink() override {
        if (fd >= 0) close(fd);
    }
    void send(const std::vector<uint8_t>& frame) override {
        frameSize = frame.size();
        for (size_t at = 0; at < frame.size();) {
            ssize_t n = ::send(fd, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += static_cast<size_t>(n);
        }
    }
    int receive() override {
        ssize_t n = recv(fd, in.data(), in.size(), MSG_DONTWAIT);
        if (n <= 0) return 0;
        pending += static_cast<size_t>(n);
        int frames = static_cast<int>(pending / frameSize);
        pending %= frameSize;
        return frames;
    }
};

class PosixEcho {
public:
    bool start() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        port = pickPort(0, [&](uint16_t p) {
            sockaddr_in address = loopback(p);
            return bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        });
        return port != 0 && listen(listener, CLIENTS) == 0;
    }
    std::unique_ptr<Link> connectOne() {
        std::unique_ptr<PosixLink> link(new PosixLink);
        link->fd = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(link->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        sockaddr_in address = loopback(port);
        if (connect(link->fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return nullptr;
        int served = accept(listener, nullptr, nullptr);
        setsockopt(served, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        fds.push_back(served);
        return link;
    }
    // The echo thread: whatever a connection sends comes straight back. Like the socket layer's
    // thread it never sleeps, so that neither side pays for waking up.
    void run() {
        echo = std::thread([this] {
            std::vector<pollfd> polled;
            for (int fd : fds) polled.push_back({fd, POLLIN, 0});
            std::vector<uint8_t> buffer(256 * 1024);
            while (running) {
                if (poll(polled.data(), polled.size(), 0) <= 0) continue;
                for (pollfd& p : polled) {
                    if (!(p.revents & POLLIN)) continue;
                    ssize_t n = recv(p.fd, buffer.data(), buffer.size(), 0);
                    for (ssize_t at = 0; at < n;) {
                        ssize_t w = ::send(p.fd, buffer.data() + at, static_cast<size_t>(n - at), MSG_NOSIGNAL);
                        if (w <= 0) break;
                        at += w;
                    }
                }
            }
        });
    }
    ~PosixEcho() {
        running = false;
        if (echo.joinable()) echo.join();
        for (int fd : fds) close(fd);
        if (listener >= 0) close(listener);
    }

private:
    static sockaddr_in loopback(uint16_t p) {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(p);
        return address;
    }
    int listener = -1;
    uint16_t port = 0;
    std::vector<int> fds;
    std::atomic<bool> running{true};
    std::thread echo;
};

// The game's socket layer.
struct LayerLink : Link {
    SocketClient client;
    void send(const std::vector<uint8_t>& frame) override {
        int32_t length = static_cast<int32_t>(frame.size()) - 8;
        client.send(20, length, frame.data() + 8);
    }
    int receive() override {
        client.update();
        int frames = 0;
        while (Packet* p = client.take()) {
            delete p;
            frames++;
        }
        return frames;
    }
};

class LayerEcho {
public:
    bool start() {
        port = pickPort(64, [&](uint16_t p) {
            if (server.init(p, CLIENTS)) return true;
            server.close();
            return false;
        });
        return port != 0;
    }
    std::unique_ptr<Link> connectOne() {
        std::unique_ptr<LayerLink> link(new LayerLink);
        if (!link->client.init("127.0.0.1", port)) return nullptr;
        SocketClient::Status status;
        while ((status = link->client.poll()) == SocketClient::CONNECTING) SDL_Delay(1);
        if (status != SocketClient::CONNECTED) return nullptr;
        return link;
    }
    // The host's game thread: every frame that has come in goes back to its sender.
    void run() {
        host = std::thread([this] {
            while (running) {
                int32_t size = server.getTableSize();
                for (int32_t id = 0; id < size; ++id)
                    while (Packet* taken = server.takeIncoming(id)) {
                        std::unique_ptr<Packet> p(taken);
                        server.send(id, *p);
                    }
            }
        });
    }
    ~LayerEcho() {
        running = false;
        if (host.joinable()) host.join();
        server.close();
    }

private:
    SocketServer server;
    uint16_t port = 0;
    std::atomic<bool> running{true};
    std::thread host;
};

// Connects the clients to a freshly started echo, runs `measure` on them, then stops it all,
// so that no thread of one setup runs while the other is measured.
template <class Echo>
double withEcho(const std::function<double(std::vector<std::unique_ptr<Link>>&)>& measure) {
    Echo echo;
    if (!echo.start()) {
        fprintf(stderr, "net_echo: no port to listen on\n");
        return 0;
    }
    std::vector<std::unique_ptr<Link>> links;
    for (int i = 0; i < CLIENTS; ++i) {
        std::unique_ptr<Link> link = echo.connectOne();
        if (!link) {
            fprintf(stderr, "net_echo: a client could not connect\n");
            return 0;
        }
        links.push_back(std::move(link));
    }
    echo.run();
    double result = measure(links);
    int level = Log::getLevel();
    Log::setLevel(0);  // the clients leave with frames unread: the server sees resets
    links.clear();
    Log::setLevel(level);
    return result;
}

}  // namespace

int main() {
    SDL_Init(0);
    SDLNet_Init();
    Log::createMutex();
    Log::setLevel(LOG_FAIL);

    std::vector<uint8_t> state = frameOf(56);
    auto roundTrip = [&](std::vector<std::unique_ptr<Link>>& links) { return medianRoundTrip(*links[0], state); };
    double posixRtt = withEcho<PosixEcho>(roundTrip);
    double layerRtt = withEcho<LayerEcho>(roundTrip);
    printf("net_echo: round trip of a 56-byte frame, median: POSIX echo (floor) %.1f us, socket layer %.1f us, "
           "ratio %.2fx\n",
           posixRtt, layerRtt, layerRtt / posixRtt);

    for (int32_t payload : PAYLOADS) {
        std::vector<uint8_t> frame = frameOf(payload);
        auto throughput = [&](std::vector<std::unique_ptr<Link>>& links) { return framesPerSecond(links, frame); };
        double floor = withEcho<PosixEcho>(throughput);
        double measured = withEcho<LayerEcho>(throughput);
        printf("net_echo: %d clients, window %d, %4d-byte payload: POSIX echo (floor) %.0f frames/s, socket layer "
               "%.0f frames/s, ratio %.2fx of the floor\n",
               CLIENTS, WINDOW, payload, floor, measured, measured / floor);
    }
    SDLNet_Quit();
    SDL_Quit();
    return 0;
}

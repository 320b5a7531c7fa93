// Round-trip time and frames per second from SocketClients through a SocketServer that echoes
// every frame, on 127.0.0.1, next to a plain SDL_net echo of the same frames as the floor.
#include <SDL/SDL.h>
#include <SDL/SDL_net.h>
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

using Clock = std::chrono::steady_clock;
const int PAYLOAD = 56;  // a fighter's state message
const int CLIENTS = 10;
const int WINDOW = 16;   // frames each client keeps in flight
const int ROUND_TRIPS = 2000;
const auto THROUGHPUT_TIME = std::chrono::seconds(2);

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

uint16_t pickPort(const std::function<bool(uint16_t)>& open) {
    for (unsigned attempt = 0; attempt < 64; ++attempt) {
        uint16_t port = static_cast<uint16_t>(20000 + (static_cast<unsigned>(getpid()) * 37u + attempt * 101u) % 12000);
        if (open(port)) return port;
    }
    return 0;
}

bool recvAll(TCPsocket s, uint8_t* data, int size) {
    for (int got = 0; got < size;) {
        int r = SDLNet_TCP_Recv(s, data + got, size - got);
        if (r <= 0) return false;
        got += r;
    }
    return true;
}

// The floor: a thread that echoes whole frames over plain blocking SDL_net sockets.
void rawFloor() {
    TCPsocket listen = nullptr;
    uint16_t port = pickPort([&](uint16_t p) {
        IPaddress address;
        SDLNet_ResolveHost(&address, nullptr, p);
        return (listen = SDLNet_TCP_Open(&address)) != nullptr;
    });
    IPaddress address;
    SDLNet_ResolveHost(&address, "127.0.0.1", port);
    TCPsocket client = SDLNet_TCP_Open(&address);
    TCPsocket served = nullptr;
    while (!(served = SDLNet_TCP_Accept(listen))) SDL_Delay(1);
    std::thread echo([served] {
        uint8_t frame[8 + PAYLOAD];
        while (recvAll(served, frame, sizeof(frame)))
            if (SDLNet_TCP_Send(served, frame, sizeof(frame)) != static_cast<int>(sizeof(frame))) break;
    });

    uint8_t frame[8 + PAYLOAD] = {20, 0, 0, 0, PAYLOAD, 0, 0, 0};
    std::vector<double> rtts;
    for (int i = 0; i < ROUND_TRIPS; ++i) {
        auto start = Clock::now();
        SDLNet_TCP_Send(client, frame, sizeof(frame));
        recvAll(client, frame, sizeof(frame));
        rtts.push_back(micros(Clock::now() - start));
    }
    printf("net_echo: round trip, plain SDL_net echo thread (floor): median %.1f us\n", median(rtts));

    long frames = 0;
    auto end = Clock::now() + THROUGHPUT_TIME;
    auto start = Clock::now();
    for (int i = 0; i < WINDOW; ++i) SDLNet_TCP_Send(client, frame, sizeof(frame));
    while (Clock::now() < end) {
        recvAll(client, frame, sizeof(frame));
        frames++;
        SDLNet_TCP_Send(client, frame, sizeof(frame));
    }
    for (int i = 0; i < WINDOW; ++i) recvAll(client, frame, sizeof(frame));
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    printf("net_echo: frames/s, plain SDL_net echo, 1 connection, window %d (floor): %.0f echoed frames/s\n", WINDOW,
           frames / seconds);

    SDLNet_TCP_Close(client);
    echo.join();
    SDLNet_TCP_Close(served);
    SDLNet_TCP_Close(listen);
}

void socketLayer() {
    SocketServer server;
    uint16_t port = pickPort([&](uint16_t p) {
        if (server.init(p, CLIENTS)) return true;
        server.close();
        return false;
    });
    // The host's game thread: echo every frame to its sender.
    std::atomic<bool> echoing{true};
    std::thread host([&] {
        while (echoing) {
            int32_t size = server.getTableSize();
            for (int32_t id = 0; id < size; ++id) {
                std::unique_ptr<Packet> p(server.takeIncoming(id));
                if (p) server.send(id, p->type, p->length, p->data());
            }
        }
    });

    std::vector<std::unique_ptr<SocketClient>> clients;
    for (int i = 0; i < CLIENTS; ++i) {
        clients.emplace_back(new SocketClient);
        if (!clients.back()->init("127.0.0.1", port)) return;
        SocketClient::Status status;
        while ((status = clients.back()->poll()) == SocketClient::CONNECTING) SDL_Delay(1);
        if (status != SocketClient::CONNECTED) return;
    }
    while (server.getCount() < CLIENTS) SDL_Delay(1);

    uint8_t payload[PAYLOAD] = {};
    std::vector<double> rtts;
    SocketClient& first = *clients[0];
    for (int i = 0; i < ROUND_TRIPS; ++i) {
        auto start = Clock::now();
        first.send(20, PAYLOAD, payload);
        std::unique_ptr<Packet> back;
        while (!back) {
            first.update();
            back.reset(first.take());
        }
        rtts.push_back(micros(Clock::now() - start));
    }
    printf("net_echo: round trip, SocketClient -> SocketServer echo: median %.1f us\n", median(rtts));

    std::vector<int> inFlight(CLIENTS, 0);
    long frames = 0;
    auto start = Clock::now();
    auto end = start + THROUGHPUT_TIME;
    while (Clock::now() < end) {
        for (int i = 0; i < CLIENTS; ++i) {
            SocketClient& c = *clients[i];
            while (inFlight[i] < WINDOW) {
                c.send(20, PAYLOAD, payload);
                inFlight[i]++;
            }
            c.update();
            while (Packet* p = c.take()) {
                delete p;
                inFlight[i]--;
                frames++;
            }
        }
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    printf("net_echo: frames/s, %d SocketClients through SocketServer echo, window %d: %.0f echoed frames/s\n", CLIENTS,
           WINDOW, frames / seconds);

    Log::setLevel(0);  // the clients leave with frames unread: the server sees resets
    for (auto& c : clients) c->close();
    echoing = false;
    host.join();
    server.close();
}

}  // namespace

int main() {
    SDL_Init(0);
    SDLNet_Init();
    Log::createMutex();
    Log::setLevel(LOG_FAIL);
    rawFloor();
    socketLayer();
    SDLNet_Quit();
    SDL_Quit();
    return 0;
}

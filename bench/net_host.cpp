// The host's game thread: the game server running a deathmatch in "osmiornica" with 2 local
// players (dummy controllers, held still) and 8 bots, every one a game client over 127.0.0.1,
// headless, for 60 simulated seconds at 60 frames per second. Printed: the time of the server's
// tick per frame (readPackets, the game update, state syncs, relays, sounds), and against it
// the floor: serialising the same states alone, that is, for every state message the tick sent
// in each frame, the object's serialize and a plain copy of the message into a byte buffer,
// once per player it went to. Also the bytes each client received per simulated second.
#include <SDL/SDL.h>
#include <SDL/SDL_net.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "GameWindow.h"
#include "core/Controller.h"
#include "core/Log.h"
#include "gameplay/Arena.h"
#include "gameplay/Character.h"
#include "gameplay/Deathmatch.h"
#include "network/Client.h"
#include "network/Server.h"

namespace {

const int PLAYERS = 2;
const int BOTS = 8;
const int FPS = 60;
const int SECONDS = 60;
const int FLOOR_REPEATS = 20;

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The states one frame's tick sent: the players synced, and how many were ready to get them.
struct FrameSyncs {
    std::vector<int32_t> synced;
    int32_t recipients = 0;
};

// The plainest way to the same bytes: serialize, then copy header and block per recipient.
size_t serialiseFrame(Network::Server& server, const FrameSyncs& syncs, std::vector<uint8_t>& out) {
    size_t bytes = 0;
    for (int32_t i : syncs.synced) {
        int32_t size = 0;
        const uint8_t* block = server.getSlot(i)->character->serialize(&size);
        for (int32_t to = 0; to < syncs.recipients; ++to) {
            int32_t header[3] = {3, size + 8, i};
            uint8_t* at = out.data() + bytes;
            memcpy(at, header, 12);
            memcpy(at + 12, block, static_cast<size_t>(size));
            memset(at + 12 + size, 0, 4);
            bytes += 16 + static_cast<size_t>(size);
        }
        block = server.getArena()->serialize(&size);
        int32_t arenaHeader[2] = {4, size};
        memcpy(out.data() + bytes, arenaHeader, 8);
        memcpy(out.data() + bytes + 8, block, static_cast<size_t>(size));
        bytes += 8 + static_cast<size_t>(size);
        block = server.getGameMode()->serialize(&size);
        int32_t modeHeader[2] = {5, size};
        memcpy(out.data() + bytes, modeHeader, 8);
        memcpy(out.data() + bytes + 8, block, static_cast<size_t>(size));
        bytes += 8 + static_cast<size_t>(size);
    }
    return bytes;
}

bool allReady(Network::Server& server, const std::vector<std::unique_ptr<Client>>& clients) {
    for (const auto& c : clients) {
        const Network::PlayerSlot* slot = server.getSlot(c->getMyId());
        if (!slot || slot->flags != Network::Server::READY || c->getGameState() != Client::RUNNING) return false;
        for (const auto& other : clients)
            if (!c->getCharacter(other->getMyId()) || !c->getCharacter(other->getMyId())->isReady()) return false;
    }
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The game mode's own share of the tick.
double gameSeconds = 0;
struct TimedDeathmatch : GameModes::Deathmatch {
    void update(float dt) override {
        Clock::time_point t0 = Clock::now();
        GameModes::Deathmatch::update(dt);
        gameSeconds += since(t0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    Log::setLevel(0);  // mirrors without a window cannot convert their pictures, and say so
    if (!openGameFolder(argc, argv, "bench_net_host")) return 1;
    if (SDL_Init(0) != 0 || SDLNet_Init() != 0) {
        fprintf(stderr, "bench_net_host: SDL_net does not start\n");
        return 1;
    }
    srand(1);

    Network::Server server;
    int32_t port = 0;
    for (int32_t p = 27100; p < 27200 && !port; ++p) {
        GameModes::Deathmatch* mode = new TimedDeathmatch();
        Arena* arena = new Arena();
        arena->rank = RANK_SERVER;
        arena->init("arena/osmiornica/init.lua");
        mode->rank = RANK_SERVER;
        mode->init();
        mode->arena = arena;
        if (server.init(mode, arena, p)) port = p;
    }
    if (!port) {
        fprintf(stderr, "bench_net_host: no free port\n");
        return 1;
    }

    std::vector<std::unique_ptr<Client>> clients;
    std::vector<std::unique_ptr<ControllerDummy>> pads;
    for (int i = 0; i < PLAYERS + BOTS; ++i) {
        clients.emplace_back(new Client(i < PLAYERS ? Client::KIND_PRIMARY : Client::KIND_BOT));
        Client& c = *clients.back();
        c.init("127.0.0.1", port);
        Character* fighter = new Character();
        fighter->rank = RANK_SERVER;
        fighter->init("character/default/init.lua");
        c.setCharacter(fighter);
        if (i < PLAYERS) {
            pads.emplace_back(new ControllerDummy());
            c.setController(pads.back().get());
        }
    }
    const float dt = 1.0f / FPS;
    auto frameAll = [&]() {
        server.tick(dt);
        for (auto& c : clients) c->update(dt);
    };
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (!allReady(server, clients)) {
        if (Clock::now() > deadline) {
            fprintf(stderr, "bench_net_host: the players did not all join\n");
            return 1;
        }
        frameAll();
        SDL_Delay(1);
    }
    for (int i = 0; i < FPS; ++i) frameAll();

    std::vector<uint64_t> bytesBefore;
    for (auto& c : clients) bytesBefore.push_back(c->getSocketClient().getReceivedBytes());
    std::vector<FrameSyncs> syncs;
    std::vector<float> timers(static_cast<size_t>(server.getPlayerCount()));
    double tickSeconds = 0, clientSeconds = 0;
    std::vector<double> tickTimes, gameTimes;
    gameSeconds = 0;
    const int frames = SECONDS * FPS;
    for (int n = 0; n < frames; ++n) {
        for (int32_t i = 0; i < server.getPlayerCount(); ++i) timers[static_cast<size_t>(i)] = server.getSlot(i)->timer;
        double gameBefore = gameSeconds;
        Clock::time_point t0 = Clock::now();
        server.tick(dt);
        double took = since(t0);
        tickSeconds += took;
        tickTimes.push_back(took);
        gameTimes.push_back(gameSeconds - gameBefore);
        // a synced player's timer restarted below dt instead of growing by dt
        FrameSyncs frame;
        for (int32_t i = 0; i < server.getPlayerCount(); ++i) {
            const Network::PlayerSlot* slot = server.getSlot(i);
            if (slot->flags != Network::Server::READY) continue;
            frame.recipients++;
            if (slot->timer < timers[static_cast<size_t>(i)] + dt * 0.5f) frame.synced.push_back(i);
        }
        syncs.push_back(frame);
        t0 = Clock::now();
        for (auto& c : clients) c->update(dt);
        clientSeconds += since(t0);
    }
    // what is still on its way arrives
    for (int i = 0; i < 50; ++i) {
        for (auto& c : clients) c->update(0);
        SDL_Delay(1);
    }
    std::vector<double> perSecond;
    for (size_t i = 0; i < clients.size(); ++i)
        perSecond.push_back(
            static_cast<double>(clients[i]->getSocketClient().getReceivedBytes() - bytesBefore[i]) / SECONDS);

    std::vector<uint8_t> out(64 * 1024);
    size_t floorBytes = 0, syncCount = 0;
    Clock::time_point t0 = Clock::now();
    for (int r = 0; r < FLOOR_REPEATS; ++r)
        for (const FrameSyncs& frame : syncs) floorBytes += serialiseFrame(server, frame, out);
    double floorSeconds = since(t0) / FLOOR_REPEATS;
    for (const FrameSyncs& frame : syncs) syncCount += frame.synced.size();

    double minRate = perSecond[0], maxRate = perSecond[0], sum = 0;
    for (double r : perSecond) {
        minRate = r < minRate ? r : minRate;
        maxRate = r > maxRate ? r : maxRate;
        sum += r;
    }
    const double floorPerFrame = floorSeconds / frames;
    const double tickMean = tickSeconds / frames, gameMean = gameSeconds / frames;
    printf("host of %d local players and %d bots, %d simulated seconds at %d fps, headless:\n", PLAYERS, BOTS,
           SECONDS, FPS);
    printf("  server tick                         %9.2f us per frame (median %.2f)\n", tickMean * 1e6,
           median(tickTimes) * 1e6);
    printf("    of which the game mode's update   %9.2f us (median %.2f): scripts, fighters, speech\n",
           gameMean * 1e6, median(gameTimes) * 1e6);
    printf("  serialising the same states (floor) %9.3f us per frame (%zu syncs, %zu bytes)\n",
           floorPerFrame * 1e6, syncCount, floorBytes / FLOOR_REPEATS);
    printf("  ratio, whole tick                   %9.1f  (goal: at most 20)\n", tickMean / floorPerFrame);
    printf("  ratio, tick without the game update %9.1f\n", (tickMean - gameMean) / floorPerFrame);
    printf("  clients' updates                    %9.2f us per frame, all %zu together (mean)\n",
           clientSeconds / frames * 1e6, clients.size());
    printf("  received per client                 %9.0f bytes per second (min %.0f, max %.0f)\n",
           sum / static_cast<double>(perSecond.size()), minRate, maxRate);

    clients.clear();
    server.clear();
    SDLNet_Quit();
    SDL_Quit();
    return 0;
}

// The cost of a game: a headless deathmatch (rank 2, the server's) of the game's own fighter
// in the arena "osmiornica", 10 fighters of which 8 are played by bots and 2 stand still,
// for 60 simulated seconds at 60 frames per second: wall time per simulated second, against
// the floor of the same game with the scripts' "update" callbacks empty.
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <vector>

#include "GameWindow.h"
#include "core/Controller.h"
#include "core/Log.h"
#include "gameplay/Arena.h"
#include "gameplay/Bot.h"
#include "gameplay/Character.h"
#include "gameplay/Deathmatch.h"

namespace {

const int FIGHTERS = 10;
const int BOTS = 8;
const int SECONDS = 60;
const int FPS = 60;
const int ROUNDS = 3;

struct Game {
    GameModes::Deathmatch mode;
    // The fighters outlive the arena, whose script may look at them until its state closes.
    std::vector<std::unique_ptr<Character>> fighters;
    std::vector<std::unique_ptr<ControllerDummy>> pads;
    Arena arena;
    std::vector<std::unique_ptr<Bot>> bots;
    int rounds = 0;

    explicit Game(bool emptyUpdates) {
        srand(1);
        mode.rank = RANK_SERVER;
        mode.init();
        arena.rank = RANK_SERVER;
        arena.init("arena/osmiornica/init.lua");
        if (emptyUpdates) arena.lua.doString("function update() end");
        mode.arena = &arena;
        for (int i = 0; i < FIGHTERS; ++i) {
            fighters.emplace_back(new Character());
            pads.emplace_back(new ControllerDummy());
            Character& c = *fighters.back();
            c.rank = RANK_SERVER;
            c.init("character/default/init.lua");
            if (emptyUpdates) c.lua.doString("function update() end");
            c.id = i;
            c.controller = pads.back().get();
            arena.addCharacter(&c);
            mode.addCharacter(&c);
            if (i < BOTS) {
                bots.emplace_back(new Bot());
                Bot& b = *bots.back();
                b.init();
                b.setArena(&arena);
                b.setController(pads.back().get());
                b.setCharacter(&c);
            }
        }
        mode.start();
    }

    void frame(float dt) {
        const bool fighting = mode.checkTimer >= 0;
        for (auto& b : bots) b->update(dt);
        mode.update(dt);
        if (fighting && mode.checkTimer < 0) ++rounds;
    }
};

// Best wall seconds per simulated second over the rounds, and the rounds played.
double secondsPerSecond(bool emptyUpdates, int* rounds) {
    const float dt = 1.0f / FPS;
    double best = 1e30;
    for (int r = 0; r < ROUNDS; ++r) {
        Game game(emptyUpdates);
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < SECONDS * FPS; ++i) game.frame(dt);
        std::chrono::duration<double> t = std::chrono::steady_clock::now() - t0;
        if (t.count() / SECONDS < best) best = t.count() / SECONDS;
        *rounds = game.rounds;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    Log::setLevel(0);  // a server loads no pictures; the arena's background says so
    if (!openGameFolder(argc, argv, "bench_deathmatch_round")) return 1;
    int played = 0, playedFloor = 0;
    const double scripted = secondsPerSecond(false, &played);
    const double floor = secondsPerSecond(true, &playedFloor);
    printf("deathmatch at rank 2, %d fighters (%d bots), %d simulated seconds at %d fps (best of %d):\n",
           FIGHTERS, BOTS, SECONDS, FPS, ROUNDS);
    printf("  scripts' update running          %10.1f us per simulated second (%d rounds)\n",
           scripted * 1e6, played);
    printf("  scripts' update empty (floor)    %10.1f us per simulated second (%d rounds)\n",
           floor * 1e6, playedFloor);
    printf("  ratio                            %10.2f\n", scripted / floor);
    return 0;
}

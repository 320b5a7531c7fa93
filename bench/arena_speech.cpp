// The cost of speech in the arena: one arena update at rank 2 (the server's) with every
// fighter speaking every frame, against the floor of the same update with nobody speaking;
// then the cost per fighter as the number of fighters grows (speech reaches every other
// fighter, so it grows with the count).
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Controller.h"
#include "core/Log.h"
#include "gameplay/Arena.h"
#include "gameplay/Character.h"

namespace {

const int ROUNDS = 5;
const float DT = 1.0f / 60;

void write(const char* name, const char* text) {
    FILE* f = fopen(name, "w");
    if (!f) return;
    fputs(text, f);
    fclose(f);
}

// A server-side arena with n fighters spread over it, speaking every frame or not.
struct Game {
    // The fighters outlive the arena, whose script may look at them until its state closes.
    std::vector<std::unique_ptr<Character>> fighters;
    std::vector<std::unique_ptr<ControllerDummy>> pads;
    Arena arena;

    Game(int n, bool speaking) {
        arena.rank = RANK_SERVER;
        arena.init("arena.lua");
        srand(1);
        for (int i = 0; i < n; ++i) {
            fighters.emplace_back(new Character());
            pads.emplace_back(new ControllerDummy());
            Character& c = *fighters.back();
            c.rank = RANK_SERVER;
            c.init(speaking ? "speaker.lua" : "quiet.lua");
            c.id = i;
            c.controller = pads.back().get();
            arena.addCharacter(&c);
            c.position = Vec4(static_cast<float>(rand() % 800), static_cast<float>(rand() % 600), 0, 0);
        }
    }
};

// Best nanoseconds per arena update over the rounds.
double nsPerUpdate(int n, bool speaking, int updates) {
    double best = 1e30;
    for (int r = 0; r < ROUNDS; ++r) {
        Game game(n, speaking);
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < updates; ++i) game.arena.update(DT);
        std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - t0;
        if (t.count() / updates < best) best = t.count() / updates;
    }
    return best;
}

}  // namespace

int main() {
    char dir[] = "/tmp/vesmora-bench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) {
        printf("arena_speech: no working directory\n");
        return 1;
    }
    Log::setLevel(0);  // the server's arena looks for its default picture; no window here
    write("arena.lua", "function init() setArenaSize(0, 0, 800, 600) end\nfunction update() end\n");
    const char* stats =
        "function init() setCharacter{hp = 1e30, moveSpeed = 100, voiceVolume = 100, speakSpeed = 0.5,"
        " lungCapacity = 100, airUsage = 25} end\n"
        "function onSay(v) end\nfunction onDefend() end\nfunction onHit(d) end\n";
    write("speaker.lua", (std::string(stats) + "function update() say(100) end\n").c_str());
    write("quiet.lua", (std::string(stats) + "function update() end\n").c_str());

    const int updates = 2000;
    const double speaking = nsPerUpdate(10, true, updates);
    const double quiet = nsPerUpdate(10, false, updates);
    printf("arena update, 10 fighters at rank 2 (best of %d x %d updates):\n", ROUNDS, updates);
    printf("  all speaking every frame  %10.0f ns/update\n", speaking);
    printf("  nobody speaking (floor)   %10.0f ns/update\n", quiet);
    printf("  ratio                     %10.2f\n", speaking / quiet);

    printf("cost per fighter, all speaking every frame:\n");
    printf("  %8s %14s %14s %14s\n", "fighters", "ns/update", "ns/fighter", "floor/fighter");
    for (int n = 2; n <= 64; n *= 2) {
        const int u = n >= 32 ? 200 : 1000;
        const double s = nsPerUpdate(n, true, u);
        const double q = nsPerUpdate(n, false, u);
        printf("  %8d %14.0f %14.0f %14.0f\n", n, s, s / n, q / n);
    }
    if (chdir("/") == 0) std::filesystem::remove_all(dir);
    return 0;
}

#pragma once
// Fighters and arenas from small scripts written into a fresh working directory, at rank 2
// (nothing is drawn or loaded), driven through dummy controllers with a fixed frame time
// and a clock that the test moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/Clock.h"
#include "core/Controller.h"
#include "core/Event.h"
#include "gameplay/Arena.h"
#include "gameplay/Character.h"

namespace gameplaytest {

// The game's millisecond clock, moved by the tests.
inline uint32_t& fakeNow() {
    static uint32_t now = 100000;
    return now;
}
inline uint32_t fakeClock() { return fakeNow(); }

// Records every event it is given, in order (no queueing rule).
struct Recorder : EventListener {
    void onEvent(const Event* e) override { events.push_back(*e); }
    std::vector<int32_t> codes() const {
        std::vector<int32_t> out;
        for (const Event& e : events) out.push_back(e.code);
        return out;
    }
    std::vector<Event> events;
};

// A fighter whose callbacks count their calls and keep their arguments in globals:
// onSay -> says, said; onDefend -> defends; onHit -> hits, lastDamage, lastSelf.
const char* const FIGHTER =
    "function init()\n"
    "  setCharacter{name = 'test', hp = 100, moveSpeed = 200, voiceVolume = 100,\n"
    "               speakSpeed = 1, lungCapacity = 100, airUsage = 25}\n"
    "end\n"
    "updates = 0; says = 0; defends = 0; hits = 0\n"
    "function update() updates = updates + 1 end\n"
    "function onSay(v) says = says + 1; said = v end\n"
    "function onDefend() defends = defends + 1 end\n"
    "function onHit(d, s) hits = hits + 1; lastDamage = d; lastSelf = s end\n";

// An arena of 800 x 600 from (0, 0), no noise, no starts.
const char* const ARENA =
    "function init() setArenaSize(0, 0, 800, 600) end\n"
    "function update() end\n";

class GameplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.reset(new testsupport::TempDir());
        fakeNow() = 100000;
        Clock::setSource(fakeClock);
        testsupport::writeFile("fighter.lua", FIGHTER);
        testsupport::writeFile("arena.lua", ARENA);
    }
    void TearDown() override {
        fighters.clear();
        controllers.clear();
        arena.reset();
        Clock::setSource(nullptr);
        dir.reset();
    }

    // The arena from a script (arena.lua by default) at the given rank.
    Arena& makeArena(int rank = RANK_SERVER, const std::string& script = "arena.lua") {
        arena.reset(new Arena());
        arena->rank = rank;
        EXPECT_TRUE(arena->init(script));
        return *arena;
    }

    // A fighter from a script, with its own dummy controller and id, added to the arena
    // when there is one.
    Character& addFighter(const std::string& script = "fighter.lua", int rank = RANK_SERVER) {
        fighters.emplace_back(new Character());
        controllers.emplace_back(new ControllerDummy());
        Character& c = *fighters.back();
        c.rank = rank;
        EXPECT_TRUE(c.init(script));
        c.id = static_cast<int>(fighters.size()) - 1;
        c.controller = controllers.back().get();
        if (arena) arena->addCharacter(&c);
        return c;
    }

    ControllerDummy& pad(const Character& c) { return *static_cast<ControllerDummy*>(c.controller); }

    // One frame of the arena (or of the fighter alone) and of the clock.
    void frame(float dt = 0.1f) {
        fakeNow() += static_cast<uint32_t>(dt * 1000 + 0.5f);
        arena->update(dt);
    }
    void frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) frame(dt);
    }

    // A global of a fighter's or arena's script.
    static double global(Lua& lua, const char* name) {
        lua_getglobal(lua.L, name);
        double v = lua_tonumber(lua.L, -1);
        lua_pop(lua.L, 1);
        return v;
    }
    static bool isNil(Lua& lua, const char* name) {
        lua_getglobal(lua.L, name);
        bool nil = lua_isnil(lua.L, -1);
        lua_pop(lua.L, 1);
        return nil;
    }

    std::unique_ptr<testsupport::TempDir> dir;
    std::unique_ptr<Arena> arena;
    std::vector<std::unique_ptr<Character>> fighters;
    std::vector<std::unique_ptr<ControllerDummy>> controllers;
};

}  // namespace gameplaytest

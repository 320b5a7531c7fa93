// Whole deathmatch rounds with the game's own fighter and the arena "osmiornica", every
// fighter played by a bot through its dummy controller, with a fixed frame time and a
// seeded rand: headless on the server's rank for several rounds, and drawn at rank 0 with
// the bars and a speech bubble (saved as a PNG for a person to look at).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "GameplayFixture.h"
#include "Screen.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "gameplay/Bot.h"
#include "gameplay/Deathmatch.h"
#include "graphics/Render.h"
#include "graphics/SpriteManager.h"

using namespace gameplaytest;
using namespace testsupport;

namespace {

const char* const FIGHTER_SCRIPT = "character/default/init.lua";
const char* const ARENA_SCRIPT = "arena/osmiornica/init.lua";

// Counts the speech that the arena carries (its noise events with a speaker).
struct SpeechCounter : EventListener {
    void onEvent(const Event* e) override {
        if (e->type == EVENT_NOISE && e->payload[4].p) ++speeches;
    }
    int speeches = 0;
};

struct RoundTest : ::testing::Test {
    std::unique_ptr<GameFolder> folder;
    SpeechCounter speech;
    std::unique_ptr<Arena> arena;
    GameModes::Deathmatch dm;
    std::vector<std::unique_ptr<Character>> fighters;
    std::vector<std::unique_ptr<ControllerDummy>> pads;
    std::vector<std::unique_ptr<Bot>> bots;

    void SetUp() override {
        folder.reset(new GameFolder);
        ASSERT_TRUE(folder->ok());
        fakeNow() = 100000;
        Clock::setSource(fakeClock);
    }
    void TearDown() override {
        bots.clear();
        dm.clear();
        fighters.clear();
        arena.reset();
        pads.clear();
        Clock::setSource(nullptr);
        folder.reset();
    }

    // The owner's order: mode, arena, then each fighter with its bot and controller.
    void game(int rank, int count, unsigned seed) {
        srand(seed);
        StdoutCapture quiet;  // the bots' tempers
        dm.rank = rank;
        dm.init();
        arena.reset(new Arena());
        arena->rank = rank;
        ASSERT_TRUE(arena->init(ARENA_SCRIPT));
        arena->addListener(&speech);
        dm.arena = arena.get();
        for (int i = 0; i < count; ++i) {
            fighters.emplace_back(new Character());
            pads.emplace_back(new ControllerDummy());
            bots.emplace_back(new Bot());
            Character& c = *fighters.back();
            c.rank = rank;
            ASSERT_TRUE(c.init(FIGHTER_SCRIPT));
            c.id = i;
            arena->addCharacter(&c);
            dm.addCharacter(&c);
            Bot& b = *bots.back();
            b.init();
            b.setArena(arena.get());
            b.setController(pads.back().get());
            b.setCharacter(&c);
        }
        dm.start();
    }
    void frame(float dt) {
        fakeNow() += static_cast<uint32_t>(dt * 1000 + 0.5f);
        for (auto& b : bots) b->update(dt);
        dm.update(dt);
    }
    int alive() const {
        int n = 0;
        for (const auto& c : fighters)
            if (c->hp > 0) ++n;
        return n;
    }
};

}  // namespace

TEST_F(RoundTest, BotsFightSeveralRoundsToTheLastOneStanding) {
    const float dt = 0.02f;
    game(RANK_SERVER, 4, 20240611);
    int rounds = 0, loneWinners = 0;
    bool fighting = true, respawned = false;
    int speechAtStart = 0;
    for (int n = 0; n < 50 * 600 && rounds < 4; ++n) {
        frame(dt);
        if (fighting && dm.checkTimer < 0) {
            // the round is over: speech did it, at most one is standing, nobody moves
            fighting = false;
            respawned = false;
            EXPECT_GT(speech.speeches, speechAtStart) << "round " << rounds;
            EXPECT_LE(alive(), 1) << "round " << rounds;
            if (alive() == 1) ++loneWinners;
            for (const auto& c : fighters) EXPECT_TRUE(c->flags & Character::DISABLED);
        } else if (!fighting && !respawned && dm.endTimer >= 1) {
            respawned = true;
            for (const auto& c : fighters) {
                EXPECT_EQ(c->maxHp, c->hp);
                EXPECT_EQ(c->lungCapacity, c->air);
                EXPECT_TRUE(c->flags & Character::DISABLED);
                EXPECT_FALSE(c->flags & Character::DEAD);
            }
        } else if (!fighting && dm.checkTimer >= 0) {
            // the next round: everyone whole and free
            fighting = true;
            ++rounds;
            EXPECT_TRUE(respawned);
            speechAtStart = speech.speeches;
            for (const auto& c : fighters) {
                EXPECT_EQ(c->maxHp, c->hp);
                EXPECT_FALSE(c->flags & Character::DISABLED);
            }
        }
    }
    EXPECT_GE(rounds, 4);
    EXPECT_GT(loneWinners, 0);
    // the bots kept their fighters inside the arena and their tempers in range
    for (const auto& c : fighters) {
        EXPECT_GE(c->position.x, arena->min.x);
        EXPECT_LE(c->position.x, arena->max.x);
    }
    for (const auto& b : bots) {
        EXPECT_GE(b->aggro, 0.05f);
        EXPECT_LE(b->aggro, 0.65f + 1e-6f);
    }
}

namespace {

struct DrawnRoundTest : RoundTest {
    void SetUp() override {
        RoundTest::SetUp();
        Render::setCaption("Vesmora");
        ASSERT_TRUE(Render::init(800, 600, false)) << SDL_GetError();
        Render::flip();
    }
    void TearDown() override {
        bots.clear();
        dm.clear();
        fighters.clear();
        arena.reset();
        SpriteManager::clear();
        Render::clear();
        RoundTest::TearDown();
    }
};

int count(const Screenshot& s, int x0, int y0, int x1, int y1, bool (*match)(const Rgba&)) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(600, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(800, x1); ++x)
            if (match(s.at(x, y))) ++n;
    return n;
}

}  // namespace

TEST_F(DrawnRoundTest, ADeathmatchAtRank0WithBarsAndASpeechBubble) {
    const float dt = 1.0f / 60;
    game(RANK_LOCAL, 4, 77);
    // play until a bubble has been shown for a fifth of a second
    int shown = 0, n = 0;
    for (; n < 60 * 60 && shown < 12; ++n) {
        frame(dt);
        shown = arena->effects.empty() ? 0 : shown + 1;
    }
    ASSERT_EQ(12, shown) << "no speech in " << n << " frames";
    ASSERT_GE(speech.speeches, 1);
    dm.draw();
    EXPECT_EQ(Render::MODE_WORLD_TEXTURED, Render::getMode());
    Render::flushBatch();
    Screenshot s(800, 600);
    saveArtifact(s, "DrawnRoundTest.deathmatch-round-at-rank0");

    auto shirt = [](const Rgba& c) { return near(c, Rgba{52, 120, 200, 255}, 3); };
    auto paper = [](const Rgba& c) { return near(c, Rgba{255, 255, 245, 255}, 3); };
    // the health left is bright red, the health lost a dark red that the sand shows
    // through; the air a light blue
    auto red = [](const Rgba& c) { return c.r >= 200 && c.g <= 100 && c.b <= 100; };
    auto darkRed = [](const Rgba& c) { return c.r < 200 && c.r - c.g > 50 && c.r - c.b > 50; };
    auto blue = [](const Rgba& c) { return c.r <= 80 && c.b >= 180; };
    int standing = 0;
    for (const auto& c : fighters) {
        SCOPED_TRACE(c->id);
        const int x = static_cast<int>(c->position.x);
        const int y = static_cast<int>(c->position.y);
        const int feet = static_cast<int>(c->position.y - c->position.z);
        if (c->hp > 0) ++standing;
        EXPECT_GT(count(s, x - 40, feet - 62, x + 40, feet + 2, shirt), 40);
        // the left end of the health bar, and of the air bar where there is air
        EXPECT_GT(count(s, x - 48, y + 5, x - 44, y + 11, c->hp > 0.05f * c->maxHp ? red : darkRed), 16);
        if (c->air > 0.05f * c->lungCapacity) {
            EXPECT_GT(count(s, x - 48, y + 13, x - 44, y + 15, blue), 6);
        }
    }
    EXPECT_GE(standing, 1);
    EXPECT_GT(count(s, 0, 0, 800, 600, paper), 500);
}

// The deathmatch: its life cycle and list, the end of a round at a half-second check, the
// respawn and the next round timed in f32, the state block, a mode without an arena, and
// the health and air bars drawn in a real window (checked by pixels, saved as PNGs).
#include <gtest/gtest.h>

#include <cstring>

#include "GameplayFixture.h"
#include "Screen.h"
#include "gameplay/Deathmatch.h"
#include "graphics/Render.h"

using namespace gameplaytest;
using namespace testsupport;

namespace {

// Fixture for a server-rank deathmatch bound to a fresh arena. Each fighter joined through join()
// is created by GameplayTest and then handed to the mode, so it is in the fixture's fighters list
// and also in dm.characters, in the same order.
struct DeathmatchTest : GameplayTest {
    GameModes::Deathmatch dm;

    // The order matters here. init() sets arena back to nullptr (LifeCycleAndConstants checks
    // this), so the arena is attached after init() and before start(). Attaching it earlier would
    // be undone by init().
    void SetUp() override {
        GameplayTest::SetUp();
        makeArena();
        dm.rank = RANK_SERVER;
        dm.init();
        dm.arena = arena.get();
        dm.start();
    }
    Character& join() {
        Character& c = addFighter();
        dm.addCharacter(&c);
        return c;
    }
    // The fake clock and the mode see the same time step. dt is turned into whole milliseconds,
    // rounded to nearest: 0.2 s gives 200.5, kept as 200, and 0.1 s gives 100.
    void step(float dt) {
        fakeNow() += static_cast<uint32_t>(dt * 1000 + 0.5f);
        dm.update(dt);
    }
    // Deals damage equal to the fighter's current hp, with no source, so the "one alone at hp 0"
    // case has a fighter at exactly 0.
    static void kill(Character& c) { c.hit(c.hp, nullptr); }
    // Is true for an empty character list as well.
    bool allDisabled() const {
        for (const Character* c : dm.characters)
            if (!(c->flags & Character::DISABLED)) return false;
        return true;
    }
};

}  // namespace

// The constants are the mode's type 0 and its player limits of 1 to 64. Calling init() again after
// start() must clear everything that start(), join() and the timers set.
TEST_F(DeathmatchTest, LifeCycleAndConstants) {
    EXPECT_EQ(0, dm.getType());
    EXPECT_EQ(1, dm.getMinPlayers());
    EXPECT_EQ(64, dm.getMaxPlayers());
    EXPECT_TRUE(dm.running);
    join();
    // Both timers get values that are not zero, so the reset to 0 can be seen.
    dm.checkTimer = -1;
    dm.endTimer = 1.5f;
    dm.init();
    EXPECT_TRUE(dm.characters.empty());
    EXPECT_EQ(nullptr, dm.arena);
    EXPECT_FALSE(dm.running);
    EXPECT_EQ(0, dm.checkTimer);
    EXPECT_EQ(0, dm.endTimer);
}

// A fighter is refused if its id is already listed, even when it is a different object. The same
// pointer added twice and a null pointer are also ignored. The first two fighters keep their
// joining order.
TEST_F(DeathmatchTest, AFighterWhoseIdIsListedIsNotAddedAgain) {
    Character& a = join();
    Character& b = join();
    // A Character outside the fixture that copies b's id, to show that the match is made on id and
    // not on address.
    Character other;
    other.id = b.id;
    dm.addCharacter(&other);
    dm.addCharacter(&a);
    dm.addCharacter(nullptr);
    ASSERT_EQ(2u, dm.characters.size());
    EXPECT_EQ(&a, dm.characters[0]);
    EXPECT_EQ(&b, dm.characters[1]);
}

// Each case gives the number of fighters, the indexes to kill, and whether the round ends. A lone
// fighter at hp 0 does not end the round. Two of three alive does not end it either.
TEST_F(DeathmatchTest, ARoundEndsAtTheFirstCheckThatFindsAtMostOneAlive) {
    struct Case {
        const char* name;
        int fighters;
        std::vector<int> dead;
        bool ends;
    } cases[] = {
        {"one of two falls", 2, {0}, true},
        {"both fall at once", 2, {0, 1}, true},
        {"two of three fall", 3, {1, 2}, true},
        {"one of three falls", 3, {0}, false},
        {"one alone at hp 0", 1, {0}, false},
    };
    for (const Case& k : cases) {
        // Tears down and rebuilds the fixture so every case starts with a fresh arena, mode and
        // fighter list.
        TearDown();
        SetUp();
        for (int i = 0; i < k.fighters; ++i) join();
        // The check timer stands at 0.2 before anyone falls. The following 0.2 s steps take it to
        // 0.4 and then 0.6, and 0.6 is the first value above the half-second mark.
        step(0.2f);  // a round under way
        for (int i : k.dead) kill(*fighters[i]);
        int frames = 0;
        // Stops as soon as the check timer goes negative, which marks an ended round. The
        // 100-frame cap covers 20 seconds of checks for the cases that never end.
        while (dm.checkTimer >= 0 && frames < 100) {
            step(0.2f);
            ++frames;
        }
        if (!k.ends) {
            EXPECT_EQ(100, frames) << k.name;
            continue;
        }
        EXPECT_EQ(2, frames) << k.name;  // the check at 0.6 s, the first above 0.5
        // At the end of a round the check timer is parked at -1 and the end timer restarts from 0.
        // Every fighter, alive or dead, is disabled.
        EXPECT_EQ(-1, dm.checkTimer) << k.name;
        EXPECT_EQ(0, dm.endTimer) << k.name;
        EXPECT_TRUE(allDisabled()) << k.name;
        // A fallen fighter's flags are exactly DEAD plus DISABLED, with nothing else left set.
        for (int i : k.dead) EXPECT_EQ(static_cast<uint32_t>(Character::DEAD | Character::DISABLED), fighters[i]->flags);
    }
}

// Traces a round from its end, through the respawn, to the next round, using 0.1 s frames added in
// f32. The respawn comes on the update where the end timer reaches 1.0. The fighters are released
// one update after the update where the end timer reaches 2.0.
TEST_F(DeathmatchTest, WithTenthOfASecondFramesTheRespawnComesInThe10thUpdateAndFreedomInThe21st) {
    Character& a = join();
    Character& b = join();
    // a is placed at x 100, so that an unchanged x shows that holding left moves nobody while they
    // are disabled.
    a.position = Vec4(100, 200, 0, 0);
    kill(b);
    // Where b fell; the respawn leaves b at this spot instead of moving it.
    const Vec4 fell = b.position;
    while (dm.checkTimer >= 0) step(0.1f);
    for (int n = 1; n <= 21; ++n) {
        pad(a).buttons[BUTTON_LEFT] = true;  // held all along: nobody moves while disabled
        step(0.1f);
        SCOPED_TRACE(n);
        // Before the tenth update, b stays dead and disabled.
        if (n < 10) {
            EXPECT_LT(dm.endTimer, 1.0f);
            EXPECT_EQ(Character::DEAD | Character::DISABLED, b.flags);
        } else if (n == 10) {
            EXPECT_GE(dm.endTimer, 1.0f);
            for (Character* c : {&a, &b}) {
                EXPECT_EQ(c->maxHp, c->hp);
                EXPECT_EQ(c->lungCapacity, c->air);
                EXPECT_EQ(static_cast<uint32_t>(Character::CONTROLLABLE | Character::DISABLED), c->flags);
            }
            EXPECT_EQ(fell.x, b.position.x);
            EXPECT_EQ(fell.y, b.position.y);
        } else if (n < 21) {
            EXPECT_TRUE(allDisabled());
            EXPECT_EQ(-1, dm.checkTimer);
            EXPECT_EQ(n == 20, dm.endTimer >= 2.0f) << dm.endTimer;
        } else {
            EXPECT_EQ(0, dm.checkTimer);
            for (Character* c : {&a, &b}) EXPECT_FALSE(c->flags & Character::DISABLED);
        }
        EXPECT_EQ(100, a.position.x);
    }
    // the next round: the fighters act again, and the end timer keeps its value
    const float ended = dm.endTimer;
    step(0.1f);
    // With the fighter free again, the held left button now moves a. The end timer is not reset
    // when the round starts again. The check timer grows by one frame's 0.1.
    EXPECT_LT(a.position.x, 100);
    EXPECT_EQ(ended, dm.endTimer);
    EXPECT_NEAR(0.1f, dm.checkTimer, 1e-6);
}

// The check fires only when the timer is strictly above 0.5, and it resets the timer to 0 instead
// of subtracting 0.5. With 0.25 s steps the timer goes 0.25, 0.5 (no check), then 0.75, which
// checks and drops to 0.
TEST_F(DeathmatchTest, TheCheckNeedsMoreThanHalfASecond) {
    join();
    Character& b = join();
    // Two fighters are alive, so each check resets the timer to 0 and the round goes on.
    const float want[] = {0.25f, 0.5f, 0, 0.25f, 0.5f, 0};
    for (float w : want) {
        step(0.25f);
        EXPECT_EQ(w, dm.checkTimer);
    }
    // After b falls, the timer climbs 0.25, 0.5 and then passes 0.5. That check finds one fighter
    // alive and ends the round with -1.
    kill(b);
    step(0.25f);
    step(0.25f);
    EXPECT_EQ(0.5f, dm.checkTimer);
    step(0.25f);
    EXPECT_EQ(-1, dm.checkTimer);
}

// The state block holds the check timer in its first four bytes, which getF32 reads back below,
// followed by the end timer. A mirror restores both timers from the block.
TEST_F(DeathmatchTest, TheStateBlockCarriesBothTimers) {
    dm.checkTimer = -1;
    dm.endTimer = 1.25f;
    int32_t size = 0;
    // serialize() reports the block's length through the size pointer and returns the block.
    uint8_t* block = dm.serialize(&size);
    ASSERT_EQ(8, size);
    // The expected bytes are compared whole, not field by field.
    const uint8_t want[8] = {0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0xA0, 0x3F};
    EXPECT_EQ(0, memcmp(want, block, 8));

    // A separate mirror-rank mode, set up with init(), reads back what the server wrote.
    GameModes::Deathmatch mirror;
    mirror.rank = RANK_MIRROR;
    mirror.init();
    mirror.deserialize(block);
    EXPECT_EQ(-1, mirror.checkTimer);
    EXPECT_EQ(1.25f, mirror.endTimer);

    dm.checkTimer = 0.375f;
    // A second serialize() returns the same buffer and overwrites it. A caller that needs an
    // earlier block must copy it before serializing again.
    EXPECT_EQ(block, dm.serialize(&size));  // the same block, overwritten
    EXPECT_EQ(0.375f, getF32(block));
}

// Without an arena, update() does nothing. The timers stay at 0, the fighters' scripts are not
// updated, and a dead fighter does not end the round.
TEST_F(DeathmatchTest, AModeWithoutAnArenaUpdatesNothing) {
    Character& a = join();
    Character& b = join();
    kill(b);
    dm.arena = nullptr;
    // The fighter script's own update counter, read before the frames.
    const double updates = global(a.lua, "updates");
    for (int i = 0; i < 30; ++i) step(0.1f);
    EXPECT_EQ(0, dm.checkTimer);
    EXPECT_EQ(0, dm.endTimer);
    EXPECT_EQ(updates, global(a.lua, "updates"));
    EXPECT_FALSE(a.flags & Character::DISABLED);
    // Once the arena is back, six 0.1 s steps carry the check timer past half a second. With b
    // dead, that check ends the round.
    dm.arena = arena.get();
    for (int i = 0; i < 6; ++i) step(0.1f);
    EXPECT_EQ(-1, dm.checkTimer);
}

// barShare divides a value by its capacity. Below 0 gives 0, but above capacity it passes 1. A
// capacity of zero or less gives an empty bar.
TEST(DeathmatchBars, ShareOfABar) {
    using GameModes::Deathmatch;
    EXPECT_EQ(0.5f, Deathmatch::barShare(50, 100));
    EXPECT_EQ(0, Deathmatch::barShare(-5, 100));
    EXPECT_EQ(1.5f, Deathmatch::barShare(150, 100));  // not limited to 1
    EXPECT_EQ(0, Deathmatch::barShare(30, 0));       // no capacity: an empty bar
    EXPECT_EQ(0, Deathmatch::barShare(0, 0));
    EXPECT_EQ(0, Deathmatch::barShare(30, -1));
}

namespace {

// The grey painted under the bars, so that blended bar colours can be predicted.
const Rgba BACK = {40, 40, 40, 255};

// The bars over a grey backdrop (the window's clear colour is much like the air's blue),
// without an arena.
struct DeathmatchDrawTest : DeathmatchTest {
    // Opens an 800×600 window and paints the whole screen grey in screen mode. It then switches
    // back to world-textured mode, which draw() must leave in place. The rank is set to local so
    // that draw() produces output (AServersModeDrawsNothing shows that the server rank draws
    // nothing).
    void SetUp() override {
        DeathmatchTest::SetUp();
        Render::setCaption("Vesmora");
        ASSERT_TRUE(Render::init(800, 600, false)) << SDL_GetError();
        Render::flip();
        Render::setMode(Render::MODE_SCREEN);
        Render::setColour(BACK.r, BACK.g, BACK.b, 255);
        Render::drawRect(0, 0, 800, 600);
        Render::setMode(Render::MODE_WORLD_TEXTURED);
        dm.rank = RANK_LOCAL;
        dm.arena = nullptr;
    }
    void TearDown() override {
        // Releases the renderer before the base fixture tears down the gameplay objects.
        Render::clear();
        DeathmatchTest::TearDown();
    }
};

// A colour of the given alpha blended over the backdrop.
Rgba over(int r, int g, int b, int a) {
    // Alpha blending with rounding to nearest. For example, red 255 at alpha 192 over grey 40
    // gives (255·192 + 40·63 + 127) / 255 = 51607 / 255, kept as 202.
    auto mix = [a](int src, int dst) { return (src * a + dst * (255 - a) + 127) / 255; };
    return {mix(r, BACK.r), mix(g, BACK.g), mix(b, BACK.b), 255};
}

// The x of the first and the last pixel of row y from x0 to x1 that is near the colour;
// -1, -1 when none is.
std::pair<int, int> run(const Screenshot& s, int y, int x0, int x1, Rgba colour) {
    // Only the outermost matches are recorded. A gap inside the run would go unnoticed. Pixels
    // count when near() accepts them with a tolerance of 3.
    int first = -1, last = -1;
    for (int x = x0; x <= x1; ++x) {
        if (!near(s.at(x, y), colour, 3)) continue;
        if (first < 0) first = x;
        last = x;
    }
    return {first, last};
}

}  // namespace

// Each bar is 96 pixels wide and starts 48 pixels left of the fighter's x. Its bright part is 96
// times the bar share: 50/100 gives 48 pixels of red and 48 of dark red, and air 150/100 gives 144
// pixels of blue. Health fills rows y+4 to y+11 and air fills rows y+12 to y+15.
TEST_F(DeathmatchDrawTest, HealthAndAirBarsUnderEveryFighter) {
    struct Case {
        const char* name;
        float hp, maxHp, air, lung;
        int red, darkRed, blue, darkBlue;  // lengths in pixels
    } cases[] = {
        {"half health, a quarter of air", 50, 100, 25, 100, 48, 48, 24, 72},
        {"below zero health", -5, 100, 100, 100, 0, 96, 96, 0},
        {"air beyond the lungs", 100, 100, 150, 100, 96, 0, 144, 0},
        {"no lungs", 100, 100, 30, 0, 96, 0, 0, 96},
        {"no health to have", 10, 0, 0, 100, 0, 96, 0, 96},
    };
    // The expected colours: each bar's bright and dark parts blended over the backdrop at alpha
    // 192 and 128.
    const Rgba red = over(255, 0, 0, 192), darkRed = over(128, 0, 0, 128);
    const Rgba blue = over(0, 128, 255, 192), darkBlue = over(0, 64, 128, 128);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& k = cases[i];
        Character& c = join();
        // Each fighter is shifted 120 pixels right and 90 pixels down from the previous one, so
        // the five bars never overlap.
        c.position = Vec4(150 + 120 * i, 100 + 90 * i, 40, 0);  // height is ignored
        c.hp = k.hp;
        c.maxHp = k.maxHp;
        c.air = k.air;
        c.lungCapacity = k.lung;
    }
    dm.draw();
    // draw() must restore the render mode it found.
    EXPECT_EQ(Render::MODE_WORLD_TEXTURED, Render::getMode());
    // The batched quads are flushed so the screenshot sees them.
    Render::flushBatch();
    Screenshot s(800, 600);
    saveArtifact(s, "DeathmatchDrawTest.HealthAndAirBars-deathmatch");
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.name);
        // The bar's left edge, 48 pixels left of the fighter's x.
        const int left = 150 + 120 * static_cast<int>(i) - 48;
        const int y = 100 + 90 * static_cast<int>(i);
        auto expectRun = [&](int row, Rgba colour, int from, int length) {
            // The window from 10 pixels before the bar to 160 pixels after its start is wide
            // enough for the 144-pixel overflowing air bar.
            const std::pair<int, int> got = run(s, row, left - 10, left + 160, colour);
            // An empty part must not show a single pixel of its colour.
            if (length == 0) {
                EXPECT_EQ(-1, got.first) << "row " << row;
            } else {
                EXPECT_EQ(from, got.first) << "row " << row;
                EXPECT_EQ(from + length - 1, got.second) << "row " << row;
            }
        };
        // The first and last health rows check the bar's top and bottom edges.
        for (int row : {y + 4, y + 11}) {
            expectRun(row, red, left, k.red);
            // The dark part begins exactly where the bright part ends.
            expectRun(row, darkRed, left + k.red, k.darkRed);
        }
        // The first and last air rows, directly below the health bar.
        for (int row : {y + 12, y + 15}) {
            expectRun(row, blue, left, k.blue);
            expectRun(row, darkBlue, left + k.blue, k.darkBlue);
        }
        // The rows just above and below the bars stay backdrop, which fixes the bars' height at 12
        // rows.
        EXPECT_TRUE(near(BACK, s.at(left + 10, y + 3), 1));
        EXPECT_TRUE(near(BACK, s.at(left + 10, y + 16), 1));
    }
}

// With server rank, draw() puts nothing on screen.
TEST_F(DeathmatchDrawTest, AServersModeDrawsNothing) {
    Character& c = join();
    c.position = Vec4(400, 300, 0, 0);
    dm.rank = RANK_SERVER;
    dm.draw();
    Render::flushBatch();
    Screenshot s(800, 600);
    // These points lie in the fighter's health and air rows (the bar would span x 352 to 447), and
    // they stay grey.
    EXPECT_TRUE(near(BACK, s.at(400, 308), 1));
    EXPECT_TRUE(near(BACK, s.at(360, 314), 1));
}

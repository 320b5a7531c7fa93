// The arena: bounds and starts from its script, placing fighters, speech damage by volume,
// distance, facing and defence, the noise event, effects and the state block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "GameplayFixture.h"
#include "graphics/Effect.h"
#include "graphics/Sprite.h"

using namespace gameplaytest;
using namespace testsupport;

namespace {

// Fixture for the arena tests: pair() builds a fresh arena and two fighters for each case.
struct ArenaTest : GameplayTest {
    // Two fighters: the speaker at (100, 300) facing right and a listener.
    Character* speaker = nullptr;
    Character* listener = nullptr;
    // Gets the arena's noise events; pair() and the echo test register it, so other tests leave it
    // empty.
    Recorder noise;

    // Calls makeArena again on each call, so looping tests get a new arena and noise level;
    // callers clear fighters between cases so that the new pair gets ids 0 and 1 again.
    void pair(float noiseLevel, const Vec4& at) {
        makeArena();
        arena->setNoise(noiseLevel);
        arena->addListener(&noise);
        speaker = &addFighter();
        listener = &addFighter();
        // Set after addFighter, whose addCharacter call places fighters at the arena's starts, so
        // these positions replace that placement.
        speaker->position = Vec4(100, 300, 0, 0);
        speaker->direction = DIR_RIGHT;
        listener->position = at;
    }
    // Health taken so far, counted from maxHp.
    float lost(const Character& c) { return c.maxHp - c.hp; }
};

// An effect that says when it is deleted.
struct Marker : Effect {
    explicit Marker(bool* deleted) : deleted(deleted) {}
    // Writes to a flag the test owns, so a test can see in which call the arena deleted the
    // effect.
    ~Marker() override { *deleted = true; }
    void draw() override {}
    // Points to a bool on the test's stack that outlives the marker.
    bool* deleted;
};

}  // namespace

TEST_F(ArenaTest, BoundsAndStartsFromTheScriptOrTheirDefaults) {
    // Each case is an init body; the expected bounds fit setArenaSize(x, y, width, height), since
    // 40 + 720 = 760 and 330 + 250 = 580. A negative size, as in the second case, gives the same
    // defaults as no call, with starts at a quarter and three quarters of the width and halfway
    // down the 300 to 600 band.
    struct Case {
        const char* init;
        Vec4 min, max;
        std::vector<Vec4> starts;
    } cases[] = {
        {"", Vec4(0, 300, 0, 0), Vec4(800, 600, 0, 0), {Vec4(200, 450, 0, 0), Vec4(600, 450, 0, 0)}},
        {"setArenaSize(800, 600, -800, -300)", Vec4(0, 300, 0, 0), Vec4(800, 600, 0, 0),
         {Vec4(200, 450, 0, 0), Vec4(600, 450, 0, 0)}},
        {"setArenaSize(40, 330, 720, 250) setArena{start = {{1, 2}, {3, 4, 5}}}", Vec4(40, 330, 0, 0),
         Vec4(760, 580, 0, 0), {Vec4(1, 2, 0, 0), Vec4(3, 4, 5, 0)}},
    };
    for (const Case& k : cases) {
        writeFile("a.lua", std::string("function init() ") + k.init + " end\n");
        Arena a;
        a.rank = RANK_SERVER;
        StdoutCapture out;
        ASSERT_TRUE(a.init("a.lua")) << k.init;
        // A missing update is only logged: init still returns true, and afterwards the arena
        // reports an update function.
        EXPECT_TRUE(contains(out.text(), "Arena.init: Nie znaleziono funkcji \"update\""));
        EXPECT_TRUE(a.lua.hasFunction("update"));
        EXPECT_EQ(k.min.x, a.min.x) << k.init;
        EXPECT_EQ(k.min.y, a.min.y) << k.init;
        EXPECT_EQ(k.max.x, a.max.x) << k.init;
        EXPECT_EQ(k.max.y, a.max.y) << k.init;
        ASSERT_EQ(k.starts.size(), a.startPositions.size()) << k.init;
        for (size_t i = 0; i < k.starts.size(); ++i) {
            EXPECT_EQ(k.starts[i].x, a.startPositions[i].x);
            EXPECT_EQ(k.starts[i].y, a.startPositions[i].y);
            EXPECT_EQ(k.starts[i].z, a.startPositions[i].z);
        }
        EXPECT_EQ(&a, a.lua.getPointer("arena"));
        EXPECT_EQ(nullptr, a.lua.getPointer("char"));
    }
    // A script with no init function makes init fail and logs the name of that function.
    writeFile("none.lua", "function update() end\n");
    Arena a;
    StdoutCapture out;
    EXPECT_FALSE(a.init("none.lua"));
    EXPECT_TRUE(contains(out.text(), "Arena.init: Nie znaleziono funkcji \"init\""));
}

TEST_F(ArenaTest, FightersAreListedOnceAndPlacedAtTheStartsFacingTheMiddle) {
    // Bounds 0..800 by 300..600 give starts at x 200 and 600, both at y 450; a start left of the
    // centre faces right and one right of it faces left.
    writeFile("two.lua", "function init() setArenaSize(0, 300, 800, 300) end\n");
    makeArena(RANK_SERVER, "two.lua");
    Character& a = addFighter();
    Character& b = addFighter();
    Character& c = addFighter();
    ASSERT_EQ(3u, arena->characters.size());
    EXPECT_EQ(200, a.position.x);
    EXPECT_EQ(DIR_RIGHT, a.direction);
    EXPECT_EQ(600, b.position.x);
    EXPECT_EQ(DIR_LEFT, b.direction);
    // The third fighter takes the first start again.
    EXPECT_EQ(200, c.position.x);
    EXPECT_EQ(450, c.position.y);
    EXPECT_EQ(arena.get(), c.arena);
    // a listed id moves and turns, but is not listed twice
    c.position.x = 700;
    c.direction = DIR_LEFT;
    arena->addCharacter(&c);
    EXPECT_EQ(3u, arena->characters.size());
    // It goes back to x 200, the start it was given before, and faces right again.
    EXPECT_EQ(200, c.position.x);
    EXPECT_EQ(DIR_RIGHT, c.direction);
    // a fighter placed at the centre faces left
    arena->startPositions.assign(1, Vec4(400, 450, 0, 0));
    arena->addCharacter(&a);
    EXPECT_EQ(DIR_LEFT, a.direction);
    // no starts: the centre
    arena->startPositions.clear();
    arena->addCharacter(&b);
    // The centre of 0..800 by 300..600.
    EXPECT_EQ(400, b.position.x);
    EXPECT_EQ(450, b.position.y);
    EXPECT_EQ(&b, arena->findCharacter(b.id));
    // An id that is not in the list gives null.
    EXPECT_EQ(nullptr, arena->findCharacter(42));
}

TEST_F(ArenaTest, HearingRangeByVolumeAndNoise) {
    makeArena();  // 800 wide
    // With noise 50 in an 800-wide arena, the expected ranges fit width × volume / noise, capped
    // at the width: 25 gives 400, while 50 and 100 give 800.
    arena->setNoise(50);
    EXPECT_EQ(800, arena->getRange(100));
    EXPECT_EQ(400, arena->getRange(25));
    EXPECT_EQ(800, arena->getRange(50));
    arena->setNoise(0);
    EXPECT_EQ(0, arena->getDamage(0, 0));  // silence in a silent arena reaches nobody
}

TEST_F(ArenaTest, DamageFallsWithTheSquareOfTheDistance) {
    // The expected damage is 10 × volume × (1 − (d / range)²), with a range of 400 from volume 25
    // at noise 50. At d = 200 that is 250 × 0.75 = 187.5; at d = 400 it is 0 but still counts as a
    // hit.
    struct Case {
        float x, z;
        bool hit;
        float damage;
    } cases[] = {
        {300, 0, true, 187.5f},  // 200 away, range 400, volume 25
        {500, 0, true, 0},       // at the edge: hit with nothing
        {501, 0, false, 0},      // beyond it
        {100, 30, true, 10 * 25 * (1 - (30.0f / 400) * (30.0f / 400))},  // 30 above the speaker
    };
    for (const Case& k : cases) {
        // The listener stands on the speaker's row, y 300, so d is the gap in x, or the height z
        // in the last case.
        pair(50, Vec4(k.x, 300, k.z, 0));
        speaker->say(25);
        EXPECT_EQ(k.hit ? 1 : 0, global(listener->lua, "hits")) << k.x;
        EXPECT_FLOAT_EQ(k.damage, lost(*listener)) << k.x;
        if (k.hit) {
            EXPECT_FLOAT_EQ(k.damage, global(listener->lua, "lastDamage"));
        }
        // A listener that is not speaking leaves the speaker untouched.
        EXPECT_EQ(0, lost(*speaker));
        // Dropping the fighters resets the next pair's ids to 0 and 1.
        fighters.clear();
    }
}

TEST_F(ArenaTest, QuartersBehindTheBackAndWhileDefendingSixteenthForBoth) {
    // The factors multiply: a listener more than 8 pixels behind takes a quarter, a defending
    // listener takes a quarter, and both together give 0.25 × 0.25 = 0.0625.
    struct Case {
        float x;
        bool defending;
        float factor;
    } cases[] = {
        {91, false, 0.25f},  // more than 8 behind a speaker facing right
        {92, false, 1},
        {300, false, 1},  // in front
        {300, true, 0.25f},
        {91, true, 0.0625f},
    };
    for (const Case& k : cases) {
        // Noise 0 gives the full 800 range for volume 100, so the full damage is 1000 × (1 − (d /
        // 800)²).
        pair(0, Vec4(k.x, 300, 0, 0));
        if (k.defending) listener->defend();
        speaker->say(100);
        const float d = std::fabs(k.x - 100);
        const float full = static_cast<float>(10.0 * 100 * (1 - (d / 800.0) * (d / 800.0)));
        EXPECT_FLOAT_EQ(full * k.factor, lost(*listener)) << k.x << " " << k.defending;
        fighters.clear();
    }
    // facing left, the back is on the right
    pair(0, Vec4(109, 300, 0, 0));
    speaker->direction = DIR_LEFT;
    speaker->say(100);
    // A listener 9 to the right of a left-facing speaker is past the 8-pixel margin.
    EXPECT_FLOAT_EQ(0.25f * static_cast<float>(1000.0 * (1 - (9 / 800.0) * (9 / 800.0))), lost(*listener));
}

TEST_F(ArenaTest, ASpeakerReachingASpeakingListenerTakesTwiceTheDamageFirst) {
    pair(0, Vec4(91, 300, 0, 0));  // behind: the listener itself takes a quarter
    // The raised health keeps both fighters alive, since the speaker loses 2 × full, just under
    // 2000.
    for (Character* c : {speaker, listener}) c->maxHp = c->hp = 10000;  // nobody dies
    Recorder order;
    speaker->addListener(&order);
    listener->addListener(&order);
    listener->flags |= Character::SPEAKING;
    speaker->say(100);
    const float full = static_cast<float>(1000.0 * (1 - (9 / 800.0) * (9 / 800.0)));
    // The speaker's doubled hit uses the full amount, without the behind-the-back quarter that the
    // listener gets.
    EXPECT_EQ(10000 - 2 * full, speaker->hp);
    EXPECT_EQ(10000 - full * 0.25f, listener->hp);
    // The speaker's event arrives before the listener's and carries the speaker as its first
    // payload pointer.
    ASSERT_EQ(2u, order.events.size());
    EXPECT_EQ(768, order.events[0].code);
    EXPECT_EQ(speaker, order.events[0].payload[0].p);
    EXPECT_EQ(256, order.events[1].code);
    // The second argument of the speaker's onHit for its own hit reads as 0 through global(),
    // which uses lua_tonumber.
    EXPECT_EQ(0, global(speaker->lua, "lastSelf"));
    // the speaker's own defence quarters its self-hit
    speaker->hp = listener->hp = 10000;
    // Assigning rather than or-ing leaves the speaker only defending; the listener still has
    // SPEAKING, so the self-hit happens again.
    speaker->flags = Character::DEFENDING;
    speaker->say(100);
    EXPECT_EQ(10000 - 2 * full * 0.25f, speaker->hp);
}

TEST_F(ArenaTest, TheNoiseEventFollowsEverySpeech) {
    pair(10, Vec4(300, 300, 0, 0));
    // A height of 4 shows that the event carries all three of the speaker's coordinates.
    speaker->position.z = 4;
    speaker->say(60);
    ASSERT_EQ(1u, noise.events.size());
    // Payload slots 0 to 2 hold the speaker's x, y and z, slot 3 the volume and slot 4 the
    // speaker.
    const Event& e = noise.events[0];
    EXPECT_EQ(EVENT_NOISE, e.type);
    EXPECT_EQ(2, e.code);
    // The start is the fixture's fake clock, so the event is stamped with Clock's current time.
    EXPECT_EQ(static_cast<int32_t>(fakeNow()), e.start);
    EXPECT_EQ(0, e.end);
    EXPECT_EQ(100, e.payload[0].f);
    EXPECT_EQ(300, e.payload[1].f);
    EXPECT_EQ(4, e.payload[2].f);
    EXPECT_EQ(60, e.payload[3].f);
    EXPECT_EQ(speaker, e.payload[4].p);
    // also when nobody is in reach, and with no speaker
    arena->propagateSpeech(Vec4(0, 0, 0, 0), 0.001f, nullptr);
    ASSERT_EQ(2u, noise.events.size());
    EXPECT_EQ(nullptr, noise.events[1].payload[4].p);
}

TEST_F(ArenaTest, NoRangeHitsNobodyAndNeverWritesNaN) {
    // noise 0 and volume 0: a range of 0 x 0 / 0
    pair(0, Vec4(100, 300, 0, 0));
    // The listener stands on the speaker's own spot, yet with volume 0 and noise 0 it is neither
    // hit nor damaged, and the noise event still goes out.
    speaker->say(0);
    EXPECT_EQ(0, global(listener->lua, "hits"));
    EXPECT_EQ(100, listener->hp);
    EXPECT_EQ(100, speaker->hp);
    EXPECT_EQ(1u, noise.events.size());
    // a damage that is not a number takes nothing
    listener->hit(NAN, nullptr);
    EXPECT_EQ(100, listener->hp);
}

TEST_F(ArenaTest, SpeechSetOffByHitsIsBounded) {
    // every hit makes the fighter answer: an echo chamber
    writeFile("echo.lua", std::string(FIGHTER) + "function onHit(d) hits = hits + 1; say(50) end\n");
    makeArena();
    arena->addListener(&noise);
    Character& a = addFighter("echo.lua");
    Character& b = addFighter("echo.lua");
    a.position = Vec4(300, 300, 0, 0);
    // Twenty pixels apart, so each answer can reach the other fighter.
    b.position = Vec4(320, 300, 0, 0);
    a.say(50);
    const double hits = global(a.lua, "hits") + global(b.lua, "hits");
    EXPECT_GT(hits, 0);
    // each carried speech hits the other fighter and, when it is speaking, the speaker
    EXPECT_LE(hits, 2 * (1 + Arena::MAX_SPEECH_ECHOES));
    EXPECT_TRUE(std::isfinite(a.hp) && std::isfinite(b.hp));
    EXPECT_LE(noise.events.size(), 1 + 3 * (1 + Arena::MAX_SPEECH_ECHOES));
    // the arena carries speech again afterwards
    const float before = b.hp;
    // A frame passes before the next speech; the test expects the echo limit not to keep the arena
    // refusing speech after it.
    frame();
    a.say(50);
    EXPECT_LT(b.hp, before);
}

TEST_F(ArenaTest, FightersAreDrawnInOrderOfYAndFinishedEffectsGo) {
    makeArena(RANK_LOCAL);
    // Bare fighters need only a position and an id, because on a RANK_LOCAL arena the update sorts
    // the list.
    Character a, b, c;  // not initialised: listed only
    a.position.y = 500;
    b.position.y = 420;
    c.position.y = 460;
    a.id = 1;
    b.id = 2;
    c.id = 3;
    arena->characters = {&a, &b, &c};
    bool early = false, late = false;
    Marker* soon = new Marker(&early);
    // 0.15 outlasts one 0.1 frame, leaving 0.05, and runs out in the second frame.
    soon->remaining = 0.15f;
    arena->addEffect(soon);
    Marker* later = new Marker(&late);
    later->remaining = 1;
    arena->addEffect(later);
    frame();
    // Sorted by rising y: 420, 460, 500.
    EXPECT_EQ((std::vector<Character*>{&b, &c, &a}), arena->characters);
    Character lost;
    lost.position.y = NAN;
    // A NaN y sorts after every number, so a broken position does not break the ordering.
    arena->characters = {&a, &lost, &b, &c};
    arena->update(0);
    EXPECT_EQ((std::vector<Character*>{&b, &c, &a, &lost}), arena->characters);
    // Removes lost from the list, so later frames see only the three fighters.
    arena->characters = {&a, &b, &c};
    EXPECT_FALSE(early);
    frame();
    EXPECT_TRUE(early);  // deleted in the update in which it finished
    EXPECT_EQ(1u, arena->effects.size());
    EXPECT_FALSE(late);
    arena.reset();
    EXPECT_TRUE(late);  // the arena owns its effects
}

TEST_F(ArenaTest, OnTheServerEffectsAreFreedAndNothingIsSorted) {
    makeArena(RANK_SERVER);
    bool deleted = false;
    // On RANK_SERVER the effect is deleted inside addEffect itself and never stored.
    arena->addEffect(new Marker(&deleted));
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(arena->effects.empty());
    Character a, b;
    a.position.y = 500;
    b.position.y = 400;
    // Listed in falling y; the server keeps the order as it was given.
    arena->characters = {&a, &b};
    frame();
    arena->draw();  // nothing to draw, no window needed
    EXPECT_EQ((std::vector<Character*>{&a, &b}), arena->characters);
}

TEST_F(ArenaTest, AFighterLeavingTakesItsSpeechBubblesAlong) {
    makeArena(RANK_LOCAL);
    std::unique_ptr<Character> leaving(new Character());
    Character staying;
    leaving->id = 1;
    staying.id = 2;
    arena->addCharacter(leaving.get());
    arena->addCharacter(&staying);
    // The leaving fighter owns two bubbles, and the staying fighter owns the one between them.
    for (Character* owner : {leaving.get(), &staying, leaving.get()}) {
        Effects::SpeechBubble* bubble = new Effects::SpeechBubble();
        bubble->init(owner, 5000);
        arena->addEffect(bubble);
    }
    // removeCharacter also drops the leaving fighter's bubbles from the effects.
    arena->removeCharacter(leaving.get());
    EXPECT_EQ((std::vector<Character*>{&staying}), arena->characters);
    ASSERT_EQ(1u, arena->effects.size());
    EXPECT_EQ(&staying, static_cast<Effects::SpeechBubble*>(arena->effects.front())->getOwner());
    // After the fighter is destroyed, a frame must not reach it through a bubble; only the staying
    // fighter's bubble is left.
    leaving.reset();
    frame();
    EXPECT_EQ(1u, arena->effects.size());
    arena->removeCharacter(leaving.get());  // absent: nothing
    // a bubble outlives a fighter that was never listed: it ends without touching it
    Character* ghost = new Character();
    Effects::SpeechBubble* bubble = new Effects::SpeechBubble();
    bubble->init(ghost, 5000);
    arena->addEffect(bubble);
    delete ghost;
    frame();
    // The count falls from 2 back to 1: the ghost's bubble is gone and the staying fighter's
    // bubble remains.
    EXPECT_EQ(1u, arena->effects.size());
}

TEST_F(ArenaTest, StateBlockIsTheNoise) {
    makeArena();
    arena->setNoise(12.5f);
    int32_t size = 0;
    // The block holds only the noise float; its size is written through the pointer.
    uint8_t* block = arena->serialize(&size);
    ASSERT_EQ(4, size);
    const uint8_t want[] = {0x00, 0x00, 0x48, 0x41};  // 12.5f, little-endian
    EXPECT_EQ(0, memcmp(want, block, 4));
    // A second call returns the same buffer, so the arena reuses a single block.
    EXPECT_EQ(block, arena->serialize(&size));
    Arena other;
    // Reading the block into a fresh arena restores the noise without any init.
    other.deserialize(block);
    EXPECT_EQ(12.5f, other.noise);
}

TEST_F(ArenaTest, BoundsAndDistancesToThem) {
    makeArena();
    // The bounds are inclusive: y 600 equals the maximum and is inside, while half a pixel past an
    // edge, or any z below 0, is outside.
    EXPECT_FALSE(arena->isOutside(Vec4(0, 600, 0, 0)));
    EXPECT_TRUE(arena->isOutside(Vec4(-0.5f, 300, 0, 0)));
    EXPECT_TRUE(arena->isOutside(Vec4(400, 600.5f, 0, 0)));
    EXPECT_TRUE(arena->isOutside(Vec4(400, 300, -1, 0)));
    EXPECT_EQ(-10, arena->distanceToBound(Vec4(10, 20, 5, 0), Vec4(-1, 0, 0, 0)));
    // Toward +x the distance is 800 − 10.
    EXPECT_EQ(790, arena->distanceToBound(Vec4(10, 20, 5, 0), Vec4(1, 0, 0, 0)));
    EXPECT_EQ(-20, arena->distanceToBound(Vec4(10, 20, 5, 0), Vec4(0, -1, 0, 0)));
    EXPECT_EQ(5, arena->distanceToBound(Vec4(10, 20, 5, 0), Vec4(0, 0, -1, 0)));
    Character& a = addFighter();
    Character& b = addFighter();
    b.position.z = 10;
    // A fixed seed makes jumpAll's random share repeatable; the test expects a jump speed of at
    // least half of 100 and below 1.25 times it.
    srand(3);
    arena->jumpAll(100);
    EXPECT_GE(a.speed.z, 50);
    EXPECT_LT(a.speed.z, 125);
    EXPECT_EQ(0, b.speed.z);  // in the air already
}

TEST_F(ArenaTest, AnArenaWhoseScriptDidNotLoadCallsNoScriptFunction) {
    writeFile("broken.lua", "function update( end\n");
    writeFile("failing.lua", "function update() test() end\nerror('stop')\n");
    writeFile("noinit.lua", "function update() test() end\n");
    writeFile("counting.lua", "updates = 0\nfunction init() end\nfunction update() updates = updates + 1 end\n");
    // There are four ways for init to fail: no file, a syntax error, an error raised while the
    // chunk runs, and no init function. The last two define an update that calls an undefined
    // test().
    for (const char* script : {"missing.lua", "broken.lua", "failing.lua", "noinit.lua"}) {
        Arena a;
        a.rank = RANK_SERVER;
        // addFighter also lists the fighter in the fixture's arena; here it is added to the local
        // arena a as well.
        Character& c = addFighter();
        std::string atInit, afterFrames;
        {
            StdoutCapture out;
            EXPECT_FALSE(a.init(script)) << script;
            atInit = out.text();
            a.addCharacter(&c);
            // Thirty updates and draws, all inside the capture, so anything they print lands in
            // afterFrames.
            for (int i = 0; i < 30; ++i) {
                a.update(0.1f);
                a.draw();
            }
            afterFrames = out.text();
        }
        // nothing logged by the frames
        EXPECT_EQ(lines(atInit).size(), lines(afterFrames).size()) << script << "\n" << afterFrames;
        EXPECT_EQ(30, global(c.lua, "updates")) << script;  // its fighters still play
        // a script that loads makes it ready again
        ASSERT_TRUE(a.init("counting.lua"));
        a.update(0.1f);
        EXPECT_EQ(1, global(a.lua, "updates")) << script;
    }
}

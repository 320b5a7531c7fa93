// A fighter's life cycle, state block and actions, at rank 2 through dummy buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "GameplayFixture.h"
#include "core/Log.h"
#include "graphics/Sprite.h"

using namespace gameplaytest;
using namespace testsupport;

namespace {

// Fixture for these tests; it adds only solo(), which builds a fresh arena and one fighter and
// parks it at the arena's centre so that a frame's walking never reaches a wall.
struct CharacterTest : GameplayTest {
    // The fighter alone in the 800 x 600 arena.
    Character& solo() {
        makeArena();
        Character& c = addFighter();
        // Centre of the 800 x 600 arena: a 20 px step in any direction stays inside the bounds.
        c.position = Vec4(400, 300, 0, 0);
        return c;
    }
};

}  // namespace

// Each case runs init at server rank and checks the clamped statistics: hp 0 becomes 0.1, a
// negative airUsage falls back to 25, negative moveSpeed and voiceVolume become 0, and air always
// starts equal to airUsage.
TEST_F(CharacterTest, StatisticsOutOfRangeAreCorrectedAfterTheScriptsInit) {
    struct Case {
        const char* init;
        float maxHp, airUsage, moveSpeed, voiceVolume, air;
    } cases[] = {
        {"", 0.1f, 25, 0, 0, 25},
        {"setCharacter{airUsage = -3, hp = 0, moveSpeed = -1}", 0.1f, 25, 0, 0, 25},
        {"setCharacter{airUsage = 30, hp = 80, moveSpeed = 120, voiceVolume = -5}", 80, 30, 120, 0, 30},
    };
    for (const Case& k : cases) {
        // The script defines init alone, so every case also checks the messages logged for the
        // other callbacks.
        writeFile("s.lua", std::string("function init() ") + k.init + " end\n");
        Character c;
        c.rank = RANK_SERVER;
        // Captured before init so the per-callback messages can be searched afterwards.
        StdoutCapture out;
        ASSERT_TRUE(c.init("s.lua")) << k.init;
        EXPECT_FLOAT_EQ(k.maxHp, c.maxHp) << k.init;
        EXPECT_FLOAT_EQ(k.maxHp, c.hp) << k.init;
        EXPECT_FLOAT_EQ(k.airUsage, c.airUsage) << k.init;
        EXPECT_FLOAT_EQ(k.air, c.air) << k.init;
        EXPECT_FLOAT_EQ(k.moveSpeed, c.moveSpeed) << k.init;
        EXPECT_FLOAT_EQ(k.voiceVolume, c.voiceVolume) << k.init;
        // Neither value is set by any case, so both keep 0 after init.
        EXPECT_EQ(0, c.speakSpeed);
        EXPECT_EQ(0, c.lungCapacity);
        // the missing callbacks are named and made empty
        std::string text = out.text();
        for (const char* callback : {"update", "onSay", "onDefend", "onHit"})
            EXPECT_TRUE(contains(text, std::string("Character.init: [s.lua]: Nie znaleziono funkcji \"") +
                                           callback + "\""))
                << callback;
        // onHit was never written in the script, yet the state has it after init: it was filled in
        // as an empty function.
        EXPECT_TRUE(c.lua.hasFunction("onHit"));
    }
}

TEST_F(CharacterTest, ScriptsWithoutInitOrThatFailLeaveAFighterThatIsNotInPlay) {
    writeFile("noinit.lua", "function update() end\n");
    writeFile("broken.lua", "function init( end\n");
    makeArena();
    Character& c = addFighter();
    c.position = Vec4(400, 300, 0, 0);
    Character& other = addFighter();
    other.position = Vec4(420, 300, 0, 0);
    for (const char* script : {"noinit.lua", "broken.lua", "missing.lua"}) {
        // the server reuses the fighter of a player slot for the next player's script
        c.comboRef = 7;
        StdoutCapture out;
        // Covers three failure kinds: no init function, a syntax error, and a file that does not
        // exist.
        EXPECT_FALSE(c.init(script)) << script;
        if (std::string(script) == "noinit.lua") {
            EXPECT_TRUE(contains(out.text(), "Character.init: [noinit.lua]: Nie znaleziono funkcji \"init\""));
        }
        EXPECT_FALSE(c.isReady());
        EXPECT_EQ(nullptr, c.controller);
        EXPECT_EQ(nullptr, c.arena);
        EXPECT_EQ(-1, c.id);
        EXPECT_EQ(0, c.comboRef);
        // still listed: the arena's frame, speech and drawing pass it by
        ASSERT_EQ(2u, arena->characters.size());
        const float hp = c.hp;
        // The half-initialised fighter stays in the arena's list, so this frame and the other
        // fighter's speech must skip it and leave its hp unchanged.
        frame();
        other.say(100);
        EXPECT_FLOAT_EQ(hp, c.hp) << script;
    }
    // a good script makes it a fighter again
    ASSERT_TRUE(c.init("fighter.lua"));
    EXPECT_TRUE(c.isReady());
}

TEST_F(CharacterTest, InitResetsIdControllerAndArena) {
    Character& c = solo();
    // A non-default id makes the reset to -1 observable.
    c.id = 5;
    ASSERT_TRUE(c.init("fighter.lua"));
    EXPECT_EQ(-1, c.id);
    EXPECT_EQ(nullptr, c.controller);
    EXPECT_EQ(nullptr, c.arena);
    EXPECT_EQ(0u, c.flags);
    // the script's registry: itself and no arena
    EXPECT_EQ(&c, c.lua.getPointer("char"));
    EXPECT_EQ(nullptr, c.lua.getPointer("arena"));
    EXPECT_EQ(RANK_SERVER, c.lua.getInt("_rank"));
}

TEST_F(CharacterTest, StateBlockIsTheFortyEightBytesInTableOrder) {
    Character& c = solo();
    // The w components (9) are given values so the test can show that they are not serialised.
    c.position = Vec4(10, 20, 5, 9);
    c.speed = Vec4(30, 0, -40, 9);
    c.block = 0.5f;
    c.speakBlock = 1.25f;
    c.direction = DIR_LEFT;
    c.flags = Character::DEFENDING;
    c.hp = 7;
    c.air = 3;
    int32_t size = 0;
    uint8_t* block = c.serialize(&size);
    ASSERT_EQ(48, size);
    // First 32 bytes: position x, y, z, then block, then speed x, y, z, then speakBlock, each a
    // 4-byte float; block and speakBlock take the slots that w would fill.
    const float floats[] = {10, 20, 5, 0.5f, 30, 0, -40, 1.25f};
    for (int i = 0; i < 8; ++i) {
        float v;
        memcpy(&v, block + 4 * i, 4);
        EXPECT_EQ(floats[i], v) << i;
    }
    // Bytes 32 to 39 hold direction and flags as 4-byte words; DIR_LEFT is written as 4 and
    // DEFENDING as 0x20, least significant byte first.
    const uint8_t words[] = {4, 0, 0, 0, 0x20, 0, 0, 0};
    EXPECT_EQ(0, memcmp(words, block + 32, 8));
    float hp, air;
    memcpy(&hp, block + 40, 4);
    memcpy(&air, block + 44, 4);
    EXPECT_EQ(7, hp);
    EXPECT_EQ(3, air);

    // the same block every time, overwritten in place
    c.hp = 6;
    // serialize returns the same buffer each time, so a pointer from an earlier call sees later
    // writes.
    EXPECT_EQ(block, c.serialize(&size));
    memcpy(&hp, block + 40, 4);
    EXPECT_EQ(6, hp);

    Character other;
    other.maxHp = 50;
    other.charge = 2;
    other.name = "keep";
    // Only the serialised fields change; maxHp, charge and name set above must survive.
    other.deserialize(block);
    EXPECT_EQ(10, other.position.x);
    EXPECT_EQ(20, other.position.y);
    EXPECT_EQ(5, other.position.z);
    // The w components read back as 0 because the block carries no w.
    EXPECT_EQ(0, other.position.w);
    EXPECT_EQ(30, other.speed.x);
    EXPECT_EQ(-40, other.speed.z);
    EXPECT_EQ(0, other.speed.w);
    EXPECT_EQ(0.5f, other.block);
    EXPECT_EQ(1.25f, other.speakBlock);
    EXPECT_EQ(DIR_LEFT, other.direction);
    EXPECT_EQ(static_cast<uint32_t>(Character::DEFENDING), other.flags);
    EXPECT_EQ(6, other.hp);
    EXPECT_EQ(3, other.air);
    // nothing else
    EXPECT_EQ(50, other.maxHp);
    EXPECT_EQ(2, other.charge);
    EXPECT_EQ("keep", other.name);
}

TEST_F(CharacterTest, RanksDecideTheScriptsUpdateAndTheSprites) {
    writeFile("sprite.lua", std::string(FIGHTER) + "function init() setCharacter{sprite = 'nothing.xml'} end\n");
    makeArena();
    Character& server = addFighter("fighter.lua", RANK_SERVER);
    Character& mirror = addFighter("fighter.lua", RANK_MIRROR);
    // The server's script runs update once per frame (3 after three frames); the mirror's script
    // runs none.
    frames(3);
    EXPECT_EQ(3, global(server.lua, "updates"));
    EXPECT_EQ(0, global(mirror.lua, "updates"));
    // a server-side fighter loads no sprite, its script's or the default
    Character& named = addFighter("sprite.lua", RANK_SERVER);
    EXPECT_FALSE(named.sprite.hasSprite());
    EXPECT_FALSE(named.shadow.hasSprite());
    EXPECT_EQ(0, named.sprite.getAnimationIndex());
}

TEST_F(CharacterTest, WalkingAtMoveSpeedHalvedWhileChargingWithRightAndDownWinning) {
    Character& c = solo();
    struct Case {
        bool up, down, left, right;
        float dx, dy;
        int32_t code;
    } cases[] = {
        {false, false, false, true, 20, 0, 1 | 4},
        {false, false, true, false, -20, 0, 1 | 2},
        {false, false, true, true, 20, 0, 1 | 4},
        {true, true, false, false, 0, 20, 1 | 16},
        {true, false, true, false, -20, -20, 1 | 2 | 8},
    };
    for (const Case& k : cases) {
        ControllerDummy& p = pad(c);
        p.buttons[BUTTON_UP] = k.up;
        p.buttons[BUTTON_DOWN] = k.down;
        p.buttons[BUTTON_LEFT] = k.left;
        p.buttons[BUTTON_RIGHT] = k.right;
        const Vec4 before = c.position;
        frame();
        EXPECT_FLOAT_EQ(before.x + k.dx, c.position.x);
        EXPECT_FLOAT_EQ(before.y + k.dy, c.position.y);
        EXPECT_EQ(k.code, c.lastEvent.code);
        // Walking is applied as a per-frame speed and cleared afterwards, so speed.x reads 0 even
        // though the fighter just moved.
        EXPECT_EQ(0, c.speed.x);  // zeroed at the end of every frame
        EXPECT_TRUE(c.flags & Character::MOVING);
        if (k.dx) {
            EXPECT_EQ(k.dx < 0 ? DIR_LEFT : DIR_RIGHT, c.direction);
        }
    }
    // while charging: half speed
    ControllerDummy& p = pad(c);
    p.buttons[BUTTON_UP] = p.buttons[BUTTON_DOWN] = p.buttons[BUTTON_LEFT] = false;
    p.buttons[BUTTON_RIGHT] = p.buttons[BUTTON_A] = true;
    // Enough air to start a charge. Charging halves the step: 20 px becomes 10.
    c.air = 100;
    const float x = c.position.x;
    frame();
    EXPECT_TRUE(c.flags & Character::CHARGING);
    EXPECT_FLOAT_EQ(x + 10, c.position.x);
}

TEST_F(CharacterTest, WallsStopTheFighterExactlyAtTheBound) {
    Character& c = solo();
    // A step of 20 from x = 3 would reach -17; it is clamped to 0.
    c.position = Vec4(3, 300, 0, 0);  // min x is 0
    pad(c).buttons[BUTTON_LEFT] = true;
    frame();
    EXPECT_EQ(0, c.position.x);
    EXPECT_TRUE(c.flags & Character::MOVING);
    // Pressed against the wall, the fighter no longer changes position, so MOVING is cleared.
    frame();
    EXPECT_EQ(0, c.position.x);
    EXPECT_FALSE(c.flags & Character::MOVING);
    pad(c).buttons[BUTTON_LEFT] = false;
    pad(c).buttons[BUTTON_DOWN] = true;
    // 590 + 20 = 610, clamped to the lower bound of 600.
    c.position = Vec4(100, 590, 0, 0);
    frame();
    EXPECT_EQ(600, c.position.y);
}

TEST_F(CharacterTest, GravityBounceAndLanding) {
    Character& c = solo();
    // reaching the floor at -300 px/s after this frame's gravity: bounces up at 150
    c.position.z = 1;
    // Gravity adds -75 per frame, so -225 becomes -300 on landing; the bounce reverses it at half
    // strength, giving +150.
    c.speed.z = -300 + 75;
    frame();
    EXPECT_EQ(0, c.position.z);
    EXPECT_FLOAT_EQ(150, c.speed.z);
    // at -200 px/s it stops
    c.position.z = 1;
    // -125 - 75 = -200 on landing; at this speed the fighter stops instead of bouncing.
    c.speed.z = -200 + 75;
    frame();
    EXPECT_EQ(0, c.position.z);
    EXPECT_EQ(0, c.speed.z);
    // a jump: up at the force, slowed by gravity each frame
    c.jump(300);
    frame();
    // On the floor no gravity is applied: z = 300 x 0.1 = 30.
    EXPECT_FLOAT_EQ(30, c.position.z);  // no gravity on the floor
    EXPECT_EQ(300, c.speed.z);
    frame();
    EXPECT_FLOAT_EQ(225, c.speed.z);
    // In the air: speed 300 - 75 = 225, then z = 30 + 225 x 0.1 = 52.5.
    EXPECT_FLOAT_EQ(52.5f, c.position.z);
    EXPECT_EQ(1, c.lastEvent.code);  // only vertical motion: "move" alone
}

TEST_F(CharacterTest, DefendingNeedsAirAboveTheThresholdAndDrainsIt) {
    Character& c = solo();
    Recorder rec;
    c.addListener(&rec);
    pad(c).buttons[BUTTON_B] = true;
    // Starting a defence needs air strictly above 0.15 x lungCapacity (15 of 100).
    c.air = 15;  // 0.15 x lungCapacity exactly: not enough to start
    frame();
    EXPECT_FALSE(c.flags & Character::DEFENDING);
    EXPECT_FLOAT_EQ(20, c.air);  // idle: +0.5 x 100 x 0.1
    frame();
    EXPECT_TRUE(c.flags & Character::DEFENDING);
    EXPECT_FALSE(c.flags & Character::CONTROLLABLE);
    // From 20, a defending frame drains 0.1 x 100 = 10 and regains nothing.
    EXPECT_FLOAT_EQ(10, c.air);  // -0.1 x 100
    EXPECT_EQ(1, global(c.lua, "defends"));
    // below the threshold a defence goes on until the air is gone
    frame();
    EXPECT_TRUE(c.flags & Character::DEFENDING);
    // Once started, a defence continues below the threshold and stops only when air is exhausted:
    // 10 - 10 = 0.
    EXPECT_FLOAT_EQ(0, c.air);
    EXPECT_EQ(1, global(c.lua, "defends"));
    frame();
    EXPECT_FALSE(c.flags & Character::DEFENDING);
    // Out of air, the defence ends and idle regain resumes: 0 + 5 = 5.
    EXPECT_FLOAT_EQ(5, c.air);
    // one defend event while it was held; code 0 when it stopped, and for standing still
    const std::vector<int32_t> want = {128, 0, 0};
    EXPECT_EQ(want, rec.codes());
}

TEST_F(CharacterTest, AHitDuringADefenceMakesTheNextPassDefendAgain) {
    Character& c = solo();
    Recorder rec;
    c.addListener(&rec);
    c.air = 100;
    pad(c).buttons[BUTTON_B] = true;
    frame();
    frame();
    EXPECT_EQ(1, global(c.lua, "defends"));
    // A hit while defending deals a quarter of the damage; the next frame starts a fresh defence,
    // so a second defend event (128) follows the hit event (256).
    c.hit(10, nullptr);
    EXPECT_FLOAT_EQ(97.5f, c.hp);  // a quarter of 10
    EXPECT_FLOAT_EQ(2.5f, global(c.lua, "lastDamage"));
    frame();
    EXPECT_EQ(2, global(c.lua, "defends"));
    const std::vector<int32_t> want = {128, 256, 128};
    EXPECT_EQ(want, rec.codes());
}

TEST_F(CharacterTest, ChargeGrowsUntilFullAndSpeaksAtFullVolume) {
    Character& c = solo();
    c.air = 100;
    pad(c).buttons[BUTTON_A] = true;
    // The first charging frame charges 8.25, each later frame adds 5, and the total is capped at
    // 25 (23.25 + 1.75).
    const float charges[] = {8.25f, 13.25f, 18.25f, 23.25f, 25};
    for (float want : charges) {
        frame();
        EXPECT_EQ(want, c.charge);
        EXPECT_TRUE(c.flags & Character::CHARGING);
    }
    // 100 - 25 = 75: air pays for the charge, with no regain while charging.
    EXPECT_FLOAT_EQ(75, c.air);  // no regain while charging
    c.speakSpeed = 0.5f;
    // A full charge is spoken at once at voiceVolume (100). speakBlock becomes speakSpeed, 0.5 s.
    frame();  // full: released though a is still held
    EXPECT_FALSE(c.flags & Character::CHARGING);
    EXPECT_TRUE(c.flags & Character::SPEAKING);
    EXPECT_EQ(1, global(c.lua, "says"));
    EXPECT_EQ(100, global(c.lua, "said"));
    EXPECT_EQ(0, c.charge);
    EXPECT_EQ(0.5f, c.speakBlock);
    // the speech blocks new charges until it ends
    frame(0.25f);
    EXPECT_TRUE(c.flags & Character::SPEAKING);
    EXPECT_FALSE(c.flags & Character::CHARGING);
    // Two 0.25 s frames use up the 0.5 s block. The speech ends, and because A is still held a new
    // charge starts in the same frame.
    frame(0.25f);
    EXPECT_FALSE(c.flags & Character::SPEAKING);
    EXPECT_TRUE(c.flags & Character::CHARGING);  // a still held: a new charge at once
}

TEST_F(CharacterTest, ChargeStartNeedsMoreAirThanAChargeAndAQuickReleaseSpeaksAtAThird) {
    Character& c = solo();
    // Capping regain at 25 keeps air at exactly 25, so the strict test "air above 25" fails.
    c.lungCapacity = 25;  // the regain stops at 25
    c.air = 25;
    pad(c).buttons[BUTTON_A] = true;
    frame();
    EXPECT_FALSE(c.flags & Character::CHARGING);
    EXPECT_EQ(25, c.air);
    c.air = 25.1f;
    frame();
    EXPECT_EQ(8.25f, c.charge);
    // 25.1 - 8.25: the first frame of a charge costs its opening 8.25.
    EXPECT_EQ(25.1f - 8.25f, c.air);
    pad(c).buttons[BUTTON_A] = false;
    frame();
    // A release after one frame speaks at 0.33 x voiceVolume = 33.
    EXPECT_FLOAT_EQ(33, global(c.lua, "said"));  // 0.33 x voiceVolume
}

TEST_F(CharacterTest, HitsSelfHitsAndDeath) {
    Character& c = solo();
    Recorder rec;
    c.addListener(&rec);
    c.hit(10, &c);
    EXPECT_FLOAT_EQ(90, c.hp);
    // A self-hit carries code 768, which is the hit code 256 plus 512.
    EXPECT_EQ(768, c.lastEvent.code);
    EXPECT_EQ(10, global(c.lua, "lastDamage"));
    EXPECT_EQ(0, global(c.lua, "lastSelf"));
    c.hit(5, nullptr);
    EXPECT_EQ(256, c.lastEvent.code);
    // With no attacker, the script's lastSelf is nil; with the fighter itself as attacker, it was
    // 0.
    EXPECT_TRUE(isNil(c.lua, "lastSelf"));
    // the event carries the fighter and its combo reference
    EXPECT_EQ(&c, rec.events.back().payload[0].p);
    EXPECT_EQ(EVENT_CHARACTER, rec.events.back().type);
    EXPECT_EQ(static_cast<int32_t>(fakeNow()), rec.events.back().start);
    // death: DEAD alone; no script, no input, physics still runs
    c.flags = Character::CONTROLLABLE | Character::MOVING;
    c.hit(100, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(Character::DEAD), c.flags);
    c.position.z = 50;
    pad(c).buttons[BUTTON_RIGHT] = true;
    const float x = c.position.x;
    const double updates = global(c.lua, "updates");
    frame();
    EXPECT_EQ(x, c.position.x);
    // Dead: input and the script are skipped, but gravity still lowers z from 50.
    EXPECT_LT(c.position.z, 50);
    EXPECT_EQ(updates, global(c.lua, "updates"));
    // raised by a script: loses DEAD in the next frame, acts in the one after
    c.hp = 5;
    c.flags |= Character::NOCHANGE;
    frame();
    // A positive hp clears DEAD in the next frame but does not move the fighter; other flags such
    // as NOCHANGE stay.
    EXPECT_EQ(static_cast<uint32_t>(Character::NOCHANGE), c.flags & ~Character::MOVING);
    EXPECT_EQ(x, c.position.x);
    frame();
    EXPECT_GT(c.position.x, x);
}

TEST_F(CharacterTest, RespawnRestoresInPlaceAndAStandingFighterReportsPauses) {
    Character& c = solo();
    Recorder rec;
    c.addListener(&rec);
    frames(2);
    // Two idle frames after spawning produce no events: pauses are reported only after an action.
    EXPECT_TRUE(rec.events.empty());  // nothing done yet: no pause to report
    pad(c).buttons[BUTTON_RIGHT] = true;
    frame();
    pad(c).buttons[BUTTON_RIGHT] = false;
    frames(2);
    const std::vector<int32_t> want = {5, 0, 0};
    // One walking frame (5), then a 0 for each of the two idle frames.
    EXPECT_EQ(want, rec.codes());
    c.hit(200, nullptr);
    c.air = 1;
    c.comboRef = 3;
    const Vec4 at = c.position;
    // Respawn restores hp, air and flags and clears comboRef, but keeps the position.
    c.respawn();
    EXPECT_EQ(100, c.hp);
    EXPECT_EQ(100, c.air);  // lungCapacity
    EXPECT_EQ(static_cast<uint32_t>(Character::CONTROLLABLE), c.flags);
    EXPECT_EQ(0, c.comboRef);
    EXPECT_EQ(at.x, c.position.x);
    rec.events.clear();
    frames(2);
    // After a respawn the fighter has done nothing yet, so no pauses are reported.
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(CharacterTest, DisabledIgnoresInputButTheScriptAndAirGoOn) {
    Character& c = solo();
    c.flags = Character::DISABLED;
    c.air = 10;
    pad(c).buttons[BUTTON_RIGHT] = true;
    const float x = c.position.x;
    frame();
    EXPECT_EQ(x, c.position.x);
    EXPECT_EQ(1, global(c.lua, "updates"));
    // Disabled: input is ignored, but update runs and air regains 10 + 5 = 15.
    EXPECT_FLOAT_EQ(15, c.air);
    // block freezes the whole pass, the speech timer included
    c.flags = Character::SPEAKING;
    c.speakBlock = 0.05f;
    c.block = 0.3f;
    // block counts down 0.3 - 0.1 = 0.2; while it is positive, the rest of the pass is skipped, so
    // the 0.05 s speech timer does not expire.
    frame();
    EXPECT_FLOAT_EQ(0.2f, c.block);
    EXPECT_TRUE(c.flags & Character::SPEAKING);
}

TEST_F(CharacterTest, SayWithoutAnArenaOnlySpeaks) {
    writeFile("early.lua", std::string(FIGHTER) +
                               "function init() setCharacter{speakSpeed = 2, hp = 10} say(50) end\n");
    Character c;
    c.rank = RANK_LOCAL;
    ASSERT_TRUE(c.init("early.lua"));
    EXPECT_TRUE(c.flags & Character::SPEAKING);
    // say inside init sets SPEAKING, but init then resets speakBlock to 0.
    EXPECT_EQ(0, c.speakBlock);  // init starts the fighter's timers afresh
    EXPECT_EQ(10, c.hp);
}

TEST_F(CharacterTest, ShadowFadesOverTheFirst256Pixels) {
    const struct {
        float z;
        int alpha;
    } cases[] = {{0, 255}, {1, 254}, {128, 127}, {255, 0}, {256, 0}, {1000, 0}};
    // Alpha is 255 - z, floored at 0: z = 128 gives 127, and z = 255 or more gives 0.
    for (const auto& k : cases) EXPECT_EQ(k.alpha, Character::shadowAlpha(k.z)) << k.z;
}

TEST_F(CharacterTest, PrintStateNamesTheFlags) {
    const struct {
        uint32_t flags;
        const char* text;
    } cases[] = {
        {0, " > STATE: [NONE]\n"},
        {0x400, " > STATE: [DISABLED]\n"},
        {0x1 | 0x20 | 0x200, " > STATE: [CONTROLLABLE][DEFENDING][DEAD]\n"},
    };
    for (const auto& k : cases) {
        StdoutCapture out;
        // With flags 0, the output is [NONE] rather than an empty list.
        Character::printState(k.flags);
        EXPECT_EQ(k.text, out.text());
    }
}

TEST_F(CharacterTest, ASpeechBubbleLastsTheSpeakSpeedInWholeMilliseconds) {
    writeFile("speech.xml", "<sprite><image>none.png</image></sprite>\n");
    makeArena(RANK_LOCAL);
    Character& c = addFighter("fighter.lua", RANK_LOCAL);
    c.speech.setSprite("speech.xml");
    ASSERT_TRUE(c.speech.hasSprite());
    const struct {
        float speakSpeed;
        int ms;
    } cases[] = {{0.7f, 700}, {0.9f, 900}, {0.29f, 290}, {0.35f, 350}, {2.3f, 2300},
                 {4.1f, 4100}, {1, 1000},   {0.1f, 100},  {0.0004f, 0}};
    for (const auto& k : cases) {
        c.speakSpeed = k.speakSpeed;
        c.say(1);
        // Each say adds a speech effect to the arena, so the newest one is the last in the list.
        ASSERT_FALSE(arena->effects.empty());
        EXPECT_EQ(k.ms / 1000.0f, arena->effects.back()->duration) << k.speakSpeed;
    }
}

// The bot: its temper, the controller it hands to its fighter, the frames in which it has
// nothing to play with, its choices (rethink, countering a charge, charge or approach by
// distance, a bot alone), its targets and the buttons of approach and retreat.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "GameplayFixture.h"
#include "gameplay/Bot.h"

using namespace gameplaytest;
using namespace testsupport;

namespace {

struct BotTest : GameplayTest {
    ControllerDummy botPad;
    Bot bot;

    void SetUp() override {
        GameplayTest::SetUp();
        makeArena();
        srand(12345);
    }
    // The bot plays the fighter in the fixture's arena; its temper and rethink are fixed.
    void play(Character& c, float aggro = 0.3f) {
        StdoutCapture quiet;
        bot.init();
        bot.setArena(arena.get());
        bot.setController(&botPad);
        bot.setCharacter(&c);
        bot.aggro = aggro;
        bot.rethinkTime = 100;
    }
    // The six buttons as a string "udlrab", '-' for a released one.
    std::string buttons() const {
        std::string s;
        for (int i = 0; i < BUTTON_COUNT; ++i) s += botPad.buttons[i] ? "udlrab"[i] : '-';
        return s;
    }
};

}  // namespace

TEST_F(BotTest, InitLogsAFreshTemperAndForgetsArenaAndFighter) {
    Character& c = addFighter();
    for (unsigned seed : {1u, 7u, 99u, 2024u}) {
        srand(seed);
        bot.setArena(arena.get());
        bot.setController(&botPad);
        bot.setCharacter(&c);
        bot.rethinkTime = 3;
        StdoutCapture out;
        bot.init();
        EXPECT_GE(bot.aggro, 0.1f);
        EXPECT_LT(bot.aggro, 0.6f);
        char line[64];
        snprintf(line, sizeof(line), "INFO: Bot.init: aggro: %f\n", bot.aggro);
        EXPECT_TRUE(contains(out.text(), line)) << out.text();
        EXPECT_EQ(nullptr, bot.arena);
        EXPECT_EQ(nullptr, bot.character);
        EXPECT_EQ(&botPad, bot.controller);
        EXPECT_EQ(0, bot.rethinkTime);
    }
}

TEST_F(BotTest, TheFighterGetsTheBotsControllerAndGivesItBackWhenReplaced) {
    Character& a = addFighter();
    Character& b = addFighter();
    bot.setController(&botPad);
    bot.setCharacter(&a);
    EXPECT_EQ(&botPad, a.controller);
    bot.setCharacter(&b);
    EXPECT_EQ(nullptr, a.controller);
    EXPECT_EQ(&botPad, b.controller);
    bot.setCharacter(nullptr);
    EXPECT_EQ(nullptr, b.controller);
    EXPECT_EQ(nullptr, bot.character);

    bot.setCharacter(&b);
    bot.clear();  // forgets the fighter without touching it
    EXPECT_EQ(nullptr, bot.character);
    EXPECT_EQ(nullptr, bot.arena);
    EXPECT_EQ(&botPad, b.controller);
}

TEST_F(BotTest, AFrameWithoutFighterArenaOrControllerDoesNothing) {
    Character& me = addFighter();
    addFighter();
    struct Case {
        const char* missing;
        bool arena, fighter, controller;
    } cases[] = {{"arena", false, true, true}, {"fighter", true, false, true}, {"controller", true, true, false}};
    for (const Case& k : cases) {
        Bot b;
        b.setArena(k.arena ? arena.get() : nullptr);
        b.setController(k.controller ? &botPad : nullptr);
        b.character = k.fighter ? &me : nullptr;
        botPad.buttons[BUTTON_LEFT] = true;
        for (int i = 0; i < 30; ++i) b.update(0.1f);
        EXPECT_EQ(0, b.actionTime) << k.missing;
        EXPECT_EQ(0, b.rethinkTime) << k.missing;
        EXPECT_EQ(Bot::ACTION_IDLE, b.action) << k.missing;
        EXPECT_EQ("--l---", buttons()) << k.missing;
        b.clear();
    }
}

TEST_F(BotTest, TheRethinkMovesTheTemperTowardTheBotsStanding) {
    struct Case {
        float own, other, aggro;
        float wantAggro, wantRethink;
    } cases[] = {
        // avg = 50 / 2 = 25: healthier, so bolder
        {100, 50, 0.3f, 0.3f + 0.05f, 0.5f * 100 / 100 + 0.05f},
        {100, 50, 0.6f, 0.6f, 0.55f},  // never beyond 0.6
        // avg = 100 / 2 = 50: weaker, so calmer
        {20, 100, 0.3f, 0.3f - 0.05f, 0.5f * 20 / 100 + 0.05f},
        {20, 100, 0.1f, 0.1f, 0.5f * 20 / 100 + 0.05f},  // never below 0.1
        {50, 100, 0.3f, 0.3f, 0.5f * 50 / 100 + 0.05f},  // exactly the average
    };
    Character& me = addFighter();
    Character& other = addFighter();
    for (const Case& k : cases) {
        play(me, k.aggro);
        bot.rethinkTime = 0;
        me.hp = k.own;
        other.hp = k.other;
        bot.decide();
        EXPECT_FLOAT_EQ(k.wantAggro, bot.aggro) << k.own << " vs " << k.other;
        EXPECT_EQ(k.wantRethink, bot.rethinkTime) << k.own << " vs " << k.other;
        // no rethink until its time is up
        bot.decide();
        EXPECT_FLOAT_EQ(k.wantAggro, bot.aggro);
    }
    EXPECT_EQ(0.55f, cases[0].wantRethink);
}

TEST_F(BotTest, ABotAloneIdles) {
    Character& me = addFighter();
    play(me);
    int longIdles = 0;
    for (int i = 0; i < 200; ++i) {
        bot.decide();
        ASSERT_EQ(Bot::ACTION_IDLE, bot.action);
        EXPECT_EQ(nullptr, bot.findNearest());
        if (bot.actionTime == 0.5f)
            ++longIdles;
        else
            EXPECT_TRUE(bot.actionTime >= 0.1f && bot.actionTime < 0.35f) << bot.actionTime;
    }
    EXPECT_GT(longIdles, 100);  // the short idle is chosen a quarter of the time
    EXPECT_LT(longIdles, 200);
}

TEST_F(BotTest, AChargingOpponentIsAnsweredByTemper) {
    Character& me = addFighter();
    Character& other = addFighter();
    me.position = Vec4(100, 300, 0, 0);
    other.position = Vec4(300, 300, 0, 0);
    other.flags |= Character::CHARGING;
    // always bold: a short charge of its own
    play(me, 1.0f);
    for (int i = 0; i < 50; ++i) {
        bot.decide();
        EXPECT_EQ(Bot::ACTION_CHARGE, bot.action);
        EXPECT_LT(bot.actionTime, 0.3f);
    }
    // bold, but someone speaks: a tenth of a second of waiting
    other.flags |= Character::SPEAKING;
    bot.decide();
    EXPECT_EQ(Bot::ACTION_IDLE, bot.action);
    EXPECT_EQ(0.1f, bot.actionTime);
    other.flags &= ~Character::SPEAKING;
    // never bold: a short defence, or a retreat from the nearest
    play(me, 0.0f);
    int defends = 0, retreats = 0;
    for (int i = 0; i < 100; ++i) {
        bot.decide();
        if (bot.action == Bot::ACTION_DEFEND) {
            ++defends;
            EXPECT_LT(bot.actionTime, 0.5f);
        } else {
            ASSERT_EQ(Bot::ACTION_RETREAT, bot.action);
            ++retreats;
            EXPECT_EQ(&other, bot.target);
            EXPECT_GE(bot.actionTime, 1.0f);
            EXPECT_LT(bot.actionTime, 1.25f);
        }
    }
    EXPECT_GT(defends, 20);
    EXPECT_GT(retreats, 20);
}

TEST_F(BotTest, ANearTargetIsChargedAFarOneApproached) {
    Character& me = addFighter();
    Character& other = addFighter();
    me.position = Vec4(100, 300, 0, 0);
    struct Case {
        float x;
        bool charges;
    } cases[] = {{350, true}, {351, false}};  // 250 pixels away, or one more
    for (const Case& k : cases) {
        other.position = Vec4(k.x, 300, 0, 0);
        other.flags |= Character::SPEAKING;  // no short idle
        play(me, 0.0f);
        int charges = 0, approaches = 0;
        for (int i = 0; i < 200; ++i) {
            bot.decide();
            EXPECT_EQ(&other, bot.target);
            if (bot.action == Bot::ACTION_CHARGE) {
                ++charges;
                EXPECT_GE(bot.actionTime, 0.5f);
                EXPECT_LT(bot.actionTime, 0.5f + me.speakSpeed);
            } else {
                ASSERT_EQ(Bot::ACTION_APPROACH, bot.action);
                ++approaches;
                EXPECT_GE(bot.actionTime, 0.5f);
                EXPECT_LT(bot.actionTime, 1.25f);
            }
        }
        if (k.charges) {
            EXPECT_GT(charges, 120) << k.x;  // three times in four
            EXPECT_GT(approaches, 20) << k.x;
        } else {
            EXPECT_EQ(0, charges) << k.x;
        }
    }
}

TEST_F(BotTest, NearestAndWeakestTargets) {
    Character& me = addFighter();
    Character& a = addFighter();
    Character& b = addFighter();
    play(me);
    me.position = Vec4(400, 300, 0, 0);
    // equal distances (height counts): the later one
    a.position = Vec4(300, 300, 0, 0);
    b.position = Vec4(400, 300, 100, 0);
    EXPECT_EQ(&b, bot.findNearest());
    // a dead opponent can be the nearest, never the weakest
    a.position = Vec4(390, 300, 0, 0);
    a.hp = 0;
    b.hp = 80;
    EXPECT_EQ(&a, bot.findNearest());
    EXPECT_EQ(&b, bot.findWeakest());
    // equal health: the later one; lower health wins
    a.hp = 80;
    EXPECT_EQ(&b, bot.findWeakest());
    a.hp = 79;
    EXPECT_EQ(&a, bot.findWeakest());
    a.hp = -1;
    b.hp = 0;
    EXPECT_EQ(nullptr, bot.findWeakest());
}

TEST_F(BotTest, ApproachAndRetreatPressTheirDirections) {
    Character& me = addFighter();
    Character& other = addFighter();
    struct Case {
        int32_t action;
        Vec4 target;
        const char* want;
    } cases[] = {
        {Bot::ACTION_APPROACH, Vec4(490, 300, 0, 0), "------"},  // 90 to the right
        {Bot::ACTION_APPROACH, Vec4(501, 300, 0, 0), "---r--"},
        {Bot::ACTION_APPROACH, Vec4(299, 300, 0, 0), "--l---"},
        {Bot::ACTION_APPROACH, Vec4(400, 401, 0, 0), "-d----"},
        {Bot::ACTION_APPROACH, Vec4(250, 150, 0, 0), "u-l---"},
        {Bot::ACTION_APPROACH, Vec4(400, 300, 500, 0), "------"},  // above: height is no direction
        {Bot::ACTION_RETREAT, Vec4(400, 100, 0, 0), "------"},     // straight above
        {Bot::ACTION_RETREAT, Vec4(400, 500, 0, 0), "------"},     // straight below
        {Bot::ACTION_RETREAT, Vec4(450, 300, 0, 0), "--l---"},
        {Bot::ACTION_RETREAT, Vec4(200, 300, 0, 0), "---r--"},
        {Bot::ACTION_RETREAT, Vec4(430, 500, 0, 0), "------"},  // x share 0.148: stands
        {Bot::ACTION_RETREAT, Vec4(500, 500, 0, 0), "--l---"},  // x share 0.447
        {Bot::ACTION_DEFEND, Vec4(500, 300, 0, 0), "-----b"},
        {Bot::ACTION_CHARGE, Vec4(500, 300, 0, 0), "----a-"},
        {Bot::ACTION_IDLE, Vec4(500, 300, 0, 0), "------"},
    };
    play(me);
    for (const Case& k : cases) {
        me.position = Vec4(400, 300, 0, 0);
        other.position = k.target;
        bot.target = &other;
        bot.action = k.action;
        bot.actionTime = 5;
        for (bool& b : botPad.buttons) b = true;
        bot.update(0.1f);
        EXPECT_EQ(k.want, buttons()) << k.action << " from " << k.target.x << ", " << k.target.y;
    }
}

TEST_F(BotTest, AFrameThatDecidesPressesNothingNew) {
    Character& me = addFighter();
    addFighter();
    play(me);
    bot.action = Bot::ACTION_CHARGE;
    bot.actionTime = 0.15f;
    bot.update(0.1f);
    EXPECT_EQ("----a-", buttons());
    bot.update(0.1f);  // the time is up: a new choice, the buttons as they were
    EXPECT_EQ("----a-", buttons());
    EXPECT_GT(bot.actionTime, 0);
}

TEST_F(BotTest, ATargetThatLeftTheArenaIsChosenAgain) {
    Character& me = addFighter();
    Character& stays = addFighter();
    Character* leaves = new Character();
    leaves->rank = RANK_SERVER;
    ASSERT_TRUE(leaves->init("fighter.lua"));
    leaves->id = 77;
    arena->addCharacter(leaves);
    me.position = Vec4(100, 300, 0, 0);
    stays.position = Vec4(700, 300, 0, 0);
    leaves->position = Vec4(400, 300, 0, 0);
    play(me);
    bot.target = leaves;
    bot.action = Bot::ACTION_APPROACH;
    bot.actionTime = 5;
    bot.update(0.1f);
    EXPECT_EQ("---r--", buttons());

    arena->removeCharacter(leaves);
    delete leaves;  // a bot never looks at it again
    for (int i = 0; i < 100; ++i) {
        bot.update(0.1f);
        EXPECT_TRUE(bot.target == nullptr || bot.target == &stays);
    }
    bot.target = &stays;
    bot.action = Bot::ACTION_APPROACH;
    bot.actionTime = 5;
    bot.update(0.1f);
    EXPECT_EQ("---r--", buttons());
}

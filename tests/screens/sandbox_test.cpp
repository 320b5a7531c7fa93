// The sandbox's fight in this test's window: both fighters placed and facing each other,
// the keyboard player's fighter walking under real key presses, the bot pressing its
// buttons, and a dead fighter that stays dead.
#include "ScreenFixture.h"
#include "core/Controller.h"
#include "screens/Sandbox.h"

using namespace screentest;
using testsupport::contains;

namespace {

struct SandboxTest : ScreenTest {
    void SetUp() override { start(); }

    void frame(Sandbox& sandbox, float dt = 0.05f) {
        SDL_PumpEvents();
        sandbox.frame(dt);
        Render::flip();
    }
};

}  // namespace

TEST_F(SandboxTest, TheKeyboardPlayerFightsTheBot) {
    Sandbox sandbox;
    sandbox.setUp();
    EXPECT_TRUE(contains(logText(), "INFO: Bot.init: aggro: "));
    ASSERT_EQ(2u, sandbox.arena.characters.size());
    EXPECT_EQ(0, sandbox.player.id);
    EXPECT_EQ(1, sandbox.opponent.id);
    EXPECT_EQ(ControllerManager::get(1), sandbox.player.controller);
    EXPECT_EQ(&sandbox.botController, sandbox.opponent.controller);
    EXPECT_EQ(&sandbox.opponent, sandbox.bot.character);
    // the arena's first two starts, facing the middle
    EXPECT_FLOAT_EQ(160, sandbox.player.position.x);
    EXPECT_FLOAT_EQ(455, sandbox.player.position.y);
    EXPECT_EQ(DIR_RIGHT, sandbox.player.direction);
    EXPECT_FLOAT_EQ(640, sandbox.opponent.position.x);
    EXPECT_EQ(DIR_LEFT, sandbox.opponent.direction);

    frame(sandbox, 0);
    hold("d", {SDLK_d});  // the second keyboard's right
    for (int i = 0; i < 10; ++i) frame(sandbox);
    release("d");
    const float walked = sandbox.player.position.x - 160;
    EXPECT_NEAR(sandbox.player.moveSpeed * 0.5f, walked, sandbox.player.moveSpeed * 0.1f);
    hold("a", {SDLK_a});
    for (int i = 0; i < 4; ++i) frame(sandbox);
    release("a");
    EXPECT_LT(sandbox.player.position.x, 160 + walked);
    EXPECT_EQ(DIR_LEFT, sandbox.player.direction);

    bool botPressed = false;
    for (int i = 0; i < 100 && !botPressed; ++i) {
        frame(sandbox);
        for (bool b : sandbox.botController.buttons) botPressed |= b;
    }
    EXPECT_TRUE(botPressed);

    sandbox.frame(0);
    Render::flushBatch();
    testsupport::saveArtifact(testsupport::Screenshot(800, 600), "screens.sandbox.fight");
    Render::flip();

    // no game mode: a fighter that dies stays dead
    sandbox.opponent.hit(10 * sandbox.opponent.maxHp, &sandbox.player);
    ASSERT_TRUE(sandbox.opponent.flags & Character::DEAD);
    for (int i = 0; i < 60; ++i) frame(sandbox);
    EXPECT_TRUE(sandbox.opponent.flags & Character::DEAD);
}

TEST_F(SandboxTest, WithoutKeyboardControllersThePlayerStandsIdle) {
    ControllerManager::clear();
    Sandbox sandbox;
    sandbox.setUp();
    EXPECT_EQ(&sandbox.idle, sandbox.player.controller);
    for (int i = 0; i < 5; ++i) frame(sandbox);
    EXPECT_FLOAT_EQ(160, sandbox.player.position.x);
}

// The arena's script may look at its fighters until its state closes: the sandbox lets the
// arena go before the fighters it lists.
TEST_F(SandboxTest, TheArenaGoesBeforeItsFighters) {
    {
        Sandbox sandbox;
        sandbox.setUp();
        ASSERT_TRUE(sandbox.arena.lua.doString(
            "keep = setmetatable({}, {__gc = function()"
            " print('finaliser: ' .. tostring(getCharacterName(0)) .. ', ' .. tostring(getCharacterName(1)))"
            " end})"));
    }
    EXPECT_TRUE(contains(logText(), "finaliser: Krzykacz, Krzykacz\n")) << logText();
}

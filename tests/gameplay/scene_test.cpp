// The game's own fighter and arena from the packed game folder: their scripts at rank 2,
// the default fighter's combo in play, and a drawn scene of two fighters in the arena
// "osmiornica" with a speech bubble (saved as a PNG for a person to look at).
#include <gtest/gtest.h>
#include <SDL/SDL.h>
#include <SDL/SDL_image.h>
#include <unistd.h>

#include <memory>

#include "GameplayFixture.h"
#include "Screen.h"
#include "core/Resource.h"
#include "graphics/Render.h"
#include "graphics/SpriteManager.h"

using namespace gameplaytest;
using namespace testsupport;

namespace {

const char* const FIGHTER_SCRIPT = "character/default/init.lua";
const char* const ARENA_SCRIPT = "arena/osmiornica/init.lua";

// The assembled game folder as the working directory, its archive open.
struct SceneTest : ::testing::Test {
    std::unique_ptr<GameFolder> folder;
    std::unique_ptr<Arena> arena;
    std::vector<std::unique_ptr<Character>> fighters;
    std::vector<std::unique_ptr<ControllerDummy>> pads;

    void SetUp() override {
        folder.reset(new GameFolder);
        ASSERT_TRUE(folder->ok());
        fakeNow() = 100000;
        Clock::setSource(fakeClock);
    }
    void TearDown() override {
        fighters.clear();
        arena.reset();
        pads.clear();
        Clock::setSource(nullptr);
        folder.reset();
    }

    void scene(int rank, int count) {
        arena.reset(new Arena());
        arena->rank = rank;
        ASSERT_TRUE(arena->init(ARENA_SCRIPT));
        for (int i = 0; i < count; ++i) {
            fighters.emplace_back(new Character());
            pads.emplace_back(new ControllerDummy());
            Character& c = *fighters.back();
            c.rank = rank;
            ASSERT_TRUE(c.init(FIGHTER_SCRIPT));
            c.id = i;
            c.controller = pads.back().get();
            arena->addCharacter(&c);
        }
    }
    void frames(int n, float dt) {
        for (int i = 0; i < n; ++i) {
            fakeNow() += static_cast<uint32_t>(dt * 1000 + 0.5f);
            arena->update(dt);
        }
    }
};

// The window as well, for drawing.
struct DrawnSceneTest : SceneTest {
    void SetUp() override {
        SceneTest::SetUp();
        Render::setCaption("Vesmora");
        ASSERT_TRUE(Render::init(800, 600, false)) << SDL_GetError();
        Render::flip();
    }
    void TearDown() override {
        fighters.clear();
        arena.reset();
        SpriteManager::clear();
        Render::clear();
        SceneTest::TearDown();
    }
    Screenshot shot(const std::string& name) {
        Render::flushBatch();
        Screenshot s(800, 600);
        saveArtifact(s, name);
        return s;
    }
};

// Pixels within a box that are near a colour.
int count(const Screenshot& s, int x0, int y0, int x1, int y1, Rgba colour, int tolerance) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(600, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(800, x1); ++x)
            if (near(s.at(x, y), colour, tolerance)) ++n;
    return n;
}

}  // namespace

TEST_F(SceneTest, TheDefaultFighterAndOsmiornicaAtRank2) {
    StdoutCapture out;
    Character c;
    c.rank = RANK_SERVER;
    ASSERT_TRUE(c.init(FIGHTER_SCRIPT));
    EXPECT_FALSE(contains(out.text(), "FAIL")) << out.text();
    EXPECT_EQ("Krzykacz", c.name);
    EXPECT_EQ(100, c.maxHp);
    EXPECT_EQ(100, c.hp);
    EXPECT_EQ(150, c.moveSpeed);
    EXPECT_EQ(4, c.voiceVolume);
    EXPECT_EQ(0.6f, c.speakSpeed);
    EXPECT_EQ(100, c.lungCapacity);
    EXPECT_EQ(30, c.airUsage);
    ASSERT_EQ(1u, c.comboManager.combos.size());
    EXPECT_EQ((std::vector<int32_t>{32, 1, 64}), c.comboManager.combos.front().codes);

    Arena a;
    a.rank = RANK_SERVER;
    ASSERT_TRUE(a.init(ARENA_SCRIPT));
    EXPECT_EQ(40, a.min.x);
    EXPECT_EQ(330, a.min.y);
    EXPECT_EQ(760, a.max.x);
    EXPECT_EQ(580, a.max.y);
    EXPECT_EQ(10, a.noise);
    ASSERT_EQ(8u, a.startPositions.size());
    EXPECT_EQ(160, a.startPositions[0].x);
    EXPECT_EQ(640, a.startPositions[1].x);
}

TEST_F(SceneTest, TheRunningShoutLeapsShoutsOnLandingAndEnds) {
    scene(RANK_SERVER, 2);
    Character& runner = *fighters[0];
    Character& target = *fighters[1];
    ASSERT_EQ(DIR_RIGHT, runner.direction);
    const float dt = 1.0f / 60;
    pads[0]->buttons[BUTTON_A] = pads[0]->buttons[BUTTON_RIGHT] = true;
    frames(10, dt);  // charge while walking right
    pads[0]->buttons[BUTTON_A] = false;
    frames(1, dt);
    ASSERT_TRUE(runner.inCombo());
    const float x = runner.position.x;
    float top = 0;
    int n = 0;
    while (runner.inCombo() && n++ < 300) {
        frames(1, dt);
        top = std::max(top, runner.position.z);
    }
    EXPECT_FALSE(runner.inCombo());
    EXPECT_GT(top, 40);                      // it leapt
    EXPECT_GT(runner.position.x, x + 100);   // forward
    EXPECT_TRUE(runner.flags & Character::SPEAKING);  // and shouted as it landed
    EXPECT_LT(target.hp, target.maxHp);
    // then it plays again
    pads[0]->buttons[BUTTON_RIGHT] = false;
    frames(60, dt);
    pads[0]->buttons[BUTTON_A] = true;
    frames(1, dt);
    EXPECT_TRUE(runner.flags & Character::CHARGING);
}

TEST_F(DrawnSceneTest, TwoFightersInOsmiornicaWithASpeechBubble) {
    scene(RANK_LOCAL, 2);
    Character& speaker = *fighters[0];
    Character& listener = *fighters[1];
    speaker.position = Vec4(300, 460, 0, 0);
    listener.position = Vec4(470, 440, 0, 0);
    listener.direction = DIR_LEFT;
    const float dt = 1.0f / 60;
    pads[0]->buttons[BUTTON_A] = true;
    frames(25, dt);  // a full charge
    pads[0]->buttons[BUTTON_A] = false;
    frames(18, dt);  // the bubble fully shown, both fighters in the air
    ASSERT_EQ(1u, arena->effects.size());
    ASSERT_TRUE(speaker.flags & Character::SPEAKING);
    EXPECT_GT(speaker.position.z, 0);
    EXPECT_LT(listener.hp, listener.maxHp);

    arena->draw();
    Screenshot s = shot("DrawnSceneTest.TwoFightersInOsmiornicaWithASpeechBubble");

    // the background where nobody stands is the picture itself
    SDL_Surface* loaded = IMG_Load((sourceDir() + "/data/arena/osmiornica/bg.png").c_str());
    ASSERT_NE(nullptr, loaded);
    SDL_Surface* bg = SDL_CreateRGBSurface(SDL_SWSURFACE, 800, 600, 32, 0xff, 0xff00, 0xff0000, 0xff000000);
    SDL_BlitSurface(loaded, nullptr, bg, nullptr);
    SDL_LockSurface(bg);
    const uint8_t* px = static_cast<const uint8_t*>(bg->pixels);
    for (const auto& p : {std::make_pair(20, 20), std::make_pair(700, 560), std::make_pair(400, 100)}) {
        const uint8_t* q = px + p.second * bg->pitch + p.first * 4;
        EXPECT_PRED_FORMAT2([](const char*, const char*, Rgba got, Rgba want) {
            return near(got, want, 2) ? ::testing::AssertionSuccess()
                                      : ::testing::AssertionFailure() << describe(got) << " not " << describe(want);
        }, s.at(p.first, p.second), (Rgba{q[0], q[1], q[2], 255}));
    }
    SDL_UnlockSurface(bg);
    SDL_FreeSurface(bg);
    SDL_FreeSurface(loaded);

    // both bodies (the blue of their shirts) at their places, lifted by their height
    const Rgba shirt = {52, 120, 200, 255};
    for (Character* c : {&speaker, &listener}) {
        const int x = static_cast<int>(c->position.x);
        const int feet = static_cast<int>(c->position.y - c->position.z);
        EXPECT_GT(count(s, x - 32, feet - 62, x + 32, feet + 2, shirt, 3), 40) << c->id;
    }
    // the bubble (its paper) above and to the right of the speaker's mouth
    const Rgba paper = {255, 255, 245, 255};
    const int mx = static_cast<int>(speaker.position.x) + 11;
    const int my = static_cast<int>(speaker.position.y - speaker.position.z) - 42;
    EXPECT_GT(count(s, mx, my - 48, mx + 80, my, paper, 3), 500);
    EXPECT_LT(count(s, mx - 120, my - 48, mx - 40, my, paper, 3), 10);
}

TEST_F(DrawnSceneTest, TheShadowFadesWithHeightAndDecorationsAreFreed) {
    scene(RANK_LOCAL, 2);
    Character& low = *fighters[0];
    Character& high = *fighters[1];
    low.position = Vec4(200, 500, 0, 0);
    high.position = Vec4(600, 500, 200, 0);
    arena->draw();
    Screenshot s = shot("DrawnSceneTest.TheShadowFadesWithHeightAndDecorationsAreFreed");
    // the shadow's edge beside the feet: darker under the fighter on the floor
    auto brightness = [&](int x, int y) {
        Rgba c = s.at(x, y);
        return c.r + c.g + c.b;
    };
    const int groundLow = brightness(200 + 16, 502);
    const int groundHigh = brightness(600 + 16, 502);
    const int sand = brightness(400, 502);
    EXPECT_LT(groundLow, groundHigh);
    EXPECT_LE(groundHigh, sand + 6);

    // decorations hold their sprites until the arena goes
    const int before = SpriteManager::count();
    arena->lua.doString("setArena{back = {{1, 2, 'arena/default/bg.xml'}}}");
    EXPECT_EQ(before + 1, SpriteManager::count());
    fighters.clear();
    arena.reset();
    EXPECT_LT(SpriteManager::count(), before + 1);
}

TEST_F(DrawnSceneTest, AFighterWithoutABodyDrawsNothingAndItsBubbleStandsAtItsFeet) {
    scene(RANK_LOCAL, 2);
    Character& c = *fighters[0];
    c.sprite.release();
    c.position = Vec4(300, 460, 0, 0);
    fighters[1]->position = Vec4(700, 560, 0, 0);
    c.say(10);
    ASSERT_EQ(1u, arena->effects.size());
    frames(12, 1.0f / 60);  // past the fade-in
    arena->draw();
    Screenshot s = shot("DrawnSceneTest.AFighterWithoutABodyDrawsNothingAndItsBubbleStandsAtItsFeet");
    const Rgba shirt = {52, 120, 200, 255};
    const Rgba paper = {255, 255, 245, 255};
    EXPECT_EQ(0, count(s, 268, 390, 332, 470, shirt, 3));
    // the bubble's tail tip (6, 46 of its frame) on the fighter's position
    EXPECT_GT(count(s, 294, 414, 374, 462, paper, 3), 500);
}

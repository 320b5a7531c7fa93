/*
 * Loads the game's shipped content through its own loaders and checks it: the default fighter's
 * sprite and animations, its shadow in two description formats, the default arena background drawn
 * with fighters in every pose, and the window icon. The fixture assembles a game folder, insists
 * the icon is not a loose file so every read goes through the archive, then opens the 800x600
 * window that textures need; TearDown closes the window before the folder goes.
 */
#include <gtest/gtest.h>
#include <SDL/SDL.h>
#include <unistd.h>

#include <string>

#include "GraphicsFixture.h"
#include "core/Resource.h"
#include "graphics/Image.h"
#include "graphics/Render.h"
#include "graphics/SpriteInstance.h"
#include "graphics/SpriteManager.h"

using namespace testsupport;

namespace {

// The game's own content, read from the packed archive of the assembled game folder.
struct ContentTest : ::testing::Test {
    std::unique_ptr<GameFolder> folder;
    void SetUp() override {
        folder.reset(new GameFolder);
        ASSERT_TRUE(folder->ok());
        // access returns 0 when the file exists, so a loose copy in the working directory would
        // let reads succeed without the archive.
        ASSERT_FALSE(access("icon.bmp", F_OK) == 0) << "only the archive should hold the content";
        Render::setCaption("Vesmora");
        ASSERT_TRUE(Render::init(800, 600, false)) << SDL_GetError();
        Render::flip();
    }
    void TearDown() override {
        Render::clear();
        folder.reset();
    }
};

const char* FIGHTER_ANIMATIONS[] = {"defending", "speaking", "falling", "moving", "dead"};

}  // namespace

TEST_F(ContentTest, DefaultFighterHasEveryAnimationInBothFacings) {
    StdoutCapture out;
    SpriteInstance body("character/default/character.xml");
    ASSERT_TRUE(body.hasSprite());
    Graphics::Sprite* sprite = body.getSprite();
    ASSERT_NE(nullptr, sprite->getImage());
    // The game prints FAIL lines when something does not load, so capturing stdout around the load
    // catches problems the sprite would otherwise hide.
    EXPECT_FALSE(contains(out.text(), "FAIL")) << out.text();
    for (const char* name : FIGHTER_ANIMATIONS) {
        SpriteAnimation* animation = sprite->getAnimation(name);
        ASSERT_NE(nullptr, animation) << name;
        EXPECT_NE(0, sprite->getAnimationIndex(name)) << name << " must not be the first";
    }
    // Every animation, named or not, needs separate right and left facings with matching frame
    // counts, and asking for down must give the right-facing one.
    for (unsigned a = 0; a < sprite->getAnimationCount(); ++a) {
        SpriteAnimation* animation = sprite->getAnimation(a);
        const SpriteDirection* right = animation->getDirection(DIR_RIGHT);
        const SpriteDirection* left = animation->getDirection(DIR_LEFT);
        ASSERT_TRUE(right && left) << a;
        EXPECT_NE(right, left) << a;
        EXPECT_GT(right->getFrameCount(), 0u);
        EXPECT_EQ(right->getFrameCount(), left->getFrameCount());
        EXPECT_EQ(right, animation->getDirection(DIR_DOWN));
        // speech bubbles attach at the mouth, on the side the fighter faces
        EXPECT_GT(right->getFrame(0)->ax, 0);
        EXPECT_LT(left->getFrame(0)->ax, 0);
        EXPECT_LT(right->getFrame(0)->ay, 0);
    }
    SpriteInstance shadow("character/default/shadow.xml");
    ASSERT_TRUE(shadow.hasSprite());
    // The same shadow in its .xml and .spr descriptions must come out with equal frame width and
    // origin height.
    SpriteInstance shadowText("character/default/shadow.spr");
    ASSERT_TRUE(shadowText.hasSprite());
    EXPECT_EQ(shadow.getFrameWidth(), shadowText.getFrameWidth());
    EXPECT_EQ(shadow.getFrameOriginY(), shadowText.getFrameOriginY());
}

TEST_F(ContentTest, ArenaWithFightersDraws) {
    SpriteInstance bg("arena/default/bg.xml");
    SpriteInstance bgText("arena/default/bg.spr");
    ASSERT_TRUE(bg.hasSprite());
    ASSERT_TRUE(bgText.hasSprite());
    EXPECT_EQ(800, bg.getFrameWidth());
    EXPECT_EQ(600, bgText.getFrameHeight());

    Render::drawSprite(&bg, 0, 0, 0, 0);
    const char* poses[] = {"standing", "moving", "falling", "speaking", "defending", "dead"};
    for (int i = 0; i < 6; ++i) {
        for (int side = 0; side < 2; ++side) {
            SpriteInstance fighter("character/default/character.xml");
            SpriteInstance shadow("character/default/shadow.xml");
            fighter.setAnimation(poses[i]);
            fighter.setDirection(side ? DIR_LEFT : DIR_RIGHT);
            fighter.update(0.3f);
            // Pose i facing right stands at x 70 + 120i, y 470; facing left it sits 50 further
            // right and 60 lower, so pose 0 facing right is the fighter the chest check samples.
            float x = 70.0f + i * 120 + side * 50, y = 470.0f + side * 60;
            Render::drawSprite(&shadow, x, y, 0, 0);
            Render::drawSprite(&fighter, x, y, 0, 0);
        }
    }
    // Everything is still batched until this flush; the fixture is not a WindowTest, so there is
    // no shot() and the picture is saved by hand.
    Render::flushBatch();
    Screenshot s(800, 600);
    saveArtifact(s, "ContentTest.ArenaWithFightersDraws");
    // the wall's top is dark blue-violet, the floor warm
    Rgba wall = s.at(400, 20), floor = s.at(20, 590);
    EXPECT_GT(wall.b, wall.r);
    EXPECT_GT(floor.r, floor.b);
    // a fighter's body colour at its chest, facing right at x 70
    Rgba chest = s.at(70, 470 - 25);
    EXPECT_GT(chest.b, chest.r) << describe(chest);
}

TEST_F(ContentTest, IconIsAWindowIconPicture) {
    char* bytes = Resource::read("icon.bmp");
    ASSERT_NE(nullptr, bytes);
    // The last argument makes SDL free the memory stream, not the bytes under it, which are
    // deleted once the surface is decoded; lastSize gives the length of the read just made.
    SDL_Surface* icon = SDL_LoadBMP_RW(SDL_RWFromMem(bytes, static_cast<int>(Resource::lastSize())), 1);
    delete[] bytes;
    ASSERT_NE(nullptr, icon);
    EXPECT_EQ(32, icon->w);
    EXPECT_EQ(32, icon->h);
    SDL_FreeSurface(icon);
}

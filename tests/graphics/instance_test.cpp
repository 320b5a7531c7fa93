/*
 * Tests sprite instances, which hold a reference on a shared Sprite and track the chosen
 * animation, direction slot, frame and elapsed time. makeSprite builds a sprite in code with exact
 * frame sizes, origins and anchors, so results can be checked by number. The tests cover the
 * starting selection and how frames loop by speed. They check that reselecting an animation keeps
 * its time and that reference counts follow copies and releases. Empty animations, bad indices and
 * odd speeds must neither hang nor crash. The last two tests show how SpriteAnimation fills its
 * eight direction slots and how Sprite finds animations by index and name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "graphics/Sprite.h"
#include "graphics/SpriteInstance.h"

namespace {

// A sprite without an image: animation 0 "stand" (one frame), animation 1 "walk" with
// `frames` frames at `speed` in the default slot and one frame facing left.
Graphics::Sprite* makeSprite(float speed = 8, int frames = 4) {
    Graphics::Sprite* sprite = new Graphics::Sprite("");
    SpriteAnimation* stand = new SpriteAnimation();
    SpriteDirection* still = new SpriteDirection(0, 0);
    // The arguments are cell x, y, width, height, then origin (5, 19) and anchor (3, 4), as the
    // first test reads them back.
    still->addFrame(SpriteFrame(0, 0, 10, 20, 5, 19, 3, 4));
    stand->setDirection(DIR_DOWN, still);
    sprite->addAnimation(stand, "stand");
    SpriteAnimation* walk = new SpriteAnimation();
    SpriteDirection* down = new SpriteDirection(speed, 0);
    for (int i = 0; i < frames; ++i) down->addFrame(SpriteFrame(i * 10, 0, 10, 20, 0, 0, 0, 0));
    SpriteDirection* left = new SpriteDirection(speed, 0);
    // The left frame is 11 wide so the tests can tell by width which direction was chosen.
    left->addFrame(SpriteFrame(0, 40, 11, 21, 0, 0, 0, 0));
    walk->setDirection(DIR_DOWN, down);
    walk->setDirection(DIR_LEFT, left);
    sprite->addAnimation(walk, "walk");
    return sprite;
}

}  // namespace

TEST(SpriteInstance, StartsAtAnimationZeroInTheDefaultSlot) {
    SpriteInstance instance(makeSprite());
    EXPECT_EQ(0, instance.getAnimationIndex());
    EXPECT_EQ(DIR_DOWN, instance.getDirectionIndex());
    EXPECT_EQ(0, instance.getFrameIndex());
    int w, h, x, y;
    instance.getFrameSize(w, h);
    instance.getFrameOrigin(x, y);
    EXPECT_EQ(10, w);
    EXPECT_EQ(20, h);
    EXPECT_EQ(5, x);
    EXPECT_EQ(19, y);
    instance.getFrameAnchor(x, y);
    EXPECT_EQ(3, x);
    EXPECT_EQ(4, y);
    EXPECT_EQ(1, instance.getSprite()->getRefs());
}

TEST(SpriteInstance, LoopsThroughItsFrames) {
    SpriteInstance instance(makeSprite(8, 4));
    instance.setAnimation("walk");
    // Time is counted in frames: 8 x 0.3 s gives 2.4, frame 2; at 0.5 s it reaches 4.0, which
    // wraps to frame 0 of 4.
    int expected[] = {0, 1, 2, 3, 0};  // after 0.1 s, 0.2 s, ... 0.5 s
    for (int step = 0; step < 5; ++step) {
        instance.update(0.1f);
        EXPECT_EQ(expected[step], instance.getFrameIndex()) << "after " << step + 1 << " updates";
        if (step == 2) {
            EXPECT_NEAR(2.4f, instance.getTime(), 1e-5f);
        }
    }
    SpriteInstance one(makeSprite(10, 1));
    one.setAnimation(1);
    one.update(0.25f);
    // Time wraps by the frame count: 10 x 0.25 s is 2.5 frames, which leaves 0.5 in a one-frame
    // loop.
    EXPECT_FLOAT_EQ(0.5f, one.getTime());
    EXPECT_EQ(0, one.getFrameIndex());
}

TEST(SpriteInstance, ReselectingKeepsTimeAndDirectionSurvivesChanges) {
    SpriteInstance instance(makeSprite());
    instance.setAnimation("walk");
    instance.update(0.15f);
    // After 0.15 s at speed 8 the time is 1.2 (frame 1); reselecting "walk" and its own slot keep
    // that, while the one-frame left slot gives 0.
    instance.setAnimation("walk");
    instance.setDirection(DIR_DOWN);
    EXPECT_EQ(1, instance.getFrameIndex());
    instance.setDirection(DIR_LEFT);
    EXPECT_EQ(0, instance.getFrameIndex());
    EXPECT_EQ(11, instance.getFrameWidth());
    // A new sprite restarts at animation 0 but keeps the direction, so "walk" again shows the
    // 11-wide left frame.
    instance.setSprite(makeSprite());  // new sprite: animation 0, still facing left
    EXPECT_EQ(DIR_LEFT, instance.getDirectionIndex());
    instance.setAnimation("walk");
    EXPECT_EQ(11, instance.getFrameWidth());
    // An unknown name falls back to animation 0.
    instance.setAnimation("no such");  // selects animation 0
    EXPECT_EQ(0, instance.getAnimationIndex());
}

TEST(SpriteInstance, SharedSpriteLivesWhileHeld) {
    Graphics::Sprite* sprite = makeSprite();
    SpriteInstance a(sprite);
    {
        SpriteInstance b(a);
        EXPECT_EQ(2, sprite->getRefs());
        // The count is unchanged: setting the sprite already held neither adds nor loses a
        // reference.
        b.setSprite(a);  // its own sprite again: kept alive, restarted
        EXPECT_EQ(2, sprite->getRefs());
    }
    EXPECT_EQ(1, sprite->getRefs());
    // Once released, the instance has no sprite and no direction to read.
    a.release();
    EXPECT_FALSE(a.hasSprite());
    EXPECT_EQ(nullptr, a.getDirection());
}

TEST(SpriteInstance, OddAnimationsNeitherHangNorCrash) {
    Graphics::Sprite* sprite = makeSprite();
    SpriteAnimation* hollow = new SpriteAnimation();  // no directions at all
    sprite->addAnimation(hollow, "hollow");
    SpriteAnimation* empty = new SpriteAnimation();   // a direction without frames
    empty->setDirection(DIR_DOWN, new SpriteDirection(5, 0));
    sprite->addAnimation(empty, "empty");
    SpriteInstance instance(sprite);

    const char* names[] = {"hollow", "empty"};
    for (const char* name : names) {
        instance.setAnimation(name);
        // A huge step over zero frames must return; both animations then report no frame, width 0
        // and null.
        instance.update(1000.0f);
        EXPECT_EQ(0u, instance.getFrameCount()) << name;
        EXPECT_EQ(0, instance.getFrameWidth()) << name;
        EXPECT_EQ(nullptr, instance.getFrame()) << name;
    }
    // Animation 99 and direction 12 are out of range; they leave no frame rather than crashing.
    instance.setAnimation(99);
    instance.setDirection(12);
    instance.update(1.0f);
    EXPECT_EQ(nullptr, instance.getFrame());

    // backwards, fast, and not a number
    const float speeds[] = {-8.0f, 1e30f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    // Whatever the speed, three steps must leave a frame index in 0..3 and a real frame.
    for (float speed : speeds) {
        SpriteInstance other(makeSprite(speed, 4));
        other.setAnimation("walk");
        for (int i = 0; i < 3; ++i) other.update(0.1f);
        EXPECT_GE(other.getFrameIndex(), 0) << speed;
        EXPECT_LT(other.getFrameIndex(), 4) << speed;
        EXPECT_NE(nullptr, other.getFrame()) << speed;
    }
    SpriteInstance backwards(makeSprite(-10, 4));
    backwards.setAnimation("walk");
    backwards.update(0.1f);
    // A negative speed runs backwards: -10 x 0.1 s is -1 frame, which wraps to frame 3 of 4.
    EXPECT_EQ(3, backwards.getFrameIndex());
}

TEST(SpriteAnimation, SlotsFillByTheRules) {
    SpriteAnimation animation;
    SpriteDirection* right = new SpriteDirection();
    SpriteDirection* left = new SpriteDirection();
    SpriteDirection* down = new SpriteDirection();
    SpriteDirection* up = new SpriteDirection();
    animation.setDirection(DIR_RIGHT, right);
    animation.setDirection(DIR_LEFT, left);
    animation.setDirection(DIR_DOWN, down);
    animation.setDirection(DIR_UP, up);
    // Slots 2, 4 and 6 return down, left and up; every other slot, 0, 1, 3, 5 and 7, returns
    // right.
    SpriteDirection* expected[] = {right, right, down, right, left, right, up, right};
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(expected[slot], animation.getDirection(slot)) << slot;

    // a direction set again into its own slot stays alive
    animation.setDirection(DIR_UP, up);
    // Adding a frame after the direction was set into its own slot again must show through the
    // animation.
    up->addFrame(SpriteFrame(1, 2, 3, 4, 0, 0, 0, 0));
    EXPECT_EQ(1u, animation.getDirection(DIR_UP)->getFrameCount());
    // Slots outside 0..7 give null.
    EXPECT_EQ(nullptr, animation.getDirection(8));
    EXPECT_EQ(nullptr, animation.getDirection(-1));
}

TEST(Sprite, AnimationsByIndexAndName) {
    Graphics::Sprite sprite("");
    SpriteAnimation* a = new SpriteAnimation();
    SpriteAnimation* b = new SpriteAnimation();
    EXPECT_EQ(0, sprite.addAnimation(a, "a"));  // one character: index only
    EXPECT_EQ(1, sprite.addAnimation(b, "bb"));
    // The name "a" is not found; getAnimationIndex gives 0 for any unknown name, as "bb" does
    // after its replacement below.
    EXPECT_EQ(nullptr, sprite.getAnimation("a"));
    EXPECT_EQ(0, sprite.getAnimationIndex("a"));
    EXPECT_EQ(b, sprite.getAnimation("bb"));
    EXPECT_EQ(1, sprite.getAnimationIndex("bb"));
    EXPECT_EQ(nullptr, sprite.getAnimation(2));
    SpriteAnimation* c = new SpriteAnimation();
    // An index past the end appends at the next free index, 2, not at 7.
    sprite.setAnimation(7, c, "");  // past the end: appended
    EXPECT_EQ(c, sprite.getAnimation(2));

    // a replaced animation takes its names with it; the new one is found by its own
    SpriteAnimation* d = new SpriteAnimation();
    sprite.setAnimation(1, d, "dd");
    EXPECT_EQ(d, sprite.getAnimation(1));
    // Replacing index 1 removes "bb" from lookup, so the old name now falls back to index 0.
    EXPECT_EQ(nullptr, sprite.getAnimation("bb"));
    EXPECT_EQ(0, sprite.getAnimationIndex("bb"));
    EXPECT_EQ(1, sprite.getAnimationIndex("dd"));
}

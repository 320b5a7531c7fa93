// Timed effects: speech bubbles that follow their speaker and fade, slides across the
// window, particles and text particles; each ends on time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "GraphicsFixture.h"
#include "TestFont.h"
#include "graphics/Effect.h"
#include "graphics/ImageManager.h"
#include "graphics/Render.h"

using namespace testsupport;

namespace {

// The smallest speaker: a position, a body whose frame anchor marks the mouth, and a
// speech sprite.
struct Fighter final : Effects::Speaker {
    Vec4 position;
    SpriteInstance body, speech;
    const Vec4& speakerPosition() const override { return position; }
    const SpriteInstance& speakerBody() const override { return body; }
    const SpriteInstance& speakerSpeech() const override { return speech; }
};

struct EffectTest : WindowTest {
    void SetUp() override {
        WindowTest::SetUp();
        // bubble.png: three 16x16 cells, red, green, blue; one animation per cell
        std::vector<uint8_t> px(48 * 16 * 4);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 48; ++x) {
                uint8_t* p = &px[(y * 48 + x) * 4];
                p[x / 16] = 255;
                p[3] = 255;
            }
        writePng("bubble.png", 48, 16, px);
        writeFile("bubble.xml",
                  "<sprite><image>bubble.png</image>"
                  "<anim><dir spd=\"0\"><frame x=\"0\" y=\"0\" w=\"16\" h=\"16\"/></dir></anim>"
                  "<anim><dir spd=\"0\"><frame x=\"16\" y=\"0\" w=\"16\" h=\"16\"/></dir></anim>"
                  "<anim><dir spd=\"0\"><frame x=\"32\" y=\"0\" w=\"16\" h=\"16\"/></dir></anim>"
                  "</sprite>");
        writeSolid("white.png", 16, 16, 255, 255, 255);
        writeSolid("wide.png", 100, 20, 255, 255, 255);
        // body.xml: an invisible body of two frames whose anchors are (10, -40) and (-6, -30)
        writeFile("body.xml",
                  "<sprite><image>white.png</image><anim><dir spd=\"1\">"
                  "<frame x=\"0\" y=\"0\" w=\"0\" h=\"0\" ax=\"10\" ay=\"-40\"/>"
                  "<frame x=\"0\" y=\"0\" w=\"0\" h=\"0\" ax=\"-6\" ay=\"-30\"/>"
                  "</dir></anim></sprite>");
        blackBackground();
    }
};

// A bubble is made for a speaker only; a file name gives it nothing to follow.
template <class T, class = void>
struct InitByName : std::false_type {};
template <class T>
struct InitByName<T, decltype(std::declval<T&>().init(std::string(), 0))> : std::true_type {};
static_assert(!InitByName<Effects::SpeechBubble>::value, "a fighter has one way to speak");
static_assert(InitByName<Effects::Slide>::value, "other effects start by file name");

// Brightness of the bubble's red cell drawn at (x, y) over black.
int redAt(const Screenshot& s, int x, int y) { return s.at(x + 8, y + 8).r; }

}  // namespace

TEST_F(EffectTest, SpeechBubbleFadesInAndOutAndEndsOnTime) {
    Fighter f;
    f.position = Vec4(100, 200, 0, 0);
    f.body.setSprite("body.xml");
    f.speech.setSprite("bubble.xml");
    Effects::SpeechBubble bubble;
    bubble.init(&f, 2000);
    bubble.sprite.setAnimation(0);  // the red cell, whatever was drawn
    EXPECT_FLOAT_EQ(2, bubble.duration);
    // progress 0, 0.125, 0.25 .. 0.75, 0.875; drawn side by side, 40 pixels apart
    const int expected[] = {0, 127, 255, 255, 255, 255, 255, 127};
    for (int i = 0; i < 8; ++i) {
        f.position.x = 100.0f + 40 * i;
        bubble.draw();
        EXPECT_FALSE(bubble.isFinished()) << i;
        bubble.update(0.25f);
    }
    EXPECT_TRUE(bubble.isFinished());
    Render::drawImage(ImageManager::load("white.png"), 10, 10, 0, 0, 0, 0);  // alpha is back
    Screenshot s = shot();
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(expected[i], redAt(s, 110 + 40 * i, 160), 1) << i;
    EXPECT_PIXEL(s, 12, 12, 255, 255, 255);
}

TEST_F(EffectTest, SpeechBubbleFollowsItsSpeakerAndItsMouth) {
    Fighter f;
    f.position = Vec4(100, 300, 0, 0);
    f.body.setSprite("body.xml");
    f.speech.setSprite("bubble.xml");
    Effects::SpeechBubble bubble;
    bubble.init(&f, 4000);
    bubble.sprite.setAnimation(1);  // green
    bubble.update(1.0f);
    bubble.draw();                      // anchor (10, -40): at (110, 260)
    f.position = Vec4(300, 300, 30, 0);  // moved and 30 pixels up in the air
    bubble.draw();                      // at (310, 230)
    f.body.update(1.0f);                // the body's next frame: anchor (-6, -30)
    f.position = Vec4(500, 300, 0, 0);
    bubble.draw();                      // at (494, 270)
    Screenshot s = shot();
    EXPECT_PIXEL(s, 111, 261, 0, 255, 0);
    EXPECT_PIXEL(s, 109, 261, 0, 0, 0);
    EXPECT_PIXEL(s, 311, 231, 0, 255, 0);
    EXPECT_PIXEL(s, 311, 229, 0, 0, 0);
    EXPECT_PIXEL(s, 495, 271, 0, 255, 0);
    EXPECT_PIXEL(s, 493, 271, 0, 0, 0);
}

TEST_F(EffectTest, SpeechBubbleTakesTheSpeakersSpriteAndARandomAnimation) {
    Fighter f;
    f.body.setSprite("body.xml");
    f.speech.setSprite("white.png");  // a plain picture: its sprite has no file name
    Effects::SpeechBubble plain;
    plain.init(&f, 1000);
    EXPECT_EQ(&f, plain.getOwner());
    EXPECT_EQ(f.speech.getSprite(), plain.sprite.getSprite());

    f.speech.setSprite("bubble.xml");
    std::set<int> seen;
    srand(7);
    for (int i = 0; i < 60; ++i) {
        Effects::SpeechBubble b;
        b.init(&f, 1000);
        seen.insert(b.sprite.getAnimationIndex());
    }
    EXPECT_EQ((std::set<int>{0, 1, 2}), seen);

    Fighter mute;  // no speech sprite: nothing to show, nothing divided by zero
    Effects::SpeechBubble none;
    none.init(&mute, 1000);
    EXPECT_FALSE(none.sprite.hasSprite());
    none.draw();
}

TEST_F(EffectTest, SpeechBubbleEndsWithItsSpeaker) {
    std::unique_ptr<Fighter> f(new Fighter);
    f->body.setSprite("body.xml");
    f->speech.setSprite("bubble.xml");
    Effects::SpeechBubble bubble;
    bubble.init(f.get(), 5000);
    bubble.update(0.1f);
    EXPECT_FALSE(bubble.isFinished());
    f.reset();
    EXPECT_TRUE(bubble.isFinished());
    bubble.draw();  // reads nothing of the fighter that is gone
    bubble.update(0.1f);
    EXPECT_TRUE(bubble.isFinished());
    Screenshot s = shot();
    for (int y = 0; y < 600; y += 10)
        for (int x = 0; x < 800; x += 10) ASSERT_EQ(0, s.at(x, y).g);

    Effects::SpeechBubble byName;  // by file name through the base: no speaker to follow
    static_cast<Effect&>(byName).init("bubble.xml", 1000);
    EXPECT_FALSE(byName.sprite.hasSprite());
    EXPECT_TRUE(byName.isFinished());
}

TEST_F(EffectTest, SlidesCrossTheWindowFromEdgeToEdge) {
    struct Case {
        int mode;
        Vec4 from, to;
    } cases[] = {
        {0, Vec4(-100, 0, 0, 0), Vec4(800, 0, 0, 0)},
        {1, Vec4(800, 0, 0, 0), Vec4(-100, 0, 0, 0)},
        {2, Vec4(0, -20, 0, 0), Vec4(0, 600, 0, 0)},
        {3, Vec4(0, 600, 0, 0), Vec4(0, -20, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Effects::Slide slide;
        slide.mode = c.mode;
        slide.init("wide.png", 1000);
        EXPECT_FLOAT_EQ(c.from.x, slide.from.x);
        EXPECT_FLOAT_EQ(c.from.y, slide.from.y);
        EXPECT_FLOAT_EQ(c.to.x, slide.to.x);
        EXPECT_FLOAT_EQ(c.to.y, slide.to.y);
    }
}

TEST_F(EffectTest, EasedSlidesStartAndEndSlowly) {
    // wide.png is 100 x 20; modes 0 and 2 run from -100 to 800 and from -20 to 600
    struct Case {
        int mode, eased;
        float t;
        float edge;  // left (mode 0) or top (mode 2) edge of the sprite
    } cases[] = {
        {0, 1, 0.25f, -100 + 900 * 0.4375f},  {0, 1, 0.5f, -100 + 900 * 0.5f},
        {0, 1, 0.75f, -100 + 900 * 0.5625f},  {0, 0, 0.25f, -100 + 900 * 0.25f},
        {0, 0, 0.75f, -100 + 900 * 0.75f},    {2, 1, 0.75f, -20 + 620 * 0.5625f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << ", eased " << c.eased << ", t " << c.t);
        Effects::Slide slide;
        slide.mode = c.mode;
        slide.eased = c.eased;
        slide.init("wide.png", 1000);
        slide.update(c.t);
        EXPECT_FALSE(slide.isFinished());
        Render::flip();
        blackBackground();
        slide.draw();
        Screenshot s = shot("-mode" + std::to_string(c.mode) + "-eased" + std::to_string(c.eased) +
                            "-t" + std::to_string(static_cast<int>(c.t * 100)));
        const int inside = static_cast<int>(std::ceil(c.edge)) + 1;
        const int before = static_cast<int>(std::floor(c.edge)) - 1;
        if (c.mode == 0) {
            EXPECT_PIXEL(s, inside, 10, 255, 255, 255);
            EXPECT_PIXEL(s, before, 10, 0, 0, 0);
        } else {
            EXPECT_PIXEL(s, 10, inside, 255, 255, 255);
            EXPECT_PIXEL(s, 10, before, 0, 0, 0);
        }
    }
    Effects::Slide slide;
    slide.init("wide.png", 1000);
    slide.update(0.75f);
    EXPECT_FALSE(slide.isFinished());
    slide.update(0.25f);
    EXPECT_TRUE(slide.isFinished());
}

TEST_F(EffectTest, ParticlesMoveUnderTheirAccelerationAndFadeOut) {
    Effects::Particle p;
    p.init("white.png", 1000);
    p.acceleration = Vec4(0, 100, 0, 0);
    p.update(0.1f);
    p.update(0.1f);
    EXPECT_NEAR(20, p.velocity.y, 1e-4);
    EXPECT_NEAR(3, p.position.y, 1e-4);
    EXPECT_FLOAT_EQ(0, p.position.x);
    p.setVelocity(0, 50);
    EXPECT_NEAR(50, p.velocity.x, 1e-4);
    EXPECT_NEAR(0, p.velocity.y, 1e-4);
    p.setVelocity(static_cast<float>(M_PI / 2), 50);  // points down the window
    EXPECT_NEAR(0, p.velocity.x, 1e-3);
    EXPECT_NEAR(50, p.velocity.y, 1e-3);

    Effects::Particle fading;
    fading.init("white.png", 1000);
    fading.position = Vec4(100, 130, 30, 0);  // drawn 30 higher
    fading.update(0.5f);
    fading.position = Vec4(100, 130, 30, 0);
    fading.draw();
    Render::drawImage(ImageManager::load("white.png"), 200, 100, 0, 0, 0, 0);
    Screenshot s = shot();
    EXPECT_PIXEL(s, 105, 105, 127, 127, 127);
    EXPECT_PIXEL(s, 105, 98, 0, 0, 0);
    EXPECT_PIXEL(s, 205, 105, 255, 255, 255);
    fading.update(0.5f);
    EXPECT_TRUE(fading.isFinished());

    Effects::Particle timeless;  // no lifetime: finished, and drawing divides by nothing
    timeless.init("white.png", 0);
    EXPECT_TRUE(timeless.isFinished());
    timeless.draw();
}

class TextParticleTest : public EffectTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        Render::setBufferObjectsEnabled(GetParam());
        EffectTest::SetUp();
    }
    void TearDown() override {
        EffectTest::TearDown();
        Render::setBufferObjectsEnabled(true);
    }
};

INSTANTIATE_TEST_SUITE_P(Buffers, TextParticleTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "BufferObject" : "ClientArrays";
                         });

TEST_P(TextParticleTest, TextIsCentredInTheSpriteAndFadesWithIt) {
    std::string font = TestFont("font").write();
    Effects::TextParticle p;
    p.init("wide.png", 1000);
    EXPECT_EQ(0x312, p.text.flags & 0x3ff);
    p.setFont(font);
    EXPECT_EQ(100, p.text.width);
    EXPECT_EQ(20, p.text.height);
    EXPECT_EQ(16, p.text.lineHeight);  // the font's own
    p.setText("AB");
    p.position = Vec4(100, 100, 0, 0);
    for (int frame = 0; frame < 5; ++frame) {  // quads are refilled, not piled up
        p.update(0.1f);
        blackBackground();
        p.draw();
        EXPECT_EQ(8, p.text.buffer.getCount());
        if (frame < 4) Render::flip();
    }
    Screenshot s = shot();
    // the sprite at half opacity, the text centred: "AB" is 16 wide, 16 high in 100 x 20
    const int a = 127;  // 255 x 0.5
    EXPECT_PIXEL(s, 105, 105, a, a, a);
    const Rgba glyph = s.at(100 + 42 + 1, 100 + 2 + 1);
    EXPECT_NEAR(65 * 0.5 + 255 * 0.5 * 0.5, glyph.r, 2);
    EXPECT_NEAR(200 * 0.5 + 255 * 0.5 * 0.5, glyph.g, 2);
    EXPECT_PIXEL(s, 100 + 41, 100 + 3, a, a, a);
    p.update(0.5f);
    EXPECT_TRUE(p.isFinished());
    p.release();
    EXPECT_FALSE(p.text.font.hasSprite());
    EXPECT_FALSE(p.sprite.hasSprite());
}

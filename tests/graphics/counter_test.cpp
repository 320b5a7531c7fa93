// Gauges: the value kept in range, the lagging lost part, and the bar drawn from either side.
#include <gtest/gtest.h>

#include <vector>

#include "GraphicsFixture.h"
#include "graphics/Counter.h"
#include "graphics/ImageManager.h"
#include "graphics/Render.h"

using namespace testsupport;

namespace {

struct CounterTest : WindowTest {
    void SetUp() override {
        WindowTest::SetUp();
        // gauge.png: a grey background strip over a red bar strip, both 100 x 20
        std::vector<uint8_t> px(100 * 40 * 4);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 100; ++x) {
                uint8_t* p = &px[(y * 100 + x) * 4];
                p[0] = y < 20 ? 64 : 255;
                p[1] = p[2] = y < 20 ? 64 : 0;
                p[3] = 255;
            }
        writePng("gauge.png", 100, 40, px);
        writeFile("gauge.xml",
                  "<sprite><image>gauge.png</image>"
                  "<anim><dir value=\"right\" spd=\"0\"><frame x=\"0\" y=\"0\" w=\"100\" h=\"20\"/></dir></anim>"
                  "<anim><dir value=\"down\" spd=\"0\"><frame x=\"0\" y=\"20\" w=\"100\" h=\"20\"/></dir></anim>"
                  "</sprite>");
        writeFile("plain.xml",
                  "<sprite><image>gauge.png</image>"
                  "<anim><dir value=\"right\" spd=\"0\"><frame x=\"0\" y=\"0\" w=\"100\" h=\"20\"/></dir></anim>"
                  "</sprite>");
        blackBackground();
    }
};

const int GREY = 64;
// 255 red at alpha 64 over the grey background
const int LOST_R = 112, LOST_GB = 48;

}  // namespace

TEST(Counter, ValueIsClampedAndTheLostPartShrinksByHalfTheRangePerSecond) {
    ClassicCounter c;
    EXPECT_FLOAT_EQ(0, c.min);
    EXPECT_FLOAT_EQ(100, c.max);
    EXPECT_FLOAT_EQ(50, c.value);
    c.set(0, 10, 20);
    EXPECT_FLOAT_EQ(20, c.value);
    c.update(0.1f);
    EXPECT_FLOAT_EQ(10, c.value);
    EXPECT_FLOAT_EQ(10, c.shown);

    c.set(0, 100, 80);
    c.update(0.1f);
    EXPECT_FLOAT_EQ(80, c.shown);  // rises at once
    c.value = 50;
    const float shown[] = {75, 70, 65, 60, 55, 50, 50};
    for (float want : shown) {
        c.update(0.1f);
        EXPECT_NEAR(want, c.shown, 1e-3);
    }
    c.shown = 52;
    c.update(0.1f);
    EXPECT_NEAR(47, c.shown, 1e-3);  // past the value for one step
    c.update(0.1f);
    EXPECT_FLOAT_EQ(50, c.shown);  // and pulled back to it
    c.shown = 120;
    c.value = 110;
    c.update(0.1f);
    EXPECT_FLOAT_EQ(100, c.shown);
}

TEST_F(CounterTest, BarShowsTheValueOpaqueAndTheLostPartTranslucentFromEitherSide) {
    ClassicCounter left, right;
    for (ClassicCounter* c : {&left, &right}) {
        c->setSprite("gauge.xml");
        c->value = 30;
        c->shown = 50;
    }
    right.mirrored = 1;
    EXPECT_EQ(100, left.getWidth());
    EXPECT_EQ(20, left.getHeight());
    left.draw(100, 100);
    right.draw(100, 200);
    Render::drawImage(ImageManager::load("gauge.png"), 300, 100, 0, 0, 0, 0);  // colour is back
    Screenshot s = shot();
    // not mirrored: 30 opaque columns at x, 20 translucent after them
    EXPECT_PIXEL(s, 101, 110, 255, 0, 0);
    EXPECT_PIXEL(s, 128, 110, 255, 0, 0);
    EXPECT_PIXEL(s, 131, 110, LOST_R, LOST_GB, LOST_GB);
    EXPECT_PIXEL(s, 148, 110, LOST_R, LOST_GB, LOST_GB);
    EXPECT_PIXEL(s, 151, 110, GREY, GREY, GREY);
    EXPECT_PIXEL(s, 198, 110, GREY, GREY, GREY);
    // mirrored: the rightmost 30 columns at x + 69.5, the lost 20 at x + 49
    EXPECT_PIXEL(s, 198, 210, 255, 0, 0);
    EXPECT_PIXEL(s, 171, 210, 255, 0, 0);
    EXPECT_PIXEL(s, 167, 210, LOST_R, LOST_GB, LOST_GB);
    EXPECT_PIXEL(s, 150, 210, LOST_R, LOST_GB, LOST_GB);
    EXPECT_PIXEL(s, 147, 210, GREY, GREY, GREY);
    EXPECT_PIXEL(s, 101, 210, GREY, GREY, GREY);
    EXPECT_PIXEL(s, 305, 105, GREY, GREY, GREY);
    EXPECT_PIXEL(s, 305, 125, 255, 0, 0);
}

TEST_F(CounterTest, WithoutARangeOrABarOnlyTheBackgroundIsDrawn) {
    ClassicCounter flat, plain, bare, above;
    flat.setSprite("gauge.xml");
    flat.set(5, 5, 5);
    flat.update(0.1f);
    flat.draw(100, 100);
    flat.mirrored = 1;
    flat.draw(100, 150);
    plain.setSprite("plain.xml");
    plain.draw(100, 200);
    bare.draw(100, 250);  // no sprite at all
    // a minimum above 0: the bar fills by the part of the range above it
    above.setSprite("gauge.xml");
    above.set(50, 100, 75);
    above.update(0.1f);
    above.draw(300, 100);
    Screenshot s = shot();
    for (int y : {110, 160, 210}) {
        EXPECT_PIXEL(s, 101, y, GREY, GREY, GREY);
        EXPECT_PIXEL(s, 198, y, GREY, GREY, GREY);
    }
    EXPECT_PIXEL(s, 101, 260, 0, 0, 0);
    EXPECT_PIXEL(s, 348, 110, 255, 0, 0);
    EXPECT_PIXEL(s, 352, 110, GREY, GREY, GREY);
}

// Sprite-frame vertex buffers: quads placed by the frame's offset, turned in radians, drawn
// from a buffer object or from memory, and replaced by what is added after a draw.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "GraphicsFixture.h"
#include "graphics/Buffer.h"
#include "graphics/Render.h"

using namespace testsupport;

// A copy would delete the same buffer name twice.
static_assert(!std::is_copy_constructible<Render::Buffer2D>::value &&
                  !std::is_copy_assignable<Render::Buffer2D>::value,
              "buffers are not copied");

namespace {

class Buffer2DTest : public WindowTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        Render::setBufferObjectsEnabled(GetParam());
        WindowTest::SetUp();
        writeQuadrants("quad.png");
        // frame 0: the whole picture with its origin (2, -3); frame 1: the red quadrant
        writeFile("quad.xml",
                  "<sprite><image>quad.png</image><anim><dir spd=\"0\">"
                  "<frame x=\"0\" y=\"0\" w=\"32\" h=\"32\" sx=\"2\" sy=\"-3\"/>"
                  "<frame x=\"0\" y=\"0\" w=\"16\" h=\"16\"/>"
                  "</dir></anim></sprite>");
        blackBackground();
    }
    void TearDown() override {
        WindowTest::TearDown();
        Render::setBufferObjectsEnabled(true);
    }
};

INSTANTIATE_TEST_SUITE_P(Buffers, Buffer2DTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "BufferObject" : "ClientArrays";
                         });

}  // namespace

TEST_P(Buffer2DTest, FramesAreOffsetByTheirOriginAndTurnedInRadians) {
    Render::Buffer2D buffer;
    buffer.addFrame(0, DIR_DOWN, 0, 10, 20, 0, 255, 255, 255, 255);  // no sprite yet
    EXPECT_EQ(0, buffer.getCount());
    buffer.setSprite("quad.xml");
    EXPECT_EQ(GetParam(), buffer.init());
    ASSERT_TRUE(buffer.getSprite().hasSprite());

    buffer.addFrame(0, DIR_DOWN, 0, 10, 20, 0, 255, 255, 255, 255);
    ASSERT_EQ(4, buffer.getCount());
    EXPECT_FLOAT_EQ(12, buffer.getData()[0].x);
    EXPECT_FLOAT_EQ(17, buffer.getData()[0].y);
    buffer.addFrame(0, DIR_DOWN, 7, 10, 20, 0, 255, 255, 255, 255);  // no such frame
    buffer.addFrame(3, DIR_DOWN, 0, 10, 20, 0, 255, 255, 255, 255);  // no such animation
    EXPECT_EQ(4, buffer.getCount());
    buffer.addFrame(1, DIR_DOWN, 0, 0, 0, 0, 255, 255, 255, 255);
    EXPECT_EQ(4, buffer.getCount());
    buffer.clear();
    buffer.addFrame(0, DIR_DOWN, 0, 100, 100, 0, 255, 255, 255, 255);
    buffer.addFrame(0, DIR_DOWN, 0, 300, 100, static_cast<float>(M_PI / 2), 255, 255, 255, 255);
    buffer.addFrame(0, DIR_DOWN, 1, 400, 100, 0, 128, 255, 255, 255);
    EXPECT_EQ(12, buffer.getCount());
    Render::drawBuffer(&buffer, 0, 0, 0, 255);
    EXPECT_EQ(GetParam(), buffer.isEmpty());
    EXPECT_EQ(12, buffer.getCount());
    Render::drawBuffer(&buffer, 0, 200, 0, 255);  // drawn again from what was kept
    Screenshot s = shot();
    for (int dy : {0, 200}) {
        SCOPED_TRACE(dy);
        // at (100, 100) with origin (2, -3): the picture's top left at (102, 97)
        EXPECT_PIXEL(s, 103, 98 + dy, 255, 0, 0);
        EXPECT_PIXEL(s, 101, 98 + dy, 0, 0, 0);
        EXPECT_PIXEL(s, 120, 98 + dy, 0, 255, 0);
        // turned a quarter: the picture's x axis points down, its y axis to the left
        EXPECT_PIXEL(s, 300 + 3 - 4, 100 + 2 + 4 + dy, 255, 0, 0);
        EXPECT_PIXEL(s, 300 + 3 - 4, 100 + 2 + 20 + dy, 0, 255, 0);
        EXPECT_PIXEL(s, 300 + 3 - 20, 100 + 2 + 4 + dy, 0, 0, 255);
        // the vertices' alpha is what shows
        EXPECT_PIXEL(s, 405, 105 + dy, 128, 0, 0);
    }
}

TEST_P(Buffer2DTest, WhatIsAddedAfterADrawReplacesWhatWasDrawn) {
    Render::Buffer2D buffer;
    buffer.setSprite("quad.xml");
    buffer.init();
    buffer.addFrame(0, DIR_DOWN, 1, 100, 100, 0, 255, 255, 255, 255);
    Render::drawBuffer(&buffer, 0, 0, 0, 255);
    Render::flip();
    buffer.addFrame(0, DIR_DOWN, 1, 200, 100, 0, 255, 255, 255, 255);
    EXPECT_EQ(4, buffer.getCount());
    blackBackground();
    Render::drawBuffer(&buffer, 0, 0, 0, 255);
    Screenshot s = shot();
    EXPECT_PIXEL(s, 205, 105, 255, 0, 0);
    EXPECT_PIXEL(s, 105, 105, 0, 0, 0);
}

TEST_P(Buffer2DTest, InitialisingAReadyBufferAgainLetsTheSpriteGo) {
    Render::Buffer2D buffer;
    buffer.setSprite("quad.xml");
    buffer.init();
    buffer.init();  // a ready buffer is released first, its sprite with it
    EXPECT_EQ(!GetParam(), buffer.getSprite().hasSprite());
    buffer.addFrame(0, DIR_DOWN, 0, 10, 20, 0, 255, 255, 255, 255);
    EXPECT_EQ(GetParam() ? 0 : 4, buffer.getCount());
    Render::drawBuffer(&buffer, 0, 0, 0, 255);  // nothing to draw, nothing bound
    buffer.release();
    EXPECT_EQ(0u, buffer.getId());
}

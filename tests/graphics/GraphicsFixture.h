#pragma once
#include <gtest/gtest.h>

#include <string>

#include "Screen.h"
#include "graphics/Render.h"

// Opens the game's window (800x600, "Vesmora") for one test and shuts it at the end.
// Scenes are drawn through the game's functions; shot() draws what is batched and reads
// the back buffer before the swap, saving a PNG of the scene for a person to look at.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Render::setCaption("Vesmora");
        ASSERT_TRUE(Render::init(800, 600, false));
        Render::flip();  // every frame starts from the state a frame end leaves
    }
    void TearDown() override { Render::clear(); }

    testsupport::Screenshot shot() {
        Render::flushBatch();
        testsupport::Screenshot s(Render::getWidth(), Render::getHeight());
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        testsupport::saveArtifact(s, std::string(info->test_suite_name()) + "." + info->name());
        return s;
    }
};

#define EXPECT_PIXEL(shot, x, y, r, g, b)                                                 \
    EXPECT_PRED_FORMAT2(::pixelNear, (shot).at((x), (y)), (testsupport::Rgba{r, g, b, 255})) \
        << "at (" << (x) << ", " << (y) << ")"

inline ::testing::AssertionResult pixelNear(const char*, const char*, const testsupport::Rgba& got,
                                            const testsupport::Rgba& want) {
    if (testsupport::near(got, want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel " << testsupport::describe(got) << ", expected " << testsupport::describe(want);
}

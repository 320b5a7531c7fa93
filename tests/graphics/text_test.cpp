// Bitmap text: layout checked by line ranges and glyph positions, drawing checked on pixels,
// with both the buffer-object path and the client-array fallback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "GraphicsFixture.h"
#include "TestFont.h"
#include "core/Resource.h"
#include "graphics/Image.h"
#include "graphics/Render.h"
#include "graphics/SpriteManager.h"
#include "graphics/Text.h"

using namespace testsupport;
using UI::Text;

namespace {

struct Glyph {
    int x, y, byte;
    bool operator==(const Glyph& o) const { return x == o.x && y == o.y && byte == o.byte; }
};

std::ostream& operator<<(std::ostream& os, const Glyph& g) {
    return os << "{" << g.x << ", " << g.y << ", '" << static_cast<char>(g.byte) << "'}";
}

struct TextTest : WindowTest {
    std::string font;

    void SetUp() override {
        WindowTest::SetUp();
        TestFont f("test");
        f.widths[33] = 5;  // '!'
        f.widths[34] = 6;  // '"'
        font = f.write();
        blackBackground();
    }

    // A text in a box, laid out and filled, with the font's own sizes.
    void make(Text& t, const std::string& s, int w, int h, int flags) {
        t.init(font, s, w, h, -1, -1, -1);
        t.flags = flags;
        t.dirty = true;
        t.update();
    }

    // The quads waiting in the buffer: top-left corner and the glyph's byte (from its
    // texture column in the test font).
    static std::vector<Glyph> glyphs(const Text& t) {
        std::vector<Glyph> out;
        const Vertex* v = t.buffer.getData();
        const float iw = static_cast<float>(t.buffer.getSprite().getSprite()->getImage()->getWidth());
        for (int i = 0; i + 3 < t.buffer.getPendingCount(); i += 4)
            out.push_back({static_cast<int>(std::lround(v[i].x)), static_cast<int>(std::lround(v[i].y)),
                           static_cast<int>(std::lround(v[i].u * iw)) / 8 + 32});
        return out;
    }

    static std::vector<std::string> lineTexts(const Text& t) {
        std::vector<std::string> out;
        for (const Text::Line& l : t.lines) out.push_back(t.text.substr(l.start, l.length));
        return out;
    }
};

const int LEFT_TOP = Text::LEFT | Text::TOP;

}  // namespace

TEST_F(TextTest, SizesComeFromTheBlankGlyphAndTabsStopAtTheirGrid) {
    Text t;
    t.init(font, "", 100, 100, -1, -1, -1);
    EXPECT_EQ(16, t.lineHeight);
    EXPECT_EQ(8, t.spaceWidth);
    EXPECT_EQ(32, t.tabWidth);
    EXPECT_EQ(32, t.advance('\t', 0));
    EXPECT_EQ(32, t.advance('\t', 32));  // to 64
    EXPECT_EQ(31, t.advance('\t', 33));  // to 64
    EXPECT_EQ(-20, t.advance('\r', 20));
    EXPECT_EQ(0, t.advance('\n', 20));
    EXPECT_EQ(8, t.advance(1, 0));
    EXPECT_EQ(8, t.advance('A', 0));
    t.setText("!\"");
    EXPECT_EQ(13, t.lineWidth(0, 2));  // 5 + 1 + 6 + 1
    Text given;
    given.init(font, "", 100, 100, 20, 4, 10);  // given sizes are kept
    EXPECT_EQ(20, given.lineHeight);
    EXPECT_EQ(4, given.spaceWidth);
    EXPECT_EQ(10, given.tabWidth);
}

TEST_F(TextTest, LinesSplitAtLineFeedsAndCarriageReturnLineFeeds) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"A\r\nB", {"A", "B"}},
        {"A\nB", {"A", "B"}},
        {"A\n", {"A", ""}},
        {"", {""}},
        {"A\rB", {"A\rB"}},
        {"\n\n", {"", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Text t;
        make(t, c.text, 200, 200, Text::DEFAULT_FLAGS);
        EXPECT_EQ(c.lines, lineTexts(t));
        EXPECT_EQ(static_cast<int>(c.lines.size()) * 16, t.textHeight);
    }
}

TEST_F(TextTest, AlignmentPlacesEachLineAndTheBlock) {
    // A box of 100 x 100; the glyph 'A' is 8 pixels of advance, a line 16 high.
    struct Case {
        int flags;
        std::string text;
        std::vector<Glyph> glyphs;
    } cases[] = {
        {LEFT_TOP, "AB", {{0, 0, 'A'}, {8, 0, 'B'}}},
        {Text::CENTRE | Text::TOP, "AB", {{42, 0, 'A'}, {50, 0, 'B'}}},
        {Text::RIGHT | Text::TOP, "AB", {{84, 0, 'A'}, {92, 0, 'B'}}},
        {Text::LEFT | Text::MIDDLE, "A", {{0, 42, 'A'}}},
        {Text::LEFT | Text::BOTTOM, "A\nB", {{0, 68, 'A'}, {0, 84, 'B'}}},
        {Text::CENTRE | Text::MIDDLE, "A\nBCD", {{46, 34, 'A'}, {38, 50, 'B'}, {46, 50, 'C'}, {54, 50, 'D'}}},
        {0, "A", {{0, 0, 'A'}}},                            // no flag of either group: offset 0
        {Text::LEFT | Text::CENTRE, "A", {{0, 0, 'A'}}},    // LEFT comes first
        {Text::MIDDLE | Text::BOTTOM, "A", {{0, 42, 'A'}}}, // MIDDLE before BOTTOM
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        Text t;
        make(t, c.text, 100, 100, c.flags | Text::OVERFLOW_X | Text::OVERFLOW_Y);
        EXPECT_EQ(c.glyphs, glyphs(t));
    }
}

TEST_F(TextTest, TrimmingFollowsTheAlignment) {
    Text centre, left, right;
    make(centre, "  A  ", 100, 100, Text::CENTRE | Text::TOP);
    EXPECT_EQ(std::vector<std::string>{"A"}, lineTexts(centre));
    make(left, "  A  ", 100, 100, LEFT_TOP);
    EXPECT_EQ(std::vector<std::string>{"  A"}, lineTexts(left));
    EXPECT_EQ(std::vector<Glyph>({{16, 0, 'A'}}), glyphs(left));
    make(right, "  A  ", 100, 100, Text::RIGHT | Text::TOP);
    EXPECT_EQ(std::vector<std::string>{"A  "}, lineTexts(right));
    EXPECT_EQ(std::vector<Glyph>({{100 - 16 - 8, 0, 'A'}}), glyphs(right));
    Text blanks;
    make(blanks, "   ", 100, 100, LEFT_TOP);
    EXPECT_EQ(std::vector<std::string>{" "}, lineTexts(blanks));  // keeps its first byte
}

TEST_F(TextTest, WrapBreaksAtBlanksOnlyWhenTheNextWordDoesNotFit) {
    const int wrap = LEFT_TOP | Text::WRAP | Text::OVERFLOW_X | Text::OVERFLOW_Y;
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"AAAA AAAA", 40, {"AAAA", "AAAA"}},
        {"AAAAAAAAAA", 40, {"AAAAAAAAAA"}},  // one word wider than the box stays whole
        {"AA AA AA AA", 40, {"AA AA", "AA AA"}},
        {"AAAA     BBBB", 40, {"AAAA", "BBBB"}},
        {"A B C D E F G H", 24, {"A B", "C D", "E F", "G H"}},
        {" AAAAAA", 40, {"", "AAAAAA"}},  // a break at the first byte leaves an empty line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Text t;
        make(t, c.text, c.width, 200, wrap);
        EXPECT_EQ(c.lines, lineTexts(t));
    }
    Text t;
    make(t, "AAAA BBBB", 40, 200, wrap);
    EXPECT_EQ(std::vector<Glyph>({{0, 0, 'A'}, {8, 0, 'A'}, {16, 0, 'A'}, {24, 0, 'A'},
                                  {0, 16, 'B'}, {8, 16, 'B'}, {16, 16, 'B'}, {24, 16, 'B'}}),
              glyphs(t));
}

TEST_F(TextTest, OverflowCutsLinesAndDropsLinesBelowTheBox) {
    Text cut;
    make(cut, "ABCDEF", 20, 100, LEFT_TOP | Text::OVERFLOW_Y);
    EXPECT_EQ(std::vector<std::string>{"AB"}, lineTexts(cut));
    Text whole;
    make(whole, "ABCDEF", 20, 100, LEFT_TOP | Text::OVERFLOW_X | Text::OVERFLOW_Y);
    EXPECT_EQ(std::vector<std::string>{"ABCDEF"}, lineTexts(whole));
    EXPECT_EQ(48, whole.textWidth);  // LEFT widens to the widest line

    Text dropped;
    make(dropped, "A\nB\nC\nD\nE", 100, 40, LEFT_TOP | Text::OVERFLOW_X);
    EXPECT_EQ(std::vector<std::string>({"A", "B"}), lineTexts(dropped));
    EXPECT_EQ(32, dropped.textHeight);

    // A cut line is measured again, so it is centred by what is left of it.
    Text centred;
    make(centred, "ABCDEF", 20, 100, Text::CENTRE | Text::TOP | Text::OVERFLOW_Y);
    EXPECT_EQ(std::vector<Glyph>({{2, 0, 'A'}, {10, 0, 'B'}}), glyphs(centred));
}

TEST_F(TextTest, ControlBytesAdvanceAndCarriageReturnOverprints) {
    Text t;
    make(t, std::string("A\x01" "B\rC"), 100, 100, LEFT_TOP);
    EXPECT_EQ(std::vector<Glyph>({{0, 0, 'A'}, {16, 0, 'B'}, {0, 0, 'C'}}), glyphs(t));
    EXPECT_EQ(24, t.lines.front().width);  // the greatest pen position
    Text tab;
    make(tab, "A\tB", 100, 100, LEFT_TOP);
    EXPECT_EQ(std::vector<Glyph>({{0, 0, 'A'}, {32, 0, 'B'}}), glyphs(tab));
    Text centredTab;  // tab stops count from the line's start, as it was measured
    make(centredTab, "A\tB", 100, 100, Text::CENTRE | Text::TOP);
    EXPECT_EQ(40, centredTab.lines.front().width);
    EXPECT_EQ(std::vector<Glyph>({{30, 0, 'A'}, {62, 0, 'B'}}), glyphs(centredTab));
}

TEST_F(TextTest, GlyphsTheFontLacksAreSkippedAsBlanks) {
    TestFont small("small");
    small.glyphs = 33;  // up to 'A'
    Text t;
    t.init(small.write(), "AzA\xff" "A", 100, 100, -1, -1, -1);
    t.flags = LEFT_TOP;
    t.update();
    std::vector<Glyph> got = glyphs(t);
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(0, got[0].x);
    EXPECT_EQ(16, got[1].x);
    EXPECT_EQ(32, got[2].x);
    EXPECT_EQ(40, t.lines.front().width);
}

TEST_F(TextTest, FontWithoutSizesDividesByNothing) {
    TestFont flat("flat");
    flat.blankW = 0;
    flat.blankH = 0;
    Text t;
    t.init(flat.write(), "A\tB\nC\nD", 100, -5, -1, -1, -1);
    EXPECT_EQ(0, t.lineHeight);
    EXPECT_EQ(0, t.tabWidth);
    t.flags = LEFT_TOP | Text::OVERFLOW_X;  // lines must be dropped
    t.update();
    EXPECT_TRUE(t.lines.empty());
    EXPECT_EQ(0, t.textHeight);
    t.flags = LEFT_TOP | Text::OVERFLOW_X | Text::OVERFLOW_Y;
    t.dirty = true;
    t.update();
    EXPECT_EQ(3u, t.lines.size());
    EXPECT_EQ(0, t.advance('\t', 3));  // without tab stops a tab is a blank of the font
    EXPECT_EQ(16, t.lines.front().width);

    Text missing;  // no font at all: sizes 0, nothing drawn
    missing.init("nofont.xml", "AB", 100, 100, -1, -1, -1);
    missing.update();
    EXPECT_EQ(0, missing.lineHeight);
    EXPECT_EQ(0, missing.buffer.getCount());
    missing.draw(0, 0, 0, 255);
}

class TextDrawTest : public TextTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        Render::setBufferObjectsEnabled(GetParam());
        TextTest::SetUp();
    }
    void TearDown() override {
        TextTest::TearDown();
        Render::setBufferObjectsEnabled(true);
    }
};

INSTANTIATE_TEST_SUITE_P(Buffers, TextDrawTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "BufferObject" : "ClientArrays";
                         });

// Nine boxes of 100 x 60 in a row of three by three, one per alignment, each showing "AB";
// then a wrapped text and an overflowing one, and a text at half opacity.
TEST_P(TextDrawTest, EveryAlignmentWrappingAndOverflowOnScreen) {
    const int horizontal[] = {Text::LEFT, Text::CENTRE, Text::RIGHT};
    const int vertical[] = {Text::TOP, Text::MIDDLE, Text::BOTTOM};
    Text boxes[9];
    for (int v = 0; v < 3; ++v)
        for (int h = 0; h < 3; ++h) make(boxes[v * 3 + h], "AB", 100, 60, horizontal[h] | vertical[v]);
    Text wrapped, cut, faded;
    make(wrapped, "CCCC DDDD EE", 40, 100, Text::DEFAULT_FLAGS);
    make(cut, "FFFFFFFF\nGG\nHH\nII", 40, 32, LEFT_TOP);
    faded.alpha = 128;
    make(faded, "J", 20, 20, LEFT_TOP);

    for (int pass = 0; pass < 2; ++pass) {  // the second frame draws the same quads again
        blackBackground();
        for (int i = 0; i < 9; ++i) boxes[i].draw(50 + (i % 3) * 120.0f, 50 + (i / 3) * 80.0f, 0, 255);
        wrapped.draw(450, 50, 0, 255);
        cut.draw(550, 50, 0, 255);
        faded.draw(650, 50, 0, 255);
        Screenshot s = shot(pass ? "" : ".first");
        SCOPED_TRACE(pass);
        // left, centre and right in the top row; the glyph colour tells A (65) from B (66)
        EXPECT_PIXEL(s, 51, 51, 65, 200, 100);
        EXPECT_PIXEL(s, 59, 51, 66, 200, 100);
        EXPECT_PIXEL(s, 170 + 42 + 1, 51, 65, 200, 100);
        EXPECT_PIXEL(s, 290 + 84 + 1, 51, 65, 200, 100);
        EXPECT_PIXEL(s, 290 + 92 + 6, 51, 66, 200, 100);
        EXPECT_PIXEL(s, 290 + 99, 51, 0, 0, 0);  // the spacing pixel after B
        // middle row: the block starts at (60 - 16) / 2 = 22; bottom row at 44
        EXPECT_PIXEL(s, 51, 130 + 22, 65, 200, 100);
        EXPECT_PIXEL(s, 51, 130 + 21, 0, 0, 0);
        EXPECT_PIXEL(s, 170 + 42 + 1, 130 + 22 + 15, 65, 200, 100);
        EXPECT_PIXEL(s, 290 + 84 + 1, 210 + 44, 65, 200, 100);
        EXPECT_PIXEL(s, 290 + 84 + 1, 210 + 43, 0, 0, 0);
        // wrapped: CCCC / DDDD / EE
        EXPECT_PIXEL(s, 451, 51, 67, 200, 100);
        EXPECT_PIXEL(s, 451, 67, 68, 200, 100);
        EXPECT_PIXEL(s, 451, 83, 69, 200, 100);
        EXPECT_PIXEL(s, 451 + 32, 51, 0, 0, 0);
        // cut to the box: five F (the sixth would end past 40) and GG; the rest dropped
        EXPECT_PIXEL(s, 551 + 32, 51, 70, 200, 100);
        EXPECT_PIXEL(s, 551 + 40, 51, 0, 0, 0);
        EXPECT_PIXEL(s, 551, 67, 71, 200, 100);
        EXPECT_PIXEL(s, 551, 83, 0, 0, 0);
        // half opacity baked into the quads
        EXPECT_PIXEL(s, 652, 52, 37, 100, 50);
        Render::flip();
    }
}

TEST_P(TextDrawTest, NewTextReplacesTheOldAndAnEmptyTextShowsNothing) {
    Text t;
    make(t, "AAAA", 100, 20, LEFT_TOP);
    t.draw(100, 100, 0, 255);
    Render::flip();
    t.setText("B");
    t.update();
    blackBackground();
    t.draw(100, 100, 0, 255);
    Screenshot s = shot(".replaced");
    EXPECT_PIXEL(s, 101, 101, 66, 200, 100);
    EXPECT_PIXEL(s, 109, 101, 0, 0, 0);  // nothing of the longer text before it
    Render::flip();

    t.setText("");
    t.update();
    EXPECT_EQ(0, t.buffer.getCount());
    blackBackground();
    t.draw(100, 100, 0, 255);
    s = shot(".empty");
    EXPECT_PIXEL(s, 101, 101, 0, 0, 0);
}

TEST_P(TextDrawTest, FillAfterADrawReplacesTheQuadsWithTheNewOpacity) {
    Text t;
    make(t, "A", 20, 20, LEFT_TOP);
    t.alpha = 64;
    t.fill();  // a second set without a draw in between: both wait
    EXPECT_EQ(8, t.buffer.getPendingCount());
    t.draw(100, 100, 0, 255);
    Render::flip();
    t.alpha = 128;
    t.fill();
    EXPECT_EQ(4, t.buffer.getCount());
    blackBackground();
    t.draw(100, 100, 0, 255);
    Screenshot s = shot();
    EXPECT_PIXEL(s, 102, 102, 33, 100, 50);  // 65 x 128 / 255, alone
}

TEST_P(TextDrawTest, InitialisingAgainKeepsTheFont) {
    Text t;
    make(t, "A", 20, 20, LEFT_TOP);
    t.initBuffer();
    t.init(font, "B", 20, 20, -1, -1, -1);
    t.update();
    ASSERT_TRUE(t.buffer.getSprite().hasSprite());
    t.draw(100, 100, 0, 255);
    Screenshot s = shot();
    EXPECT_PIXEL(s, 101, 101, 66, 200, 100);
}

namespace {

// The game's own font, read from the packed archive of the assembled game folder.
struct GameFontTest : WindowTest {
    std::unique_ptr<GameFolder> folder;
    void SetUp() override {
        folder.reset(new GameFolder);
        ASSERT_TRUE(folder->ok());
        Render::setCaption("Vesmora");
        ASSERT_TRUE(Render::init(800, 600, false)) << SDL_GetError();
        Render::flip();
        blackBackground();
    }
    void TearDown() override {
        Render::clear();
        folder.reset();
    }
};

}  // namespace

TEST_F(GameFontTest, CoversEveryPrintableCharacterAndDrawsThem) {
    StdoutCapture out;
    Text t;
    t.init("font/font_02.xml", "", 780, 200, -1, -1, -1);
    ASSERT_TRUE(t.font.hasSprite());
    Graphics::Sprite* sprite = t.font.getSprite();
    ASSERT_NE(nullptr, sprite->getImage());
    EXPECT_FALSE(contains(out.text(), "FAIL")) << out.text();
    EXPECT_EQ(95u, sprite->getAnimationCount());
    EXPECT_GT(t.lineHeight, 10);
    EXPECT_GT(t.spaceWidth, 2);
    std::string all;
    for (int b = 33; b <= 126; ++b) {
        all += static_cast<char>(b);
        const SpriteDirection* d = sprite->getAnimation(b - 32)->getDirection(DIR_DOWN);
        ASSERT_NE(nullptr, d) << b;
        ASSERT_NE(nullptr, d->getFrame(0)) << b;
        EXPECT_GT(d->getFrame(0)->w, 0) << b;
        EXPECT_EQ(t.lineHeight, d->getFrame(0)->h) << b;
    }
    t.flags = Text::CENTRE | Text::MIDDLE | Text::WRAP | Text::OVERFLOW_X | Text::OVERFLOW_Y;
    t.setText("Vesmora\n" + all.substr(0, 47) + " " + all.substr(47));
    t.update();
    EXPECT_EQ(95 - 1, t.buffer.getCount() / 4 - 7);
    t.draw(10, 200, 0, 255);
    Screenshot s = shot();
    // every line has lit pixels where its glyphs stand, and nothing is drawn above the block
    const int top = 200 + (200 - t.textHeight) / 2;
    int lit = 0;
    for (int y = top; y < top + t.lineHeight; ++y)
        for (int x = 10; x < 790; ++x) lit += s.at(x, y).r > 128;
    EXPECT_GT(lit, 50);
    for (int x = 10; x < 790; x += 2) EXPECT_PIXEL(s, x, top - 2, 0, 0, 0);
}

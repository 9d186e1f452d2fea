// Brush patterns: shapes, sizes, sprays, the clamping at the raster's edges
// and the brush action.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agicode_helpers.h"
#include "picture/agicode.h"
#include "test_util.h"

namespace {

using agitest::canvas;
using agitest::Pixels;

// Stamps brushes onto the shared canvas and compares the painted pixels with expected sets. A test
// either calls plot, which puts one brush on a fresh raster through plotPattern, or builds a code
// list and lets plotBrush read the points from it. The expected sets are text rows turned into
// pixels by picture, literal pixels, or the result of another plot. The canvas and the code list
// outlive a single test, so resetAll runs before and after each one.
class BrushTest : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::resetAll();
        agitest::drawIn(1);
    }
    void TearDown() override { testutil::resetAll(); }

    // Starts from a fresh raster on each call, so the result holds this brush alone and calls can
    // be compared with each other. It leaves its pattern code, pattern number and pixels on the
    // shared canvas, replacing whatever a test had drawn there.
    static Pixels plot(int patCode, int patNum, int x, int y) {
        agitest::drawIn(1);
        canvas().patCode = std::uint8_t(patCode);
        canvas().patNum = std::uint8_t(patNum);
        picture::plotPattern(canvas(), std::uint8_t(x), std::uint8_t(y));
        return agitest::paintedPicture();
    }

    // The '#' of `rows`, the top left character at (x, y).
    static Pixels picture(int x, int y, const std::vector<std::string>& rows) {
        Pixels out;
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                if (rows[r][c] == '#') out.emplace_back(x + int(c), y + int(r));
        return out;
    }
};

// A brush of size s, the low three bits of the code, is s + 1 wide and 2s + 1 high; 0x10 makes it
// a rectangle and 0x20 a spray. Its top left corner is (x - (s + 1) / 2, y - s) in whole numbers:
// size 3 at (80, 84) spans columns 78 to 81 and rows 81 to 87. Near an edge the whole brush moves
// inwards instead of being cut, so size 2 at x 159 covers columns 157 to 159.
TEST_F(BrushTest, PatternPixels) {
    struct Case {
        const char* what;
        int patCode, patNum, x, y;
        Pixels pixels;
    };
    const Case cases[] = {
        {"solid circle 2", 0x02, 0, 80, 84, picture(79, 82, {".#.", "###", "###", "###", ".#."})},
        {"solid circle 1 is its whole box", 0x01, 0, 80, 84, picture(79, 83, {"##", "##", "##"})},
        {"solid rectangle 3", 0x13, 0, 80, 84, picture(78, 81, {"####", "####", "####", "####", "####", "####", "####"})},
        {"sprayed rectangle 1: spray bits 0 to 5 are 001000", 0x31, 0, 80, 84, {{79, 84}}},
        // Only the circle's 11 pixels take spray bits: bits 2 and 8 are set.
        {"sprayed circle 2", 0x22, 0, 80, 84, {{80, 83}, {80, 85}}},
        {"solid rectangle 7 at (0, 0) moves to (4, 7)", 0x17, 0, 0, 0,
         picture(0, 0, std::vector<std::string>(15, "########"))},
        {"solid circle 7 at (0, 0)", 0x07, 0, 0, 0,
         picture(0, 0, {"...##...", "..####..", ".######.", ".######.", ".######.", "########", "########",
                        "########", "########", "########", ".######.", ".######.", ".######.", "..####..",
                        "...##..."})},
        {"solid circle 7 at the far corner", 0x07, 0, 159, 167,
         picture(152, 153, {"...##...", "..####..", ".######.", ".######.", ".######.", "########", "########",
                            "########", "########", "########", ".######.", ".######.", ".######.", "..####..",
                            "...##..."})},
        {"size 0 never reaches column 0", 0x00, 0, 0, 0, {{1, 0}}},
        {"size 0 at the far corner", 0x00, 0, 159, 167, {{159, 167}}},
        {"size 2 at the right edge", 0x12, 0, 159, 80, picture(157, 78, {"###", "###", "###", "###", "###"})},
        {"unused bits of the pattern code", 0xC8, 0, 50, 60, {{50, 60}}},
    };
    for (const Case& c : cases) EXPECT_EQ(plot(c.patCode, c.patNum, c.x, c.y), agitest::sorted(c.pixels)) << c.what;
    // The largest circle sets 88 of the 120 pixels in its 8 by 15 box, so moving it into the
    // corner loses none.
    EXPECT_EQ(plot(0x07, 0, 0, 0).size(), 88u);
}

// The bounds are loose on purpose of the check: a spray of the 88-pixel circle must leave gaps
// without vanishing, whatever its exact texture.
TEST_F(BrushTest, SpraysRepeatForTheSamePatternNumber) {
    const Pixels first = plot(0x27, 0, 80, 84);
    EXPECT_EQ(plot(0x27, 0, 80, 84), first);
    EXPECT_NE(plot(0x27, 5, 80, 84), first);
    EXPECT_GT(first.size(), 10u);
    EXPECT_LT(first.size(), 60u);
}

TEST_F(BrushTest, TheSprayBitsWrapFrom254ToZero) {
    // Pattern number 56 starts at bit 247: the first row of an 8-wide
    // rectangle takes bits 247 to 254, the rest bits 0 onwards, so rows 1 to
    // 14 repeat rows 0 to 13 of pattern number 0, which starts at bit 0.
    Pixels shifted;
    // The brush covers rows 77 to 91. Its last row is left out because, moved down by one, it
    // would land on row 92, outside the other plot.
    for (auto [x, y] : plot(0x37, 0, 80, 84))
        if (y < 91) shifted.emplace_back(x, y + 1);
    Pixels wrapped;
    // Row 77 holds bits 247 to 254 and has no counterpart in the shifted plot.
    for (auto [x, y] : plot(0x37, 56, 80, 84))
        if (y > 77) wrapped.emplace_back(x, y);
    EXPECT_EQ(wrapped, shifted);
}

TEST_F(BrushTest, BrushActionPlotsEachPoint) {
    canvas().patCode = 0x01;
    agitest::setCodes({0xFA, 10, 20, 30, 40, 0xF1});
    picCodeNode* temp = agitest::nodeAt(1);
    // Reading starts after the 0xFA. A solid brush takes bare x, y pairs, and the 0xF1 in place of
    // an x ends them.
    agitest::readFrom(&temp, picture::plotBrush);
    EXPECT_EQ(temp, picture::state.picLast);
    Pixels expected = picture(9, 19, {"##", "##", "##"});
    for (auto p : picture(29, 39, {"##", "##", "##"})) expected.push_back(p);
    EXPECT_EQ(agitest::paintedPicture(), agitest::sorted(expected));
}

TEST_F(BrushTest, UnderASprayEachPointHasItsTextureByte) {
    canvas().patCode = 0x27;
    agitest::setCodes({0xFA, 0x0A, 10, 20, 0x0B, 90, 100, 0x0C});
    picCodeNode* temp = agitest::nodeAt(1);
    agitest::readFrom(&temp, picture::plotBrush);
    EXPECT_EQ(temp, nullptr);  // stopped by the end of the list after a texture byte
    // The number is the texture byte shifted right by one: 0x0A and 0x0B both give 5, and the
    // final 0x0C gives 6 although no point follows it.
    EXPECT_EQ(canvas().patNum, 6);
    Pixels expected = plot(0x27, 5, 10, 20);
    for (auto p : plot(0x27, 5, 90, 100)) expected.push_back(p);  // 0x0B: the low bit is ignored
    // The plot calls above drew over the action's result, so the action runs again on a fresh
    // raster before its pixels are compared.
    agitest::drawIn(1);
    temp = agitest::nodeAt(1);
    canvas().patCode = 0x27;
    agitest::readFrom(&temp, picture::plotBrush);
    EXPECT_EQ(agitest::paintedPicture(), agitest::sorted(expected));
}

}  // namespace

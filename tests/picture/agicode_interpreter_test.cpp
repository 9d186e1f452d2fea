// The picture interpreter: rendering up to the cursor, the drawing state it
// leaves, the brush state it gives back, and unknown codes.
#include <gtest/gtest.h>

#include <vector>

#include "agicode_helpers.h"
#include "picture/agicode.h"
#include "test_util.h"

namespace {

using agitest::canvas;
using agitest::Pixels;

// Runs code lists through drawPicture and checks the pixels, the drawing state left on the canvas
// and the report of an unknown code. setCodes builds the list and cursorAt places the cursor where
// rendering is to stop; without cursorAt the whole list is rendered. drawPicture clears both
// rasters, runs the codes in front of the cursor and returns nullopt, or the code and offset it
// could not run. Expected lines come from drawline itself, through linePixels, so these tests
// cover the interpretation and not the line algorithm.
class InterpreterTest : public ::testing::Test {
protected:
    void SetUp() override { testutil::resetAll(); }
    void TearDown() override { testutil::resetAll(); }

    // Draws on the shared canvas and then puts back the saved copy. A test can therefore call it
    // inside an EXPECT_EQ beside paintedPicture, whichever operand is evaluated first, and still
    // read the rendered pixels and state afterwards. Only positions are comparable, since the line
    // is drawn in colour 1.
    static Pixels linePixels(int x1, int y1, int x2, int y2) {
        const auto saved = canvas();
        agitest::drawIn(1);
        picture::drawline(canvas(), x1, y1, x2, y2);
        Pixels p = agitest::paintedPicture();
        canvas() = saved;
        return p;
    }
    // The value 3 is neither the visual raster's unpainted 15 nor the priority raster's 4, so a
    // raster that was not cleared shows up as painted.
    static void dirtyRasters() {
        canvas().picture.fill(3);
        canvas().priority.fill(3);
    }
};

TEST_F(InterpreterTest, AnEmptyListClearsTheRasters) {
    dirtyRasters();
    canvas().patCode = 0x27;
    canvas().patNum = 9;
    EXPECT_EQ(picture::drawPicture(canvas()), std::nullopt);
    EXPECT_EQ(agitest::paintedPicture(), Pixels{});
    EXPECT_EQ(agitest::paintedPriority(), Pixels{});
    // Rendering gives the brush back even when there is no code to run.
    EXPECT_EQ(canvas().patCode, 0x27);
    EXPECT_EQ(canvas().patNum, 9);
}

TEST_F(InterpreterTest, TheCursorOnTheFirstNodeDrawsNothing) {
    agitest::setCodes({0xF0, 2, 0xF8, 5, 5});
    agitest::cursorAt(0);
    dirtyRasters();
    EXPECT_EQ(picture::drawPicture(canvas()), std::nullopt);
    EXPECT_EQ(agitest::paintedPicture(), Pixels{});
    // The 0xF0 under the cursor has not run, so the visual drawing is still off, as resetAll left
    // it.
    EXPECT_FALSE(canvas().picDrawEnabled);

    agitest::setCodes({5, 0xF8, 5, 5});  // a list that starts with an argument
    agitest::cursorAt(0);
    // The stray 5 is not reported because the cursor stands in front of it; only codes that are
    // reached can be unknown.
    EXPECT_EQ(picture::drawPicture(canvas()), std::nullopt);
}

TEST_F(InterpreterTest, RenderingStopsInFrontOfTheCursor) {
    agitest::setCodes({0xF0, 2, 0xF6, 10, 10, 20, 20, 0xF1});
    agitest::cursorAt(7);  // on the 0xF1
    EXPECT_EQ(picture::drawPicture(canvas()), std::nullopt);
    EXPECT_EQ(agitest::paintedPicture(), linePixels(10, 10, 20, 20));
    // linePixels compares positions alone, so the colour set by the 0xF0 is checked separately.
    EXPECT_EQ(picture::picGetPixel(canvas(), 10, 10), 2);
    EXPECT_TRUE(canvas().picDrawEnabled);
    EXPECT_EQ(canvas().picColour, 2);

    // At the end the 0xF1, the last byte of the list, runs after the line.
    canvas().picDrawEnabled = false;
    // Position 8 is one past the last of the eight bytes, which puts the cursor at the end of the
    // list.
    agitest::cursorAt(8);
    EXPECT_EQ(picture::drawPicture(canvas()), std::nullopt);
    EXPECT_EQ(agitest::paintedPicture(), linePixels(10, 10, 20, 20));
    EXPECT_FALSE(canvas().picDrawEnabled);
    // Switching a drawing off clears its enable and keeps its colour.
    EXPECT_EQ(canvas().picColour, 2);
}

TEST_F(InterpreterTest, ActionsDrawWithTheStateTheCodesSet) {
    // Priority 6 on, a line; priority off, a line that goes nowhere; visual
    // 9 on, a fill of the visual raster alone.
    agitest::setCodes({0xF2, 6, 0xF6, 0, 0, 5, 0, 0xF3, 0xF6, 0, 2, 5, 2, 0xF0, 9, 0xF8, 80, 80});
    EXPECT_EQ(picture::drawPicture(canvas()), std::nullopt);
    // The fill runs with priority off, so the first line is still all there is in the priority
    // raster.
    EXPECT_EQ(agitest::paintedPriority(), linePixels(0, 0, 5, 0));
    EXPECT_EQ(picture::priGetPixel(canvas(), 3, 0), 6);
    // The count is the full 160 by 168 raster: the second line, drawn with both enables off, left
    // nothing to hold the fill back.
    EXPECT_EQ(agitest::paintedPicture().size(), 26880u);
    EXPECT_EQ(picture::picGetPixel(canvas(), 0, 2), 9);
    EXPECT_FALSE(canvas().priDrawEnabled);
    EXPECT_EQ(canvas().priColour, 6);

    // Rendering starts with the enables the caller set.
    agitest::setCodes({0xF6, 0, 0, 5, 0});
    // The previous picture's 0xF0 left the visual drawing on, so it has to be switched off here
    // for the line to go to the priority raster alone.
    canvas().picDrawEnabled = false;
    canvas().priDrawEnabled = true;
    canvas().priColour = 12;
    EXPECT_EQ(picture::drawPicture(canvas()), std::nullopt);
    EXPECT_EQ(agitest::paintedPicture(), Pixels{});
    EXPECT_EQ(agitest::paintedPriority(), linePixels(0, 0, 5, 0));
}

TEST_F(InterpreterTest, PicturesStartWithTheSmallestSolidBrushAndGiveTheEditorsBack) {
    canvas().patCode = 0x37;
    canvas().patNum = 40;
    agitest::setCodes({0xF0, 1, 0xFA, 50, 60});
    EXPECT_EQ(picture::drawPicture(canvas()), std::nullopt);
    // With the editor's 0x37, a spray, the 50 would be read as a texture byte. One pixel at (50,
    // 60) shows that the picture began with pattern code 0 instead.
    EXPECT_EQ(agitest::paintedPicture(), (Pixels{{50, 60}}));
    EXPECT_EQ(canvas().patCode, 0x37);
    EXPECT_EQ(canvas().patNum, 40);

    // This picture changes both values itself, the code to 0x21 and the number to 5 (0x0A shifted
    // right by one), and neither may remain afterwards.
    agitest::setCodes({0xF0, 1, 0xF9, 0x21, 0xFA, 0x0A, 50, 60});
    EXPECT_EQ(picture::drawPicture(canvas()), std::nullopt);
    EXPECT_EQ(canvas().patCode, 0x37);
    EXPECT_EQ(canvas().patNum, 40);
}

TEST_F(InterpreterTest, SingleArgumentsAreTakenWhateverTheyAre) {
    // The 0xF1 is the colour; the 0xF6 after it is the next action.
    agitest::setCodes({0xF0, 0xF1, 0xF6, 1, 1, 3, 3});
    EXPECT_EQ(picture::drawPicture(canvas()), std::nullopt);
    EXPECT_TRUE(canvas().picDrawEnabled);
    EXPECT_EQ(canvas().picColour, 0xF1);
    // The colour is stored as the whole byte, not cut to four bits.
    EXPECT_EQ(picture::picGetPixel(canvas(), 2, 2), 0xF1);
}

TEST_F(InterpreterTest, AnEndCodeInTheListEndsThePicture) {
    agitest::setCodes({0xF0, 1, 0xF6, 1, 1, 3, 3, 0xFF, 0xF6, 9, 9, 12, 12});
    // 0xFF is a regular end, so nothing is reported and the second line is never reached.
    EXPECT_EQ(picture::drawPicture(canvas()), std::nullopt);
    EXPECT_EQ(agitest::paintedPicture(), linePixels(1, 1, 3, 3));
}

TEST_F(InterpreterTest, UnknownCodesStopTheRenderingAndAreReported) {
    struct Case {
        std::vector<int> codes;
        int code;
        std::int64_t offset;
    };
    // Offsets count bytes from 0 at the start of the list. In the second case the line action
    // takes the two points at offsets 1 to 4, stops at the 0xFD and leaves it to the interpreter,
    // which reports offset 5.
    const Case cases[] = {
        {{0xF0, 5, 7}, 7, 2},  // an argument where an action code belongs
        {{0xF6, 1, 1, 2, 2, 0xFD, 0xF1}, 0xFD, 5},
        {{0xFB}, 0xFB, 0},
        {{0xF1, 0xFC, 0xF0, 3}, 0xFC, 1},
        {{0xF1, 0xF3, 0xFE}, 0xFE, 2},
        {{0x20, 0xF0, 1}, 0x20, 0},
    };
    for (const Case& c : cases) {
        agitest::setCodes(c.codes);
        canvas().patCode = 0x12;
        canvas().patNum = 3;
        const auto unknown = picture::drawPicture(canvas());
        // An ASSERT, because the lines below dereference the optional and the test has to end here
        // if it is empty.
        ASSERT_TRUE(unknown.has_value());
        EXPECT_EQ(unknown->code, c.code);
        EXPECT_EQ(unknown->offset, c.offset);
        // The brush is given back on this early exit too.
        EXPECT_EQ(canvas().patCode, 0x12);
        EXPECT_EQ(canvas().patNum, 3);
        // checkPicture works on plain bytes instead of the list and must find the same offset as
        // the rendering.
        EXPECT_EQ(picture::checkPicture(std::vector<std::uint8_t>(c.codes.begin(), c.codes.end()))->offset,
                  c.offset);
    }
    // What came before the unknown code is drawn.
    agitest::setCodes({0xF0, 4, 0xF6, 1, 1, 3, 3, 0xFB, 0xF6, 9, 9, 12, 12});
    EXPECT_EQ(picture::drawPicture(canvas())->offset, 7);
    EXPECT_EQ(agitest::paintedPicture(), linePixels(1, 1, 3, 3));
}

TEST_F(InterpreterTest, CheckingAPictureChangesNothing) {
    agitest::setCodes({0xF0, 2, 0xF6, 10, 10, 20, 20, 0xF1});
    agitest::cursorAt(7);
    // Rendering first gives the canvas a line, colour 2 and an enabled visual drawing, so a check
    // that drew or reset anything would show.
    picture::drawPicture(canvas());
    const auto before = canvas();
    // The copy holds the same node pointers as the live state, so comparing picStart later shows
    // whether the list was replaced.
    const auto list = picture::state;
    // The checked bytes would set colour 9 and fill the raster if they were executed. The 0xFC
    // comes after five bytes, hence offset 5.
    const auto bad = picture::checkPicture({0xF0, 9, 0xF8, 3, 3, 0xFC});
    ASSERT_TRUE(bad.has_value());
    EXPECT_EQ(bad->code, 0xFC);
    EXPECT_EQ(bad->offset, 5);
    EXPECT_EQ(picture::checkPicture({0xF0, 9, 0xF8, 3, 3}), std::nullopt);
    EXPECT_EQ(picture::checkPicture({}), std::nullopt);
    EXPECT_EQ(canvas().picture, before.picture);
    EXPECT_EQ(canvas().priority, before.priority);
    EXPECT_EQ(canvas().picColour, before.picColour);
    EXPECT_EQ(canvas().picDrawEnabled, before.picDrawEnabled);
    EXPECT_EQ(picture::state.picStart, list.picStart);
    EXPECT_EQ(picture::state.picPos, list.picPos);
    EXPECT_EQ(picture::state.bufPos, 7);
    EXPECT_EQ(picture::state.bufLen, 8);
}

}  // namespace

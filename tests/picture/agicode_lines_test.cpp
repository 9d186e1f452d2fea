// Lines: the pixels of the line algorithm and the four line actions with
// their argument rules.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "agicode_helpers.h"
#include "picture/agicode.h"
#include "picture/linestep.h"
#include "test_util.h"

namespace {

using agitest::Pixels;

class LinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::resetAll();
        agitest::drawIn(1);
    }
    void TearDown() override { testutil::resetAll(); }

    // Runs a line action over `codes` (the action code first) from the byte
    // after it; the index of the node the reading position ends on, -1 at
    // the end of the list.
    static int runAction(void (*action)(picture::Canvas&, picture::CodeReader&), const std::vector<int>& codes) {
        agitest::setCodes(codes);
        picCodeNode* temp = agitest::nodeAt(1);
        agitest::readFrom(&temp, action);
        if (!temp) return -1;
        int index = 0;
        for (picCodeNode* n = picture::state.picStart; n != temp; n = n->next) ++index;
        return index;
    }

    // The pixels of lines drawn with drawline one after the other.
    static Pixels linePixels(const std::vector<std::array<int, 4>>& lines) {
        agitest::drawIn(1);
        for (auto [x1, y1, x2, y2] : lines) picture::drawline(agitest::canvas(), x1, y1, x2, y2);
        return agitest::paintedPicture();
    }
};

TEST_F(LinesTest, RoundingFollowsTheDirectionOfTravel) {
    EXPECT_EQ(picture::round(2.0f, 1.0f), 2);
    EXPECT_EQ(picture::round(2.0f, -1.0f), 2);
    EXPECT_EQ(picture::round(2.5f, 0.5f), 3);    // halfway, travelling up
    EXPECT_EQ(picture::round(2.5f, -0.5f), 2);   // halfway, travelling down
    EXPECT_EQ(picture::round(2.5f, 0.0f), 3);    // not travelling counts as up
    EXPECT_EQ(picture::round(2.4995f, 1.0f), 3);  // within 0.001 of halfway
    EXPECT_EQ(picture::round(2.4985f, 1.0f), 2);
    EXPECT_EQ(picture::round(2.5005f, -1.0f), 2);
    EXPECT_EQ(picture::round(2.5015f, -1.0f), 3);
    EXPECT_EQ(picture::round(-0.5f, 1.0f), 0);
    EXPECT_EQ(picture::round(-0.5f, -1.0f), -1);
}

TEST_F(LinesTest, LinePixelsInOrder) {
    struct Case {
        int x1, y1, x2, y2;
        Pixels pixels;  // in the order they are set
    };
    const Case cases[] = {
        {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
        {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},  // an exact half goes the way of travel
        {2, 1, 0, 0, {{2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 1, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {1, 4, 0, 0, {{1, 4}, {1, 3}, {0, 2}, {0, 1}, {0, 0}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},  // equal extents: longer in y
        {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
        {5, 5, 5, 5, {{5, 5}}},
        {7, 2, 7, 5, {{7, 2}, {7, 3}, {7, 4}, {7, 5}}},
        {2, 10, -3, 10, {{2, 10}, {1, 10}, {0, 10}, {-1, 10}, {-2, 10}, {-3, 10}}},
        // A running value of 1.4999999 counts as halfway: the 0.499 threshold.
        {0, 0, 12, 2, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 2}, {10, 2},
                       {11, 2}, {12, 2}}},
        {12, 2, 0, 0, {{12, 2}, {11, 2}, {10, 2}, {9, 1}, {8, 1}, {7, 1}, {6, 1}, {5, 1}, {4, 1}, {3, 0}, {2, 0},
                       {1, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        Pixels stepped;
        picture::stepLine(c.x1, c.y1, c.x2, c.y2, [&](int x, int y) { stepped.emplace_back(x, y); });
        EXPECT_EQ(stepped, c.pixels) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;

        Pixels inRaster;
        for (auto [x, y] : c.pixels)
            if (x >= 0 && y >= 0) inRaster.emplace_back(x, y);
        EXPECT_EQ(linePixels({{c.x1, c.y1, c.x2, c.y2}}), agitest::sorted(inRaster))
            << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

TEST_F(LinesTest, AbsoluteLineStopsAtAnActionCodeAndStepsBackOntoIt) {
    // The 0xF1 is the last node: the position goes back onto it, not to the end.
    EXPECT_EQ(runAction(picture::absoluteLine, {0xF6, 10, 20, 30, 40, 0xF1}), 5);
    EXPECT_EQ(agitest::paintedPicture(), linePixels({{10, 20, 30, 40}}));

    agitest::drawIn(1);
    EXPECT_EQ(runAction(picture::absoluteLine, {0xF6, 10, 20, 30, 40, 50, 60, 0xF3, 7}), 7);
    EXPECT_EQ(agitest::paintedPicture(), linePixels({{10, 20, 30, 40}, {30, 40, 50, 60}}));

    agitest::drawIn(1);  // a pair cut short draws nothing more
    EXPECT_EQ(runAction(picture::absoluteLine, {0xF6, 10, 20, 30, 0xF1}), 4);
    EXPECT_EQ(agitest::paintedPicture(), (Pixels{{10, 20}}));

    agitest::drawIn(1);  // the end of the list stops it and leaves it at the end
    EXPECT_EQ(runAction(picture::absoluteLine, {0xF6, 10, 20, 30, 40}), -1);
    EXPECT_EQ(agitest::paintedPicture(), linePixels({{10, 20, 30, 40}}));
}

TEST_F(LinesTest, TheStartPointIsReadWithoutTheStopTest) {
    // (240, 5) is the start point; it lies outside the raster.
    EXPECT_EQ(runAction(picture::absoluteLine, {0xF6, 0xF0, 0x05, 0xF1}), 3);
    EXPECT_EQ(agitest::paintedPicture(), Pixels{});

    // A start point the list ends inside of is taken as (10, 255): nothing set.
    agitest::drawIn(1);
    EXPECT_EQ(runAction(picture::yCorner, {0xF4, 10}), -1);
    EXPECT_EQ(agitest::paintedPicture(), Pixels{});

    // The start point (20, 0xF0) is dropped, but the line from it is drawn.
    agitest::drawIn(1);
    EXPECT_EQ(runAction(picture::absoluteLine, {0xF6, 20, 0xF0, 20, 160}), -1);
    EXPECT_EQ(agitest::paintedPicture(), linePixels({{20, 240, 20, 160}}));
    EXPECT_EQ(agitest::paintedPicture(), linePixels({{20, 167, 20, 160}}));
}

TEST_F(LinesTest, CornerLinesAlternateTheirAxes) {
    EXPECT_EQ(runAction(picture::xCorner, {0xF5, 10, 20, 30, 40, 50}), -1);
    EXPECT_EQ(agitest::paintedPicture(), linePixels({{10, 20, 30, 20}, {30, 20, 30, 40}, {30, 40, 50, 40}}));

    agitest::drawIn(1);
    EXPECT_EQ(runAction(picture::yCorner, {0xF4, 10, 20, 30, 40, 50}), -1);
    EXPECT_EQ(agitest::paintedPicture(), linePixels({{10, 20, 10, 30}, {10, 30, 40, 30}, {40, 30, 40, 50}}));

    agitest::drawIn(1);  // stopped after its first segment, on the next action
    EXPECT_EQ(runAction(picture::xCorner, {0xF5, 10, 20, 30, 0xF8, 1, 1}), 4);
    EXPECT_EQ(agitest::paintedPicture(), linePixels({{10, 20, 30, 20}}));

    agitest::drawIn(1);
    EXPECT_EQ(runAction(picture::yCorner, {0xF4, 10, 20, 0xFA}), 3);
    EXPECT_EQ(agitest::paintedPicture(), (Pixels{{10, 20}}));
}

TEST_F(LinesTest, RelativeDisplacementsDecode) {
    struct Case {
        int disp, x2, y2;
    };
    const Case cases[] = {
        {0x3A, 83, 78},  // +3, -2
        {0x8F, 80, 73},  // 0, -7
        {0x70, 87, 80},  // +7, 0
        {0xE7, 74, 87},  // -6, +7
        {0x88, 80, 80},  // a sign with magnitude 0 is no step
        {0x00, 80, 80},
        {0x15, 81, 85},
    };
    for (const Case& c : cases) {
        agitest::drawIn(1);
        EXPECT_EQ(runAction(picture::relativeDraw, {0xF7, 80, 80, c.disp, 0xF0, 3}), 4);
        EXPECT_EQ(agitest::paintedPicture(), linePixels({{80, 80, c.x2, c.y2}})) << std::hex << c.disp;
    }
    agitest::drawIn(1);
    EXPECT_EQ(runAction(picture::relativeDraw, {0xF7, 80, 80, 0x3A, 0x8F, 0x70}), -1);
    EXPECT_EQ(agitest::paintedPicture(), linePixels({{80, 80, 83, 78}, {83, 78, 83, 71}, {83, 71, 90, 71}}));
}

TEST_F(LinesTest, ARelativeStepPastTheLeftEdgeWrapsTheXByte) {
    // From x 2 a step of -5 draws towards -3; the next step starts from
    // x 253, all outside, and the one after from 253 + 7 = 260, that is 4.
    EXPECT_EQ(runAction(picture::relativeDraw, {0xF7, 2, 50, 0xD0, 0x70, 0x10}), -1);
    EXPECT_EQ(agitest::paintedPicture(), (Pixels{{0, 50}, {1, 50}, {2, 50}, {4, 50}, {5, 50}}));
}

// Every line sets exactly the pixels of stepLine that lie in the raster, in
// each raster it draws in and in no other: lines of every slope and
// direction, ends inside and outside the raster (bytes, and a relative step
// past 0), with visual, priority or both drawings on.
TEST_F(LinesTest, EveryLineSetsTheSteppedPixelsInsideTheRaster) {
    auto canvas = std::make_unique<picture::Canvas>();
    picture::Canvas& c = *canvas;
    std::mt19937 rnd(20261216);
    const auto coordinate = [&rnd](bool inside, int size) { return inside ? int(rnd() % unsigned(size)) : int(rnd() % 272) - 8; };
    int wrong = 0;
    for (int n = 0; n < 6000 && wrong < 5; ++n) {
        const int mode = n % 3;
        c.picDrawEnabled = mode != 2;
        c.priDrawEnabled = mode != 1;
        c.picColour = 1;
        c.priColour = 2;
        c.picture.fill(15);
        c.priority.fill(4);
        const bool inside = n % 4 != 0;
        const int x1 = coordinate(inside, 160), y1 = coordinate(inside, 168);
        const int x2 = coordinate(inside, 160), y2 = coordinate(inside, 168);
        picture::drawline(c, x1, y1, x2, y2);

        std::array<bool, 160 * 168> expected{};
        picture::stepLine(x1, y1, x2, y2, [&](int x, int y) {
            if (x >= 0 && x < 160 && y >= 0 && y < 168) expected[std::size_t(x + 160 * y)] = true;
        });
        for (int y = 0; y < 168; ++y) {
            for (int x = 0; x < 160; ++x) {
                const bool on = expected[std::size_t(x + 160 * y)];
                const int at = 2 * x + 320 * y;
                const bool ok = c.picture[at] == c.picture[at + 1] && c.priority[at] == c.priority[at + 1] &&
                                (c.picture[at] == 1) == (on && c.picDrawEnabled) &&
                                (c.priority[at] == 2) == (on && c.priDrawEnabled);
                if (!ok && ++wrong <= 5)
                    ADD_FAILURE() << "line " << x1 << "," << y1 << " to " << x2 << "," << y2 << " (mode " << mode
                                  << ") at " << x << "," << y;
            }
        }
    }
}

}  // namespace

// The flood fill: which pixels are fillable, the region it paints, and the
// fill action.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "agicode_helpers.h"
#include "picture/agicode.h"
#include "test_util.h"

namespace {

using agitest::canvas;
using agitest::Pixels;

class FillTest : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::resetAll();
        agitest::drawIn(1);
    }
    void TearDown() override { testutil::resetAll(); }

    // Walls in colour 0 at the given pixels of the visual raster.
    static void walls(const std::set<agitest::Pixel>& pixels) {
        const std::uint8_t colour = canvas().picColour;
        canvas().picColour = 0;
        for (auto [x, y] : pixels) picture::picPSet(canvas(), x, y);
        canvas().picColour = colour;
    }

    // The four-connected unpainted (15) region of the visual raster around
    // the seed, found independently of the fill.
    static Pixels reachable(int sx, int sy) {
        std::vector<bool> seen(picture::picWidth * picture::picHeight);
        std::vector<agitest::Pixel> stack{{sx, sy}};
        Pixels region;
        while (!stack.empty()) {
            auto [x, y] = stack.back();
            stack.pop_back();
            if (x < 0 || y < 0 || x >= picture::picWidth || y >= picture::picHeight) continue;
            if (seen[y * picture::picWidth + x] || picture::picGetPixel(canvas(), x, y) != 15) continue;
            seen[y * picture::picWidth + x] = true;
            region.emplace_back(x, y);
            stack.insert(stack.end(), {{x, y - 1}, {x - 1, y}, {x + 1, y}, {x, y + 1}});
        }
        return agitest::sorted(region);
    }

    // Fills from the seed and checks that exactly its region took the colour.
    static void expectFillsItsRegion(int sx, int sy) {
        const Pixels region = reachable(sx, sy);
        const auto before = canvas().picture;
        picture::agiFill(canvas(), std::uint8_t(sx), std::uint8_t(sy));
        Pixels filled, otherwiseChanged;
        for (int y = 0; y < picture::picHeight; ++y)
            for (int x = 0; x < picture::picWidth; ++x) {
                const int at = 2 * x + 320 * y;
                if (before[at] == 15 && canvas().picture[at] == canvas().picColour) filled.emplace_back(x, y);
                else if (before[at] != canvas().picture[at]) otherwiseChanged.emplace_back(x, y);
            }
        EXPECT_EQ(filled.size(), region.size());
        EXPECT_EQ(filled, region);
        EXPECT_EQ(otherwiseChanged, Pixels{});
    }
};

TEST_F(FillTest, QueueIsFirstInFirstOut) {
    EXPECT_EQ(picture::qretrieve(canvas()), 0xFF);
    for (int q : {3, 7, 159, 0}) picture::qstore(canvas(), std::uint8_t(q));
    for (int q : {3, 7, 159, 0}) EXPECT_EQ(picture::qretrieve(canvas()), q);
    EXPECT_EQ(picture::qretrieve(canvas()), 0xFF);
}

TEST_F(FillTest, AnUnpaintedRasterFillsCompletely) {
    for (auto [x, y] : std::vector<agitest::Pixel>{{80, 84}, {0, 0}, {159, 167}}) {
        agitest::drawIn(1);
        picture::agiFill(canvas(), std::uint8_t(x), std::uint8_t(y));
        EXPECT_EQ(agitest::paintedPicture().size(), 26880u);
        EXPECT_EQ(agitest::paintedPriority(), Pixels{});
    }
}

TEST_F(FillTest, RefusedFills) {
    struct Case {
        const char* what;
        bool pic, pri;
        int picColour, priColour, seedX, seedY;
    };
    const Case cases[] = {
        {"visual colour 15", true, false, 15, 5, 80, 84},
        {"both enabled, visual colour 15", true, true, 15, 5, 80, 84},
        {"priority alone, colour 15 left over", false, true, 15, 5, 80, 84},
        {"priority alone with value 4", false, true, 1, 4, 80, 84},
        {"nothing enabled", false, false, 1, 5, 80, 84},
        {"seed outside the raster", true, true, 1, 5, 200, 10},
        {"seed below the raster", true, true, 1, 5, 10, 168},
    };
    for (const Case& c : cases) {
        picture::clearRasters(canvas());
        canvas().picDrawEnabled = c.pic;
        canvas().priDrawEnabled = c.pri;
        canvas().picColour = std::uint8_t(c.picColour);
        canvas().priColour = std::uint8_t(c.priColour);
        picture::agiFill(canvas(), std::uint8_t(c.seedX), std::uint8_t(c.seedY));
        EXPECT_EQ(agitest::paintedPicture(), Pixels{}) << c.what;
        EXPECT_EQ(agitest::paintedPriority(), Pixels{}) << c.what;
    }
}

TEST_F(FillTest, APaintedSeedPaintsNothing) {
    walls({{10, 10}});
    const auto before = canvas().picture;
    picture::agiFill(canvas(), 10, 10);
    EXPECT_EQ(canvas().picture, before);
}

TEST_F(FillTest, PriorityAloneFillsTheUnpaintedPriorityRegion) {
    picture::clearRasters(canvas());
    canvas().picDrawEnabled = false;
    canvas().priDrawEnabled = true;
    canvas().picColour = 1;
    canvas().priColour = 9;  // a wall of value 9 across the raster at y 50
    for (int x = 0; x < picture::picWidth; ++x) picture::priPSet(canvas(), x, 50);
    canvas().priColour = 5;
    picture::agiFill(canvas(), 3, 3);
    EXPECT_EQ(agitest::paintedPicture(), Pixels{});
    int fives = 0, nines = 0, fours = 0;
    for (int y = 0; y < picture::picHeight; ++y)
        for (int x = 0; x < picture::picWidth; ++x) {
            const int v = picture::priGetPixel(canvas(), x, y);
            fives += v == 5 && y < 50;
            nines += v == 9 && y == 50;
            fours += v == 4 && y > 50;
        }
    EXPECT_EQ(fives, 50 * 160);
    EXPECT_EQ(nines, 160);
    EXPECT_EQ(fours, 117 * 160);
}

TEST_F(FillTest, WithBothEnabledTheVisualRasterDecides) {
    // A box outline in the visual raster; the priority raster holds values
    // of its own inside and outside the box.
    std::set<agitest::Pixel> box;
    for (int i = 20; i <= 40; ++i) box.insert({{i, 20}, {i, 40}, {20, i}, {40, i}});
    walls(box);
    for (int y = 0; y < picture::picHeight; ++y)
        for (int x = 0; x < picture::picWidth; ++x) {
            canvas().priColour = std::uint8_t((x + y) % 16);
            picture::priPSet(canvas(), x, y);
        }
    const auto priorityBefore = canvas().priority;
    canvas().priDrawEnabled = true;
    canvas().priColour = 11;
    expectFillsItsRegion(30, 30);
    for (int y = 0; y < picture::picHeight; ++y)
        for (int x = 0; x < picture::picWidth; ++x) {
            const bool inside = x > 20 && x < 40 && y > 20 && y < 40;
            ASSERT_EQ(picture::priGetPixel(canvas(), x, y), inside ? 11 : priorityBefore[2 * x + 320 * y]) << x << "," << y;
        }
}

TEST_F(FillTest, AClosedOutlineWithDiagonalStepsHoldsTheFill) {
    // A diamond drawn with lines: its sides touch only at corners, which a
    // four-way fill does not pass.
    canvas().picColour = 6;
    picture::drawline(canvas(), 80, 20, 120, 84);
    picture::drawline(canvas(), 120, 84, 80, 150);
    picture::drawline(canvas(), 80, 150, 40, 84);
    picture::drawline(canvas(), 40, 84, 80, 20);
    canvas().picColour = 1;
    const Pixels inside = reachable(80, 84);
    ASSERT_GT(inside.size(), 2000u);
    ASSERT_LT(inside.size(), 6000u);
    expectFillsItsRegion(80, 84);
    EXPECT_EQ(picture::picGetPixel(canvas(), 0, 0), 15);
    EXPECT_EQ(picture::picGetPixel(canvas(), 120, 20), 15);
}

// A tree of one-pixel corridors whose branches all have the same length,
// so that the fill reaches its 256 ends at the same moment.
void corridorTree(int cx, int cy, int arm, std::set<agitest::Pixel>& corridors, std::vector<agitest::Pixel>& ends) {
    for (int x = cx - arm; x <= cx + arm; ++x) corridors.insert({x, cy});
    for (int x : {cx - arm, cx + arm})
        for (int y = cy - arm; y <= cy + arm; ++y) corridors.insert({x, y});
    for (int x : {cx - arm, cx + arm})
        for (int y : {cy - arm, cy + arm}) {
            if (arm / 2 >= 4)
                corridorTree(x, y, arm / 2, corridors, ends);
            else
                ends.emplace_back(x, y);
        }
}

TEST_F(FillTest, PathologicalPicturesFillEveryFillablePixel) {
    // The tree's ends open into a maze of one-pixel teeth that fills the
    // rest of the raster. Thousands of positions wait in the queue at once,
    // and a tooth whose next position were dropped would stay unfilled.
    std::set<agitest::Pixel> corridors;
    std::vector<agitest::Pixel> ends;
    corridorTree(80, 84, 32, corridors, ends);
    ASSERT_EQ(ends.size(), 256u);
    auto near = [&](int x, int y, int d) {
        for (auto [ex, ey] : ends)
            if (std::abs(x - ex) <= d && std::abs(y - ey) <= d) return true;
        return false;
    };
    std::set<agitest::Pixel> maze;
    for (auto [x, y] : corridors)  // walls along the corridors, open at their ends
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (!corridors.count({x + dx, y + dy}) && !near(x + dx, y + dy, 1)) maze.insert({x + dx, y + dy});
    for (int y = 0; y < picture::picHeight; ++y)  // the teeth: a wall on every odd column
        for (int x = 1; x < picture::picWidth; x += 2)
            if (!corridors.count({x, y}) && !near(x, y, 2)) maze.insert({x, y});
    walls(maze);
    ASSERT_EQ(reachable(80, 84).size(), 10953u);
    expectFillsItsRegion(80, 84);

    // A comb: a spine along the top and 80 one-pixel teeth down to the bottom.
    agitest::drawIn(1);
    std::set<agitest::Pixel> comb;
    for (int x = 1; x < picture::picWidth; x += 2)
        for (int y = 1; y < picture::picHeight; ++y) comb.insert({x, y});
    walls(comb);
    expectFillsItsRegion(0, 167);
    EXPECT_EQ(agitest::paintedPicture().size(), 26880u);
}

TEST_F(FillTest, FillActionFillsFromEachSeed) {
    std::set<agitest::Pixel> wall;
    for (int y = 0; y < picture::picHeight; ++y) wall.insert({20, y});
    walls(wall);
    agitest::setCodes({0xF8, 10, 20, 30, 40, 0xF1});
    picCodeNode* temp = agitest::nodeAt(1);
    agitest::readFrom(&temp, picture::fill);
    EXPECT_EQ(temp, picture::state.picLast);  // back on the 0xF1
    EXPECT_EQ(agitest::paintedPicture().size(), 26880u);  // both sides and the wall

    agitest::drawIn(1);  // every byte is tested, the first included
    agitest::setCodes({0xF8, 0xF1, 10, 20});
    temp = agitest::nodeAt(1);
    agitest::readFrom(&temp, picture::fill);
    EXPECT_EQ(temp, agitest::nodeAt(1));
    EXPECT_EQ(agitest::paintedPicture(), Pixels{});

    walls(wall);
    agitest::setCodes({0xF8, 10, 20, 30});  // a lone x at the end
    temp = agitest::nodeAt(1);
    agitest::readFrom(&temp, picture::fill);
    EXPECT_EQ(temp, nullptr);
    EXPECT_EQ(agitest::paintedPicture().size(), 20 * 168u + 168u);  // the left part and the wall
}

}  // namespace

// The rasters: clearing, the one pixel write, and their display in the
// picture area with and without the background showing through.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "agicode_helpers.h"
#include "editor/editor.h"
#include "picture/agicode.h"
#include "platform/platform.h"
#include "test_util.h"

namespace {

using agicode::state;
using agitest::Pixels;

class RasterTest : public ::testing::Test {
protected:
    void SetUp() override { testutil::resetAll(); }
    void TearDown() override { testutil::resetAll(); }
};

TEST_F(RasterTest, InitClearsBothRastersToTheirUnpaintedValues) {
    state.picture.fill(0);
    state.priority.fill(0);
    agicode::initAGIScreen();
    EXPECT_EQ(platform::state.mode, platform::DisplayMode::graphics);
    EXPECT_TRUE(std::all_of(state.picture.begin(), state.picture.begin() + agicode::rasterBytes,
                            [](int v) { return v == 15; }));
    EXPECT_TRUE(std::all_of(state.priority.begin(), state.priority.begin() + agicode::rasterBytes,
                            [](int v) { return v == 4; }));
}

TEST_F(RasterTest, PsetWritesOnlyTheEnabledRasters) {
    struct Case {
        bool pic, pri;
        Pixels picture, priority;
    };
    const Case cases[] = {
        {true, false, {{7, 3}}, {}},
        {false, true, {}, {{7, 3}}},
        {true, true, {{7, 3}}, {{7, 3}}},
        {false, false, {}, {}},
    };
    for (const Case& c : cases) {
        agicode::clearRasters();
        state.picColour = 2;
        state.priColour = 9;
        state.picDrawEnabled = c.pic;
        state.priDrawEnabled = c.pri;
        agicode::pset(7, 3);
        EXPECT_EQ(agitest::paintedPicture(), c.picture) << c.pic << c.pri;
        EXPECT_EQ(agitest::paintedPriority(), c.priority) << c.pic << c.pri;
        EXPECT_EQ(agicode::picGetPixel(7, 3), c.pic ? 2 : 15);
        EXPECT_EQ(agicode::priGetPixel(7, 3), c.pri ? 9 : 4);
    }
}

TEST_F(RasterTest, PixelsOutsideTheRasterAreDropped) {
    agicode::clearRasters();
    state.picColour = state.priColour = 1;
    state.picDrawEnabled = state.priDrawEnabled = true;
    const auto before = state.picture;
    agicode::pset(159, 167);
    for (int i = 0; i < agicode::rasterSize; ++i) {
        const bool last = i == agicode::rasterBytes - 2 || i == agicode::rasterBytes - 1;
        ASSERT_EQ(state.picture[i], last ? 1 : before[i]) << "byte " << i;
    }
    const auto after = state.picture;
    const auto priAfter = state.priority;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{160, 0}, {0, 168}, {-1, 5}, {5, -1}, {255, 255}}) {
        agicode::pset(x, y);
        EXPECT_EQ(agicode::picGetPixel(x, y), 0);
    }
    EXPECT_EQ(state.picture, after);
    EXPECT_EQ(state.priority, priAfter);
}

// The picture area before and after a display call; everything else of the
// frame buffer must stay as it was.
class DisplayTest : public RasterTest {
protected:
    void SetUp() override {
        RasterTest::SetUp();
        agicode::initAGIScreen();
        std::fill_n(platform::frameBuffer(), 320 * 200, 0xAA);
        background.resize(agicode::rasterSize);
        for (int i = 0; i < agicode::rasterSize; ++i) background[i] = std::uint8_t(16 + i % 240);
        // Visual: white, red (4) and black pixels; priority: 4, white (15) and 1.
        paint(state.picture, {15, 4, 0});
        paint(state.priority, {4, 15, 1});
    }
    void TearDown() override {
        state.vgaScreen = nullptr;
        RasterTest::TearDown();
    }
    static void paint(std::array<std::uint8_t, agicode::rasterSize>& r, std::vector<std::uint8_t> values) {
        for (int i = 0; i < agicode::rasterBytes; ++i) r[i] = values[(i / 2) % values.size()];
    }
    void expectArea(const std::array<std::uint8_t, agicode::rasterSize>& raster, int showsBackground) {
        const std::uint8_t* fb = platform::frameBuffer();
        for (int i = 0; i < 320 * 200; ++i) {
            int want = 0xAA;
            const int r = i - agicode::pictureAreaOffset;
            if (r >= 0 && r < agicode::rasterBytes) want = raster[r] == showsBackground ? background[r] : raster[r];
            ASSERT_EQ(fb[i], want) << "screen byte " << i;
        }
    }
    std::vector<std::uint8_t> background;
};

TEST_F(DisplayTest, WithoutTheBackgroundTheAreaIsTheRasterWhiteIncluded) {
    agicode::showPicture();
    expectArea(state.picture, -1);
    agicode::showPriority();
    expectArea(state.priority, -1);
}

TEST_F(DisplayTest, TheBackgroundShowsThroughUnpaintedPixelsOnly) {
    state.vgaScreen = background.data();
    state.backAvail = state.backEnabled = true;
    agicode::showPicture();  // 15 shows the background, 4 and 0 show themselves
    expectArea(state.picture, 15);
    agicode::showPriority();  // on the priority raster it is 4
    expectArea(state.priority, 4);
}

TEST_F(DisplayTest, UpdateScreenCopiesTheShownRasterToRows9To176) {
    editor::updateScreen();
    expectArea(state.picture, -1);
    std::fill_n(platform::frameBuffer(), 320 * 200, 0xAA);
    state.priorityScreen = true;
    editor::updateScreen();
    expectArea(state.priority, -1);
}

}  // namespace

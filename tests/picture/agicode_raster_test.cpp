// The rasters: clearing, the one pixel write, and their display in the
// picture area with and without the background showing through.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "agicode_helpers.h"
#include "editor/editor.h"
#include "picture/agicode.h"
#include "screen/layout.h"
#include "platform/platform.h"
#include "test_util.h"

namespace {

using agitest::canvas;
using agitest::Pixels;

// These tests paint into the visual and priority rasters and check the result at two levels: the
// raster bytes themselves, and the frame buffer after a display call. RasterTest resets the global
// state around each test and covers clearing, pset and its bounds. DisplayTest builds on it with a
// marked frame buffer, patterned rasters and a background, then compares the whole screen with
// what the raster and the background should give.
class RasterTest : public ::testing::Test {
protected:
    void SetUp() override { testutil::resetAll(); }
    void TearDown() override { testutil::resetAll(); }
};

TEST_F(RasterTest, InitClearsBothRastersToTheirUnpaintedValues) {
    // Zero is the cleared value of neither raster, so the checks below pass only if the init call
    // really wrote them.
    editor::canvas.picture.fill(0);
    editor::canvas.priority.fill(0);
    editor::initAGIScreen();
    EXPECT_EQ(platform::state.mode, platform::DisplayMode::graphics);
    EXPECT_TRUE(std::all_of(editor::canvas.picture.begin(), editor::canvas.picture.begin() + picture::rasterBytes,
                            [](int v) { return v == 15; }));
    EXPECT_TRUE(std::all_of(editor::canvas.priority.begin(), editor::canvas.priority.begin() + picture::rasterBytes,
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
        // Without a fresh clear, pixels painted by an earlier case would count as painted in this
        // one.
        picture::clearRasters(canvas());
        canvas().picColour = 2;
        canvas().priColour = 9;
        canvas().picDrawEnabled = c.pic;
        canvas().priDrawEnabled = c.pri;
        picture::pset(canvas(), 7, 3);
        EXPECT_EQ(agitest::paintedPicture(), c.picture) << c.pic << c.pri;
        EXPECT_EQ(agitest::paintedPriority(), c.priority) << c.pic << c.pri;
        // The colours 2 and 9 differ from the unpainted 15 and 4, so a disabled raster is told
        // apart from a painted one.
        EXPECT_EQ(picture::picGetPixel(canvas(), 7, 3), c.pic ? 2 : 15);
        EXPECT_EQ(picture::priGetPixel(canvas(), 7, 3), c.pri ? 9 : 4);
    }
}

TEST_F(RasterTest, PixelsOutsideTheRasterAreDropped) {
    picture::clearRasters(canvas());
    canvas().picColour = canvas().priColour = 1;
    canvas().picDrawEnabled = canvas().priDrawEnabled = true;
    const auto before = canvas().picture;
    picture::pset(canvas(), 159, 167);
    for (int i = 0; i < picture::rasterSize; ++i) {
        // A pixel is two bytes wide. The last one, (159, 167), starts at 2 * 159 + 320 * 167 =
        // 53758, and the raster ends at 53760. The loop runs on into the bytes behind it, which
        // must not change.
        const bool last = i == picture::rasterBytes - 2 || i == picture::rasterBytes - 1;
        ASSERT_EQ(canvas().picture[i], last ? 1 : before[i]) << "byte " << i;
    }
    const auto after = canvas().picture;
    const auto priAfter = canvas().priority;
    // An offset computed without a bounds check could land on a real pixel: (160, 0) gives byte
    // 320, which is (0, 1), and (-1, 5) gives 1598, which is (159, 4). (0, 168) would be the first
    // byte behind the raster.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{160, 0}, {0, 168}, {-1, 5}, {5, -1}, {255, 255}}) {
        picture::pset(canvas(), x, y);
        EXPECT_EQ(picture::picGetPixel(canvas(), x, y), 0);
    }
    EXPECT_EQ(canvas().picture, after);
    EXPECT_EQ(canvas().priority, priAfter);
}

// The picture area before and after a display call; everything else of the
// frame buffer must stay as it was.
class DisplayTest : public RasterTest {
protected:
    void SetUp() override {
        RasterTest::SetUp();
        editor::initAGIScreen();
        // The marker goes in after the init call, so that nothing the init draws is left in the
        // buffer.
        std::fill_n(platform::frameBuffer(), 320 * 200, 0xAA);
        background.pixels.resize(picture::rasterSize);
        // Values run from 16 to 255 and so never equal a raster colour. They repeat every 240
        // bytes while a row has 320, so a background shifted by one row would not match.
        for (int i = 0; i < picture::rasterSize; ++i) background.pixels[i] = std::uint8_t(16 + i % 240);
        // Visual: white, red (4) and black pixels; priority: 4, white (15) and 1.
        paint(editor::canvas.picture, {15, 4, 0});
        // The two patterns differ at each pixel: where the visual raster has 15 the priority one
        // has 4, and the other way round. Showing the wrong raster, or testing for the wrong
        // unpainted value, therefore fails.
        paint(editor::canvas.priority, {4, 15, 1});
    }
    static void paint(std::array<std::uint8_t, picture::rasterSize>& r, std::vector<std::uint8_t> values) {
        // Halving i gives both bytes of a pixel the same value: bytes 0 and 1 take the first, 2
        // and 3 the second.
        for (int i = 0; i < picture::rasterBytes; ++i) r[i] = values[(i / 2) % values.size()];
    }
    // Raster bytes equal to showsBackground are expected to show the background. Passing -1
    // matches no byte, so the raster is expected everywhere in the area.
    void expectArea(const std::array<std::uint8_t, picture::rasterSize>& raster, int showsBackground) {
        const std::uint8_t* fb = platform::frameBuffer();
        for (int i = 0; i < 320 * 200; ++i) {
            int want = 0xAA;
            const int r = i - screen::pictureAreaOffset;
            if (r >= 0 && r < picture::rasterBytes) want = raster[r] == showsBackground ? background.pixels[r] : raster[r];
            ASSERT_EQ(fb[i], want) << "screen byte " << i;
        }
    }
    screen::Background background;
};

TEST_F(DisplayTest, WithoutTheBackgroundTheAreaIsTheRasterWhiteIncluded) {
    editor::showPicture();
    expectArea(editor::canvas.picture, -1);
    editor::showPriority();
    expectArea(editor::canvas.priority, -1);
}

TEST_F(DisplayTest, TheBackgroundShowsThroughUnpaintedPixelsOnly) {
    editor::state.view.tracing = background;
    editor::state.view.backEnabled = true;
    editor::showPicture();  // 15 shows the background, 4 and 0 show themselves
    expectArea(editor::canvas.picture, 15);
    editor::showPriority();  // on the priority raster it is 4
    expectArea(editor::canvas.priority, 4);
}

TEST_F(DisplayTest, UpdateScreenCopiesTheShownRasterToRows9To176) {
    editor::updateScreen();
    expectArea(editor::canvas.picture, -1);
    // The marker is restored so that the second comparison sees only what the second call draws.
    std::fill_n(platform::frameBuffer(), 320 * 200, 0xAA);
    editor::state.view.priorityScreen = true;
    editor::updateScreen();
    expectArea(editor::canvas.priority, -1);
}

}  // namespace

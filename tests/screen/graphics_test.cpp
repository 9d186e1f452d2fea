// Screen drawing: pixels, boxes, lines and 8x8 text, written exactly where
// they belong and never outside the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "picture/agicode.h"
#include "platform/platform.h"
#include "screen/graphics.h"
#include "test_util.h"

namespace {

using Pixels = std::vector<std::pair<int, int>>;  // (x, y), sorted

constexpr std::uint8_t ground = 0x55;  // what the screen holds before drawing

Pixels sorted(Pixels p) {
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
    return p;
}

class GraphicsTest : public testutil::EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        platform::graphicsMode();
        platform::state.frame.fill(ground);
    }

    static std::uint8_t at(int x, int y) { return platform::state.frame[x + 320 * y]; }

    // The pixels that `draw` changes on a screen of `ground`, each of which
    // must have become `colour`.
    static Pixels drawn(const std::function<void()>& draw, std::uint8_t colour) {
        platform::state.frame.fill(ground);
        draw();
        Pixels p;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (at(x, y) != ground) {
                    EXPECT_EQ(at(x, y), colour) << "at (" << x << ", " << y << ")";
                    p.emplace_back(x, y);
                }
        return sorted(p);
    }
};

// Every pixel inside the rectangle, edges included.
Pixels area(int left, int top, int right, int bottom) {
    Pixels p;
    for (int x = left; x <= right; ++x)
        for (int y = top; y <= bottom; ++y) p.emplace_back(x, y);
    return sorted(p);
}

Pixels outline(int left, int top, int right, int bottom) {
    Pixels p;
    for (int x = left; x <= right; ++x) p.insert(p.end(), {{x, top}, {x, bottom}});
    for (int y = top; y <= bottom; ++y) p.insert(p.end(), {{left, y}, {right, y}});
    return sorted(p);
}

TEST_F(GraphicsTest, PixelsLandOnTheirBytesAndNeverOffTheScreen) {
    using screen::putpix;
    using screen::putpix2;
    struct Case {
        const char* what;
        std::function<void()> draw;
        Pixels expected;
    };
    const Case cases[] = {
        {"putpix top left", [] { putpix(0, 0, 9); }, {{0, 0}}},
        {"putpix bottom right", [] { putpix(319, 199, 9); }, {{319, 199}}},
        {"putpix left of the screen", [] { putpix(-1, 5, 9); }, {}},
        {"putpix right of the screen", [] { putpix(320, 5, 9); }, {}},
        {"putpix above the screen", [] { putpix(5, -1, 9); }, {}},
        {"putpix below the screen", [] { putpix(5, 200, 9); }, {}},
        {"putpix2 first", [] { putpix2(0, 10, 9); }, {{0, 10}, {1, 10}}},
        {"putpix2 last column", [] { putpix2(159, 10, 9); }, {{318, 10}, {319, 10}}},
        {"putpix2 right of the screen", [] { putpix2(160, 10, 9); }, {}},
        {"putpix2 left of the screen", [] { putpix2(-1, 10, 9); }, {}},
        {"putpix2 below the screen", [] { putpix2(3, 200, 9); }, {}},
        {"low 8 bits of the colour", [] { putpix(7, 8, 0x309); }, {{7, 8}}},
    };
    for (const Case& c : cases) EXPECT_EQ(drawn(c.draw, 9), c.expected) << c.what;

    putpix(319, 199, 3);
    EXPECT_EQ(platform::state.frame[63999], 3);
}

TEST_F(GraphicsTest, BoxesSetTheirEdgesOrTheirWholeArea) {
    using screen::drawBox;
    using screen::drawFilledBox;
    struct Case {
        const char* what;
        std::function<void()> draw;
        Pixels expected;
    };
    Pixels clippedOutline;
    for (auto p : outline(-5, -4, 3, 2))
        if (p.first >= 0 && p.second >= 0) clippedOutline.push_back(p);
    const Case cases[] = {
        {"outline", [] { drawBox(10, 20, 30, 40, 6); }, outline(10, 20, 30, 40)},
        {"outline of one pixel", [] { drawBox(7, 7, 7, 7, 6); }, {{7, 7}}},
        {"outline of one row", [] { drawBox(3, 9, 6, 9, 6); }, area(3, 9, 6, 9)},
        {"outline of the whole screen", [] { drawBox(0, 0, 319, 199, 6); }, outline(0, 0, 319, 199)},
        {"outline across the top left corner", [] { drawBox(-5, -4, 3, 2, 6); }, sorted(clippedOutline)},
        {"outline with right left of left", [] { drawBox(30, 20, 10, 40, 6); }, {}},
        {"filled", [] { drawFilledBox(10, 20, 30, 40, 6); }, area(10, 20, 30, 40)},
        {"filled single pixel", [] { drawFilledBox(5, 5, 5, 5, 6); }, {{5, 5}}},
        {"filled past the bottom right", [] { drawFilledBox(315, 197, 330, 230, 6); }, area(315, 197, 319, 199)},
        {"filled past the top left", [] { drawFilledBox(-9, -9, 1, 0, 6); }, area(0, 0, 1, 0)},
        {"filled with bottom above top", [] { drawFilledBox(5, 6, 5, 5, 6); }, {}},
        {"filled with right left of left", [] { drawFilledBox(6, 5, 5, 5, 6); }, {}},
        {"filled wholly off the screen", [] { drawFilledBox(320, 0, 400, 10, 6); }, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(drawn(c.draw, 6), c.expected) << c.what;

    // 21 pixels in each of rows 20 and 40 and columns 10 and 30.
    drawn([] { drawBox(10, 20, 30, 40, 6); }, 6);
    for (int i = 0; i <= 20; ++i) {
        EXPECT_EQ(at(10 + i, 20), 6);
        EXPECT_EQ(at(10 + i, 40), 6);
        EXPECT_EQ(at(10, 20 + i), 6);
        EXPECT_EQ(at(30, 20 + i), 6);
    }
    EXPECT_EQ(at(11, 21), ground);
}

TEST_F(GraphicsTest, LinesSetTheirExactPixels) {
    using screen::normline;
    using screen::normline2;
    struct Case {
        const char* what;
        std::function<void()> draw;
        Pixels expected;
    };
    const Case cases[] = {
        {"shallow", [] { normline(0, 0, 4, 1, 2); }, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
        {"exact half going right", [] { normline(0, 0, 2, 1, 2); }, {{0, 0}, {1, 1}, {2, 1}}},
        {"exact half going left", [] { normline(2, 1, 0, 0, 2); }, {{0, 0}, {1, 0}, {2, 1}}},
        {"exact half going up", [] { normline(1, 2, 0, 0, 2); }, {{0, 0}, {0, 1}, {1, 2}}},
        {"steep", [] { normline(0, 0, 1, 4, 2); }, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {"diagonal", [] { normline(0, 0, 3, 3, 2); }, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"single point", [] { normline(5, 5, 5, 5, 2); }, {{5, 5}}},
        {"leaving the screen on the left", [] { normline(2, 10, -3, 10, 2); }, {{0, 10}, {1, 10}, {2, 10}}},
        {"leaving the screen at the bottom right", [] { normline(318, 198, 321, 201, 2); },
         {{318, 198}, {319, 199}}},
        {"double width", [] { normline2(0, 0, 2, 1, 2); }, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {"double width at the right edge", [] { normline2(158, 5, 160, 5, 2); },
         {{316, 5}, {317, 5}, {318, 5}, {319, 5}}},
    };
    for (const Case& c : cases) EXPECT_EQ(drawn(c.draw, 2), c.expected) << c.what;
}

// The pixels that the picture's own line from (x1, y1) to (x2, y2) sets in
// the visual raster, in picture coordinates.
Pixels pictureLine(int x1, int y1, int x2, int y2) {
    const auto own = std::make_unique<picture::Canvas>();
    picture::Canvas& pic = *own;
    picture::clearRasters(pic);
    pic.picDrawEnabled = true;
    pic.priDrawEnabled = false;
    pic.picColour = 3;
    picture::drawline(pic, x1, y1, x2, y2);
    Pixels p;
    for (int y = 0; y < picture::picHeight; ++y)
        for (int x = 0; x < picture::picWidth; ++x)
            if (picture::picGetPixel(pic, x, y) != picture::unpaintedPicture) p.emplace_back(x, y);
    return sorted(p);
}

TEST_F(GraphicsTest, ScreenLinesMatchThePictureLinesInEveryDirection) {
    // Every end point around a centre: all eight directions, lines of equal
    // extents and lines whose running value meets exact halves (extents 2:1,
    // 4:2...).
    const int cx = 60, cy = 60;
    for (int dx = -14; dx <= 14; ++dx) {
        for (int dy = -14; dy <= 14; ++dy) {
            const Pixels line = pictureLine(cx, cy, cx + dx, cy + dy);
            ASSERT_EQ(drawn([&] { screen::normline(cx, cy, cx + dx, cy + dy, 12); }, 12), line)
                << "normline to offset " << dx << ", " << dy;

            // The rubber band over the picture area: picture pixel (x, y)
            // shows at screen columns 2x, 2x + 1 of row y + 9.
            Pixels preview;
            for (auto [x, y] : line) preview.insert(preview.end(), {{2 * x, y + 9}, {2 * x + 1, y + 9}});
            ASSERT_EQ(drawn([&] { screen::normline2(cx, cy + 9, cx + dx, cy + dy + 9, 12); }, 12),
                      sorted(preview))
                << "normline2 to offset " << dx << ", " << dy;
        }
    }
}

TEST_F(GraphicsTest, Round2RoundsHalvesInTheDirectionOfTravel) {
    struct Case {
        float value, dirn;
        int expected;
    };
    const Case cases[] = {
        {3.0f, 1.0f, 3},    {3.0f, -1.0f, 3},   {2.5f, 1.0f, 3},    {2.5f, -1.0f, 2},   {2.5f, 0.0f, 3},
        {2.25f, 1.0f, 2},   {2.75f, -1.0f, 3},  {2.4995f, 1.0f, 3}, {2.498f, 1.0f, 2},  {2.5005f, -1.0f, 2},
        {2.502f, -1.0f, 3}, {-0.5f, -1.0f, -1}, {-0.5f, 1.0f, 0},   {-1.75f, -0.5f, -2}, {0.0f, 0.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen::round2(c.value, c.dirn), c.expected) << c.value << " step " << c.dirn;
}

TEST_F(GraphicsTest, GetpixReadsTheScreenWithThePointerHiddenAndShownAgain) {
    screen::putpix(100, 50, 13);
    platform::mouseReset();
    platform::mouseShow();
    ASSERT_TRUE(platform::mouseVisible());
    EXPECT_EQ(screen::getpix(100, 50), 13);
    EXPECT_EQ(screen::getpix(101, 50), ground);
    EXPECT_TRUE(platform::mouseVisible());
    // Hiding nests: a pointer hidden by the caller stays hidden.
    platform::mouseHide();
    EXPECT_EQ(screen::getpix(100, 50), 13);
    EXPECT_EQ(platform::state.mouseCounter, -1);
    // A point off the screen reads as 0 and reads nothing.
    EXPECT_EQ(screen::getpix(320, 0), 0);
    EXPECT_EQ(screen::getpix(0, -1), 0);
    EXPECT_EQ(screen::getpix(-1, 199), 0);
}

// The cell of character ch as it must appear with its top left at (x, y).
Pixels glyphPixels(std::uint8_t ch, int x, int y) {
    Pixels p;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (platform::font8x8[8 * ch + r] & (0x80 >> c)) p.emplace_back(x + c, y + r);
    return sorted(p);
}

TEST_F(GraphicsTest, CharactersAreOpaqueCellsOfTheFont) {
    // drawChar's cell starts eight columns right of its x; drawString's first
    // cell starts at x. The arrow and the guillemet are neither symmetric nor
    // upright: the top row comes first and bit 7 is the leftmost pixel.
    struct Case {
        const char* what;
        std::function<void()> draw;
        Pixels cell;  // the 64 pixels painted
        Pixels fore;  // those in the foreground colour
    };
    const Case cases[] = {
        {"drawString A", [] { screen::drawString("A", 0, 0, 15, 0); }, area(0, 0, 7, 7), glyphPixels('A', 0, 0)},
        {"drawChar A", [] { screen::drawChar('A', 0, 0, 15, 0); }, area(8, 0, 15, 7), glyphPixels('A', 8, 0)},
        {"drawChar arrow right", [] { screen::drawChar(0x1A, 92, 30, 15, 0); }, area(100, 30, 107, 37),
         glyphPixels(0x1A, 100, 30)},
        {"drawString above the ASCII range", [] { screen::drawString("\xAE", 200, 190, 15, 0); },
         area(200, 190, 207, 197), glyphPixels(0xAE, 200, 190)},
    };
    for (const Case& c : cases) {
        platform::state.frame.fill(ground);
        c.draw();
        Pixels painted, fore;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                if (at(x, y) != ground) painted.emplace_back(x, y);
                if (at(x, y) == 15) fore.emplace_back(x, y);
            }
        EXPECT_EQ(sorted(painted), c.cell) << c.what;
        EXPECT_EQ(sorted(fore), c.fore) << c.what;
        EXPECT_FALSE(c.fore.empty()) << c.what;
    }
}

TEST_F(GraphicsTest, StringsPaintWholeCellsAndStopAtTheScreenEdge) {
    EXPECT_EQ(drawn([] { screen::drawString(" ", 16, 40, 15, 1); }, 1), area(16, 40, 23, 47));
    EXPECT_EQ(drawn([] { screen::drawString("", 16, 40, 15, 1); }, 1), Pixels{});
    EXPECT_EQ(drawn([] { screen::drawString(std::string(40, ' '), 0, 100, 15, 1); }, 1), area(0, 100, 319, 107));
    // The 41st character would start at column 320: nothing of it is written,
    // nor anything on the rows below.
    EXPECT_EQ(drawn([] { screen::drawString(std::string(41, ' '), 0, 100, 15, 1); }, 1), area(0, 100, 319, 107));
    EXPECT_EQ(drawn([] { screen::drawString("  ", 312, 192, 15, 1); }, 1), area(312, 192, 319, 199));
    // A string ends at its zero byte.
    EXPECT_EQ(drawn([] { screen::drawString(std::string("  \0  ", 5), 0, 0, 15, 1); }, 1), area(0, 0, 15, 7));
}

}  // namespace

// The drawing tools: the codes each click stores, the drawing that goes with
// them, the rubber-band previews, and whole drawing sessions whose screen
// must equal a fresh rendering of the codes they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "screen/layout.h"
#include "picture/linklist.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/pngio.h"
#include "screen/mouse.h"
#include "test_util.h"

namespace {

using Codes = std::vector<std::uint8_t>;

using testutil::listCodes;
using testutil::storedSince;

class ToolsTest : public testutil::EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        testutil::startEditorScreen();
    }

    // A left click on picture pixel (px, py), as the event loop passes it.
    static void click(int px, int py) { editor::toolClick(2 * px, py + 9); }
    static void preview(int px, int py) {
        editor::updateScreen(editor::toolPreview(2 * px, py + 9));
    }
    static void visualColour(int c) { editor::paletteClick(1, 9 * c + 6, 193); }
    static void priorityColour(int c) { editor::paletteClick(2, 9 * c + 6, 193); }

    static std::uint8_t screen(int px, int py) { return platform::state.frame[2 * px + 320 * (py + 9)]; }

    // The rasters and the drawing state left by the tools equal what
    // rendering the stored codes gives.
    static void expectRenderingAgrees() {
        auto& pic = editor::canvas;
        const auto picture = pic.picture, priority = pic.priority;
        const auto colours = std::make_pair(pic.picColour, pic.priColour);
        const auto enables = std::make_pair(pic.picDrawEnabled, pic.priDrawEnabled);
        pic.picDrawEnabled = pic.priDrawEnabled = false;
        ASSERT_FALSE(editor::drawPicture());
        EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + picture::rasterBytes, pic.picture.begin()))
            << "visual raster";
        EXPECT_TRUE(std::equal(priority.begin(), priority.begin() + picture::rasterBytes, pic.priority.begin()))
            << "priority raster";
        EXPECT_EQ(std::make_pair(pic.picColour, pic.priColour), colours);
        EXPECT_EQ(std::make_pair(pic.picDrawEnabled, pic.priDrawEnabled), enables);
    }
};

TEST_F(ToolsTest, LineStoresFiveBytesThenTwoPerClick) {
    visualColour(1);
    editor::tool_proc("Line");
    Codes before = listCodes();
    click(10, 10);
    EXPECT_EQ(storedSince(before), Codes{});
    click(20, 15);
    EXPECT_EQ(storedSince(before), (Codes{0xF6, 10, 10, 20, 15}));
    before = listCodes();
    click(30, 40);
    EXPECT_EQ(storedSince(before), (Codes{30, 40}));
    before = listCodes();
    click(30, 40);
    EXPECT_EQ(storedSince(before), (Codes{30, 40}));
    // Drawn at once, and brought to the screen.
    EXPECT_EQ(picture::picGetPixel(editor::canvas, 10, 10), 1);
    EXPECT_EQ(picture::picGetPixel(editor::canvas, 30, 40), 1);
    EXPECT_EQ(screen(20, 15), 1);
    EXPECT_EQ(screen(30, 40), 1);
    EXPECT_EQ(picture::state.bufPos, 11);
    expectRenderingAgrees();
}

TEST_F(ToolsTest, PenStoresClampedDisplacementsAndMovesTheAnchorToTheStrokesEnd) {
    struct Case {
        int toX, toY;
        std::uint8_t disp;
        int endX, endY;  // where the stroke ends: the new anchor
    };
    const Case cases[] = {
        {70, 50, 0x60, 56, 50},  // 20 right: only 6
        {47, 48, 0xBA, 47, 48},  // 3 left, 2 up
        {44, 43, 0xEF, 44, 43},  // 6 left, 7 up: the largest byte
        {50, 50, 0x00, 50, 50},  // on the anchor
        {30, 70, 0xE7, 44, 57},  // far down left: 6 left, 7 down
        {51, 40, 0x1F, 51, 43},  // 1 right, 10 up: 7 up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disp);
        testutil::resetAll();
        SetUp();
        visualColour(4);
        editor::tool_proc("Pen");
        Codes before = listCodes();
        click(50, 50);
        EXPECT_EQ(storedSince(before), Codes{});
        click(c.toX, c.toY);
        EXPECT_EQ(storedSince(before), (Codes{0xF7, 50, 50, c.disp}));
        EXPECT_EQ(picture::picGetPixel(editor::canvas, c.endX, c.endY), 4);
        EXPECT_EQ(screen(c.endX, c.endY), 4);
        if (c.toX != c.endX || c.toY != c.endY) {
            EXPECT_EQ(picture::picGetPixel(editor::canvas, c.toX, c.toY), 15);
        }
        // The next stroke starts where this one ended: one byte each.
        before = listCodes();
        click(c.endX + 2, c.endY - 1);
        EXPECT_EQ(storedSince(before), Codes{0x29});
        EXPECT_EQ(picture::picGetPixel(editor::canvas, c.endX + 2, c.endY - 1), 4);
        expectRenderingAgrees();
    }
}

TEST_F(ToolsTest, StepChoosesItsFirstDirectionThenAlternates) {
    struct Case {
        int dX, dY;
        Codes first;  // stored by the second click
        Codes next;   // stored by the third and fourth clicks, each 3 right and 4 down of the one before
    };
    // Anchor at (40, 60).
    const Case cases[] = {
        {5, 5, {0xF4, 40, 60, 65}, {48, 73}},    // a tie goes down first, then across
        {6, 5, {0xF5, 40, 60, 46}, {69, 52}},    // across first, then down
        {-6, 5, {0xF5, 40, 60, 34}, {69, 40}},
        {2, -9, {0xF4, 40, 60, 51}, {45, 59}},
        {0, 0, {0xF4, 40, 60, 60}, {43, 68}},    // a click on the anchor: a vertical nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dX << ", " << c.dY);
        testutil::resetAll();
        SetUp();
        visualColour(2);
        editor::tool_proc("Step");
        const Codes before = listCodes();
        click(40, 60);
        EXPECT_EQ(storedSince(before), Codes{});
        click(40 + c.dX, 60 + c.dY);
        EXPECT_EQ(storedSince(before), c.first);
        click(40 + c.dX + 3, 60 + c.dY + 4);
        click(40 + c.dX + 6, 60 + c.dY + 8);
        Codes all = c.first;
        all.insert(all.end(), c.next.begin(), c.next.end());
        EXPECT_EQ(storedSince(before), all);
        expectRenderingAgrees();
    }
}

TEST_F(ToolsTest, StepDrawsAlongOneAxisOnly) {
    visualColour(1);
    editor::tool_proc("Step");
    click(40, 60);
    click(46, 65);  // across: (40..46, 60)
    for (int x = 40; x <= 46; ++x) EXPECT_EQ(picture::picGetPixel(editor::canvas, x, 60), 1) << x;
    EXPECT_EQ(picture::picGetPixel(editor::canvas, 46, 61), 15);
    EXPECT_EQ(picture::picGetPixel(editor::canvas, 46, 65), 15);
    click(50, 63);  // then down from (46, 60) to (46, 63)
    for (int y = 60; y <= 63; ++y) EXPECT_EQ(picture::picGetPixel(editor::canvas, 46, y), 1) << y;
    EXPECT_EQ(picture::picGetPixel(editor::canvas, 47, 63), 15);
    EXPECT_EQ(screen(46, 63), 1);
}

TEST_F(ToolsTest, FillAddsPointsToOneActionUntilAColourChange) {
    visualColour(1);
    editor::tool_proc("Line");
    for (auto [x, y] : {std::pair{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}}) click(x, y);
    visualColour(3);
    editor::tool_proc("Fill");
    Codes before = listCodes();
    click(20, 20);  // inside the box
    click(21, 21);  // inside again: already filled, stored all the same
    EXPECT_EQ(storedSince(before), (Codes{0xF8, 20, 20, 21, 21}));
    EXPECT_EQ(picture::picGetPixel(editor::canvas, 11, 11), 3);
    EXPECT_EQ(picture::picGetPixel(editor::canvas, 50, 50), 15);
    EXPECT_EQ(screen(29, 29), 3);

    before = listCodes();
    visualColour(5);
    click(50, 50);  // outside
    EXPECT_EQ(storedSince(before), (Codes{0xF0, 5, 0xF8, 50, 50}));
    EXPECT_EQ(picture::picGetPixel(editor::canvas, 0, 0), 5);
    EXPECT_EQ(picture::picGetPixel(editor::canvas, 159, 167), 5);
    EXPECT_EQ(picture::picGetPixel(editor::canvas, 20, 20), 3);
    EXPECT_EQ(picture::picGetPixel(editor::canvas, 10, 10), 1);
    expectRenderingAgrees();
}

TEST_F(ToolsTest, VisualDrawingOffLeavesTheVisualRasterToThePriorityOne) {
    editor::offClick(1);
    priorityColour(9);
    editor::tool_proc("Fill");
    Codes before = listCodes();
    click(80, 80);
    editor::tool_proc("Line");
    click(0, 0);
    click(159, 167);
    EXPECT_EQ(storedSince(before), (Codes{0xF8, 80, 80, 0xF6, 0, 0, 159, 167}));
    const auto& pic = editor::canvas;
    EXPECT_TRUE(std::all_of(pic.picture.begin(), pic.picture.begin() + picture::rasterBytes,
                            [](std::uint8_t p) { return p == 15; }));
    EXPECT_TRUE(std::all_of(pic.priority.begin(), pic.priority.begin() + picture::rasterBytes,
                            [](std::uint8_t p) { return p == 9; }));
    expectRenderingAgrees();
}

TEST_F(ToolsTest, BrushStartsWithItsPatternAndStoresTexturesOnlyWhenSprayed) {
    // Size 2, circle, spray.
    editor::brushSizeLarger();
    editor::brushSizeLarger();
    editor::tool_proc("Brush");
    editor::state.drawing.random.seed(1234);
    const Codes before = listCodes();
    std::vector<std::uint8_t> textures;
    for (int i = 0; i < 40; ++i) {
        // The texture byte follows from the generator's next number.
        std::mt19937 copy = editor::state.drawing.random;
        const unsigned r = copy() & 0x7FFF;
        textures.push_back(std::uint8_t((((r % 238) >> 1) & 0x7F) << 1));
        click(20 + 3 * i, 100 - i);
        EXPECT_EQ(editor::canvas.patNum * 2, textures.back());
    }
    Codes want{0xF9, 0x22, 0xFA};
    for (int i = 0; i < 40; ++i) want.insert(want.end(), {textures[std::size_t(i)], std::uint8_t(20 + 3 * i),
                                                          std::uint8_t(100 - i)});
    EXPECT_EQ(storedSince(before), want);
    EXPECT_TRUE(std::all_of(textures.begin(), textures.end(), [](std::uint8_t t) { return t % 2 == 0 && t <= 236; }));
    EXPECT_GT(std::set<std::uint8_t>(textures.begin(), textures.end()).size(), 10u);
    expectRenderingAgrees();
}

TEST_F(ToolsTest, SolidSquareBrushStoresPointsOnly) {
    for (int i = 0; i < 9; ++i) editor::brushSizeLarger();  // stops at 7
    editor::brushShapeClick(1);
    editor::brushTextureClick(1);
    visualColour(6);
    priorityColour(2);
    editor::tool_proc("Brush");
    const Codes before = listCodes();
    click(80, 80);
    click(2, 2);  // near the corner: the square is kept inside
    EXPECT_EQ(storedSince(before), (Codes{0xF9, 0x17, 0xFA, 80, 80, 2, 2}));
    // A 7-square spans 15 rows and 8 columns around its centre.
    EXPECT_EQ(picture::picGetPixel(editor::canvas, 80, 73), 6);
    EXPECT_EQ(picture::picGetPixel(editor::canvas, 80, 87), 6);
    EXPECT_EQ(picture::picGetPixel(editor::canvas, 80, 72), 15);
    EXPECT_EQ(picture::picGetPixel(editor::canvas, 80, 88), 15);
    EXPECT_EQ(picture::picGetPixel(editor::canvas, 0, 0), 6);
    EXPECT_EQ(picture::priGetPixel(editor::canvas, 80, 80), 2);
    expectRenderingAgrees();
}

TEST_F(ToolsTest, AChangedBrushSettingStartsANewBrushAction) {
    editor::tool_proc("Brush");
    editor::brushTextureClick(1);
    const Codes before = listCodes();
    click(10, 10);
    editor::brushSizeLarger();
    click(11, 11);
    click(12, 12);
    EXPECT_EQ(storedSince(before), (Codes{0xF9, 0x00, 0xFA, 10, 10, 0xF9, 0x01, 0xFA, 11, 11, 12, 12}));
    expectRenderingAgrees();
}

TEST_F(ToolsTest, WithNoToolAClickOnlyRefreshesThePicture) {
    visualColour(1);
    for (const char* tool : {"", "Style"}) {
        editor::drawStatusLine(tool, 'o', 'o', 0, 0);
        const Codes before = listCodes();
        const auto picture = editor::canvas.picture;
        std::fill_n(platform::state.frame.begin() + screen::pictureAreaOffset, picture::rasterBytes, 9);
        click(40, 40);
        EXPECT_EQ(listCodes(), before);
        EXPECT_TRUE(editor::canvas.picture == picture);
        EXPECT_EQ(screen(40, 40), 15);
        EXPECT_EQ(screen(0, 167), 15);
    }
}

TEST_F(ToolsTest, ARightClickSwitchesTheToolOff) {
    editor::state.marks.brushSize = 5;  // not yet on the panel
    visualColour(1);
    editor::tool_proc("Line");
    click(10, 10);
    click(20, 20);
    editor::toolRightClick();
    EXPECT_EQ(editor::state.marks.tool, "");
    EXPECT_EQ(editor::state.marks.vColour, '1');
    // The brush panel was drawn again: its size field shows the size.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            ASSERT_EQ(platform::state.frame[191 + c + 320 * (184 + r)],
                      (platform::font8x8[8 * '5' + r] & (0x80 >> c)) ? 7 : 0);
    Codes before = listCodes();
    click(30, 30);  // no tool: nothing
    editor::tool_proc("Line");
    click(40, 40);  // a new anchor: nothing stored
    EXPECT_EQ(storedSince(before), Codes{});
    click(50, 40);
    EXPECT_EQ(storedSince(before), (Codes{0xF6, 40, 40, 50, 40}));
}

// The pixels of the picture area that differ from the shown raster: what
// the preview drew.
std::set<std::pair<int, int>> previewPixels(int colour) {
    std::set<std::pair<int, int>> drawn;
    for (int y = 9; y <= 176; ++y)
        for (int x = 0; x < 320; ++x) {
            const std::uint8_t on = platform::state.frame[x + 320 * y];
            if (on != editor::canvas.picture[std::size_t(x + 320 * (y - 9))]) {
                EXPECT_EQ(on, colour) << x << ", " << y;
                drawn.insert({x, y});
            }
        }
    return drawn;
}

// Screen pixels of a horizontal or vertical run of picture pixels.
std::set<std::pair<int, int>> run(int px1, int py1, int px2, int py2) {
    std::set<std::pair<int, int>> pixels;
    for (int px = std::min(px1, px2); px <= std::max(px1, px2); ++px)
        for (int py = std::min(py1, py2); py <= std::max(py1, py2); ++py) {
            pixels.insert({2 * px, py + 9});
            pixels.insert({2 * px + 1, py + 9});
        }
    return pixels;
}

TEST_F(ToolsTest, PreviewsShowTheSegmentAClickWouldMake) {
    visualColour(1);
    editor::offClick(1);  // the preview keeps the colour with the drawing off
    editor::tool_proc("Line");
    preview(60, 60);
    EXPECT_TRUE(previewPixels(1).empty());  // no anchor yet
    click(50, 50);
    preview(50, 58);
    EXPECT_EQ(previewPixels(1), run(50, 50, 50, 58));

    // Step: across while the horizontal distance is larger, down from a tie.
    editor::tool_proc("Step");
    preview(60, 60);
    EXPECT_TRUE(previewPixels(1).empty());
    click(50, 100);
    preview(60, 109);
    EXPECT_EQ(previewPixels(1), run(50, 100, 60, 100));
    preview(60, 110);
    EXPECT_EQ(previewPixels(1), run(50, 100, 50, 110));
    preview(40, 91);
    EXPECT_EQ(previewPixels(1), run(50, 100, 40, 100));
    click(40, 91);  // across; the next segment goes down, however far across
    preview(10, 95);
    EXPECT_EQ(previewPixels(1), run(40, 100, 40, 95));

    // Pen: the clamped stroke.
    editor::tool_proc("Pen");
    click(80, 80);
    preview(100, 80);
    EXPECT_EQ(previewPixels(1), run(80, 80, 86, 80));
    preview(80, 60);
    EXPECT_EQ(previewPixels(1), run(80, 80, 80, 73));

    // Fill and Brush show none.
    for (const char* tool : {"Fill", "Brush"}) {
        editor::tool_proc(tool);
        preview(20, 20);
        EXPECT_TRUE(previewPixels(1).empty()) << tool;
    }
}

// ---- scripted sessions ---------------------------------------------------------

struct Played {
    Codes codes;
    std::int64_t bufPos = -1;
    std::vector<std::uint8_t> screen;  // the picture area as the session left it
    std::vector<std::uint8_t> picture, priority;
};

// Plays a script through the editor and keeps what it left behind when the
// script ran out.
Played play(const std::string& script) {
    testutil::resetAll();
    auto parsed = headless::parseScript(script);
    EXPECT_EQ(parsed.error, "");
    headless::Backend backend(std::move(parsed.commands));
    platform::setBackend(&backend);
    Played p;
    editor::dispatchTrace = [&](const std::string& what) {
        if (what != "quit") return;
        p.codes = listCodes();
        p.bufPos = picture::state.bufPos;
        const auto* area = platform::state.frame.data() + screen::pictureAreaOffset;
        p.screen.assign(area, area + picture::rasterBytes);
        p.picture.assign(editor::canvas.picture.begin(), editor::canvas.picture.begin() + picture::rasterBytes);
        p.priority.assign(editor::canvas.priority.begin(), editor::canvas.priority.begin() + picture::rasterBytes);
    };
    EXPECT_EQ(editor::editorMain({}), 0);
    platform::setBackend(nullptr);
    return p;
}

TEST(ToolSessionTest, TheScreenEqualsAFreshRenderingOfTheCodes) {
    struct Session {
        const char* name;
        const char* script;
        std::size_t minCodes;  // the session must really have drawn
    };
    // Palette colour c is at x = 9c + 6; a picture pixel (px, py) at (2px, py + 9).
    const Session sessions[] = {
        {"line",
         "click 15 193\nclick 51 193 right\nkey L\nclick 20 20\nclick 100 60\nclick 300 150\nclick 21 170\n"
         "click 319 9\n",
         13},
        {"pen",
         "click 42 193\nkey P\nclick 100 100\nclick 140 100\nclick 60 20\nclick 61 176\nclick 62 100\n", 8},
        {"step",
         "click 33 193\nclick 69 193 right\nkey S\nclick 50 50\nclick 62 55\nclick 200 40\nclick 10 150\n"
         "click 318 151\nkey F3\nclick 100 120\nclick 110 130\n",
         15},
        {"fill",
         "click 15 193\nkey L\nclick 40 40\nclick 120 40\nclick 120 100\nclick 40 100\nclick 40 40\n"
         "click 114 193\nclick 24 193 right\nkey F\nclick 80 70\nclick 100 90\nclick 96 193\nclick 200 150\n",
         25},
        {"brush",
         "click 60 193\nkey B\nclick 204 193\nclick 204 193\nclick 100 100\nclick 104 104\nclick 0 9\n"
         "click 171 193\nclick 181 193\nclick 204 193\nclick 200 150\nclick 318 176\nclick 204 183\n"
         "click 181 183\nclick 150 60\n",
         25},
        // Drawing into the middle of the picture: the codes go in front of
        // the cursor and the screen shows only the codes in front of it.
        {"inserted",
         "click 15 193\nkey L\nclick 20 20\nclick 200 150\nclick 123 193\nkey F\nclick 250 30\nkey Home\n"
         "key Right\nkey Right\nclick 78 193\nkey F\nclick 100 100\nkey S\nclick 10 10\nclick 60 12\n",
         20},
    };
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.name);
        const Played p = play(s.script);
        ASSERT_GE(p.codes.size(), s.minCodes);

        // A fresh rendering of the same codes up to the same position.
        testutil::resetAll();
        ASSERT_TRUE(picture::storePicture(p.codes));
        picture::moveToStart();
        while (picture::state.bufPos < p.bufPos) picture::moveForward();
        ASSERT_FALSE(editor::drawPicture());
        const auto& pic = editor::canvas;
        EXPECT_TRUE(std::equal(p.screen.begin(), p.screen.end(), pic.picture.begin())) << "screen";
        EXPECT_TRUE(std::equal(p.picture.begin(), p.picture.end(), pic.picture.begin())) << "visual raster";
        EXPECT_TRUE(std::equal(p.priority.begin(), p.priority.end(), pic.priority.begin())) << "priority raster";
        // Something was drawn on the screen.
        EXPECT_TRUE(std::any_of(p.screen.begin(), p.screen.end(), [](std::uint8_t c) { return c != 15; }));
    }
}

TEST(ToolSessionTest, ADelThatChangesTheToolNeverStoresLooseArguments) {
    // A spray brush plot, colour 1, a Line started with its anchor only;
    // Del (key or button) at the end makes Brush the tool in force again, and
    // the next click must start a whole brush action.
    for (const char* del : {"key Del", "click 306 183"}) {
        SCOPED_TRACE(del);
        const Played p = play(std::string("key B\nclick 100 100\nclick 15 193\nkey L\nclick 60 60\n") + del +
                              "\nclick 60 60\n");
        ASSERT_EQ(p.codes.size(), 14u) << testing::PrintToString(p.codes);
        EXPECT_EQ(Codes(p.codes.begin(), p.codes.begin() + 3), (Codes{0xF9, 0x20, 0xFA}));
        EXPECT_EQ(Codes(p.codes.begin() + 4, p.codes.begin() + 11), (Codes{0x32, 0x5B, 0xF0, 0x01, 0xF9, 0x20, 0xFA}));
        EXPECT_EQ(Codes(p.codes.begin() + 12, p.codes.end()), (Codes{0x1E, 0x33}));
        EXPECT_FALSE(picture::checkPicture(p.codes));

        // Saved, the picture loads again.
        testutil::TempDir dir;
        testutil::resetAll();
        ASSERT_TRUE(picture::storePicture(p.codes));
        ASSERT_TRUE(picture::savePicture(dir.file("PICTURE.1")));
        testutil::resetAll();
        EXPECT_TRUE(picture::loadPicture(dir.file("PICTURE.1")));
        EXPECT_EQ(listCodes(), p.codes);
        testutil::resetAll();
    }
}

using testutil::expectGolden;

TEST(ToolSessionTest, TheStepPreviewTurnsDownWhenTheDistancesAreEqual) {
    testutil::TempDir dir;
    const std::string h = dir.file("h.png"), v = dir.file("v.png");
    // Anchor at picture (50, 100); then the pointer 10 across and 9, then 10, down.
    play("click 15 193\nkey S\nclick 100 109\nmove 120 118\nscreenshot " + h + "\nmove 120 119\nscreenshot " + v +
         "\n");
    expectGolden(h, "tools_step_preview_across.png");
    expectGolden(v, "tools_step_preview_down.png");
}

}  // namespace

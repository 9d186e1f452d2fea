// The editor screen: the status line, the control and brush panels, the hit
// rectangles, the message box and waiting for the mouse buttons' release.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "screen/layout.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/pngio.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t ground = 0x55;  // what the screen holds before drawing

class EditorScreenTest : public testutil::EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        platform::graphicsMode();
        platform::state.frame.fill(ground);
    }

    static std::uint8_t at(int x, int y) { return platform::state.frame[x + 320 * y]; }

    static bool cellShows(std::uint8_t ch, int x, int y, int fore, int back, int columns = 8) {
        return testutil::cellShows(ch, x, y, fore, back, columns);
    }
    static std::string textAt(int x, int y, int count, int fore, int back) {
        return testutil::textAt(x, y, count, fore, back);
    }
};

TEST_F(EditorScreenTest, StatusLineShowsToolColoursAndPicturePosition) {
    struct Case {
        std::string tool;
        char v, p;
        int x, y;
        std::string expected;
    };
    // Pri= is the game's priority band: 4 down to picture row 47, then one
    // band every 12 rows up to 14 from row 156; above and below the picture
    // the band of the nearest picture row.
    const Case cases[] = {
        {"", 'o', 'o', 0, 0, "Tool:       V:o  P:o  X=0   Y=-9  Pri=4 "},
        {"Brush", 'F', 'o', 319, 176, "Tool:Brush  V:F  P:o  X=159 Y=167 Pri=14"},
        {"Line", 'A', '3', 100, 100, "Tool:Line   V:A  P:3  X=50  Y=91  Pri=8 "},
        {"Step", '0', 'F', 1, 9, "Tool:Step   V:0  P:F  X=0   Y=0   Pri=4 "},
        {"Pen", 'o', '9', 2, 20, "Tool:Pen    V:o  P:9  X=1   Y=11  Pri=4 "},
        {"Fill", '1', '2', 3, 21, "Tool:Fill   V:1  P:2  X=1   Y=12  Pri=4 "},
        {"Fill", '1', '2', 3, 56, "Tool:Fill   V:1  P:2  X=1   Y=47  Pri=4 "},
        {"Fill", '1', '2', 3, 57, "Tool:Fill   V:1  P:2  X=1   Y=48  Pri=5 "},
        {"Fill", '1', '2', 3, 68, "Tool:Fill   V:1  P:2  X=1   Y=59  Pri=5 "},
        {"Fill", '1', '2', 3, 69, "Tool:Fill   V:1  P:2  X=1   Y=60  Pri=6 "},
        {"Fill", '1', '2', 3, 164, "Tool:Fill   V:1  P:2  X=1   Y=155 Pri=13"},
        {"Fill", '1', '2', 3, 165, "Tool:Fill   V:1  P:2  X=1   Y=156 Pri=14"},
        {"Style", 'o', 'o', 40, 4, "Tool:Style  V:o  P:o  X=20  Y=-5  Pri=4 "},
        {"", 'o', 'o', 0, 8, "Tool:       V:o  P:o  X=0   Y=-1  Pri=4 "},
        {"", 'o', 'o', 0, 199, "Tool:       V:o  P:o  X=0   Y=190 Pri=14"},
        // A line longer than the screen is cut at its 40th character.
        {"Pattern12", 'o', 'o', 0, 0, "Tool:Pattern12 V:o  P:o  X=0   Y=-9  Pri"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.expected.size(), 40u) << c.expected;
        platform::state.frame.fill(ground);
        editor::drawStatusLine(c.tool, c.v, c.p, c.x, c.y);
        EXPECT_EQ(testutil::statusText(), c.expected);
        EXPECT_EQ(editor::state.marks.tool, c.tool);
        EXPECT_EQ(editor::state.marks.vColour, c.v);
        EXPECT_EQ(editor::state.marks.pColour, c.p);
        EXPECT_EQ(editor::state.view.mouseX, c.x);
        EXPECT_EQ(editor::state.view.mouseY, c.y);
        for (int x = 0; x < 320; ++x) ASSERT_EQ(at(x, 8), ground) << "the status line stays in rows 0 to 7";
    }

    // Callers pass the recorded tool back in.
    editor::drawStatusLine("Fill", 'o', 'o', 0, 0);
    editor::drawStatusLine(editor::state.marks.tool, '7', 'o', 64, 33);
    EXPECT_EQ(editor::state.marks.tool, "Fill");
    EXPECT_EQ(testutil::statusText(), "Tool:Fill   V:7  P:o  X=32  Y=24  Pri=4 ");
}

TEST_F(EditorScreenTest, MessageBoxIsWhiteWithATwoPixelRedFrameInsideAWhiteMargin) {
    editor::messageBox(40, 69, 279, 116);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            int expected = ground;
            if (x >= 40 && x <= 279 && y >= 69 && y <= 116) {
                const bool side = (x == 42 || x == 43 || x == 276 || x == 277) && y >= 70 && y <= 115;
                const bool topOrBottom = (y == 70 || y == 115) && x >= 42 && x <= 277;
                expected = side || topOrBottom ? 4 : 15;
            }
            ASSERT_EQ(at(x, y), expected) << "at (" << x << ", " << y << ")";
        }
    }
}

// A mouse whose button word goes through a list of values, one per read.
class ButtonSequence : public platform::Backend {
public:
    explicit ButtonSequence(std::deque<int> words) : words(std::move(words)) {}
    void pollKeyboard(bool, platform::MayWait) override {}
    void pollMouse(platform::MayWait) override {
        ++reads;
        if (!words.empty()) {
            platform::state.mouseButtons = words.front();
            words.pop_front();
        }
    }
    void tone(int, int) override {}
    std::deque<int> words;
    int reads = 0;
};

TEST_F(EditorScreenTest, WaitForReleaseReturnsOnceEveryButtonIsUp) {
    struct Case {
        const char* what;
        std::deque<int> words;
        int reads;
    };
    const Case cases[] = {
        {"no button down", {0, 1}, 1},
        {"left held", {1, 1, 1, 0, 1}, 4},
        {"both held, then one after the other released", {3, 3, 2, 2, 0, 3}, 5},
        {"middle button", {4, 0}, 2},
    };
    for (const Case& c : cases) {
        ButtonSequence mouse(c.words);
        platform::setBackend(&mouse);
        editor::waitForRelease();
        platform::setBackend(nullptr);
        EXPECT_EQ(mouse.reads, c.reads) << c.what;
    }
}

// The editor started with an empty script: the screen and the rectangles
// are those of start-up.
class StartedEditorTest : public EditorScreenTest {
protected:
    void SetUp() override {
        EditorScreenTest::SetUp();
        headless::Backend backend({});
        platform::setBackend(&backend);
        editor::dispatchTrace = [this](const std::string& what) {
            if (what == "quit") startScreen = platform::state.frame;
        };
        ASSERT_EQ(editor::editorMain({}), 0);
        platform::setBackend(nullptr);
    }
    std::array<std::uint8_t, 64000> startScreen{};
};

TEST_F(StartedEditorTest, HitRectanglesMatchTheLayoutAndDoNotOverlap) {
    const editor::Rects& r = editor::panelRects;
    struct Named {
        const char* name;
        const editor::rect* area;
    };
    const Named rects[] = {
        {"statusRect", &r.statusRect},   {"picRect", &r.picRect},         {"lineButton", &r.lineButton},
        {"penButton", &r.penButton},     {"stepButton", &r.stepButton},   {"fillButton", &r.fillButton},
        {"brushButton", &r.brushButton}, {"paletteRect", &r.paletteRect}, {"offButton", &r.offButton},
        {"circleRect", &r.circleRect},   {"squareRect", &r.squareRect},   {"sprayRect", &r.sprayRect},
        {"solidRect", &r.solidRect},     {"upButton", &r.upButton},       {"downButton", &r.downButton},
        {"homeButton", &r.homeButton},   {"leftButton", &r.leftButton},   {"posRect", &r.posRect},
        {"rightButton", &r.rightButton}, {"endButton", &r.endButton},     {"delRect", &r.delRect},
    };
    // Each lies on the screen and holds a pixel at least.
    for (const Named& n : rects) {
        const editor::rect& a = *n.area;
        EXPECT_TRUE(0 <= a.left && a.left <= a.right && a.right < 320) << n.name;
        EXPECT_TRUE(0 <= a.top && a.top <= a.bottom && a.bottom < 200) << n.name;
    }
    // The picture's rectangle is the picture area: the whole width, the
    // picture's rows from the screen row the rasters are shown at.
    const int pictureTop = screen::pictureAreaOffset / 320;
    EXPECT_EQ((std::vector<int>{r.picRect.left, r.picRect.top, r.picRect.right, r.picRect.bottom}),
              (std::vector<int>{0, pictureTop, 2 * picture::picWidth - 1, pictureTop + picture::picHeight - 1}));

    // The rectangles under a point, by name.
    auto under = [&](int x, int y) {
        std::string names;
        for (const Named& n : rects)
            if (editor::ptInRect(x, y, *n.area)) names += std::string(names.empty() ? "" : " ") + n.name;
        return names;
    };
    // Every corner of every rectangle belongs to it alone, and no two of them
    // touch: the ring of points round each (the outlines, separators and
    // margins between the controls) belongs to none.
    for (const Named& n : rects) {
        const editor::rect& a = *n.area;
        for (auto [x, y] : {std::pair{a.left, a.top}, {a.right, a.top}, {a.left, a.bottom}, {a.right, a.bottom}})
            EXPECT_EQ(under(x, y), n.name) << "(" << x << ", " << y << ")";
        for (int x = a.left - 1; x <= a.right + 1; ++x)
            for (int y : {a.top - 1, a.bottom + 1}) EXPECT_EQ(under(x, y), "") << n.name << " (" << x << ", " << y << ")";
        for (int y = a.top; y <= a.bottom; ++y)
            for (int x : {a.left - 1, a.right + 1}) EXPECT_EQ(under(x, y), "") << n.name << " (" << x << ", " << y << ")";
    }
    // No screen point lies in two rectangles.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(under(x, y).find(' '), std::string::npos) << under(x, y);

    // A click in each corner of each rectangle, and in its middle, reaches
    // that rectangle's command through the event loop.
    for (const Named& n : rects) {
        const editor::rect& a = *n.area;
        for (auto [x, y] : {std::pair{a.left, a.top}, {a.right, a.top}, {a.left, a.bottom}, {a.right, a.bottom},
                            {(a.left + a.right) / 2, (a.top + a.bottom) / 2}}) {
            auto parsed = headless::parseScript("click " + std::to_string(x) + " " + std::to_string(y) + "\n");
            ASSERT_EQ(parsed.error, "");
            headless::Backend backend(std::move(parsed.commands));
            platform::setBackend(&backend);
            std::string first;
            editor::dispatchTrace = [&first](const std::string& what) {
                if (first.empty()) first = what;
            };
            editor::editorMain({});
            platform::setBackend(nullptr);
            EXPECT_EQ(first, std::string("left ") + n.name) << "(" << x << ", " << y << ")";
        }
    }
}

TEST_F(EditorScreenTest, PointInRectComparesSignedEdgesInclusively) {
    editor::rect a{};
    editor::setRect(&a, -5, -3, 4, 6);
    EXPECT_EQ((std::vector<int>{a.left, a.top, a.right, a.bottom}), (std::vector<int>{-5, -3, 4, 6}));
    struct Case {
        int x, y, inside;
    };
    const Case cases[] = {{-5, -3, 1}, {4, 6, 1},  {0, 0, 1},  {-6, 0, 0}, {5, 0, 0},
                          {0, -4, 0},  {0, 7, 0},  {-5, 6, 1}, {4, -3, 1}, {-6, -4, 0}};
    for (const Case& c : cases) EXPECT_EQ(editor::ptInRect(c.x, c.y, a), c.inside) << c.x << ", " << c.y;
}

TEST_F(StartedEditorTest, PaletteAndPanelOutlines) {
    const auto pixel = [&](int x, int y) { return startScreen[x + 320 * y]; };
    // Every pixel of the palette row is the colour a click there picks.
    for (int x = 2; x <= 146; ++x)
        for (int y = 190; y <= 197; ++y) ASSERT_EQ(pixel(x, y), std::min((x - 2) / 9, 15)) << x << ", " << y;
    EXPECT_EQ(pixel(11, 193), 1);
    EXPECT_EQ(pixel(146, 193), 15);
    EXPECT_EQ(pixel(137, 193), 15);
    EXPECT_EQ(pixel(136, 193), 14);
    // The separator and the panels' shared outlines.
    for (int y = 189; y <= 198; ++y) EXPECT_EQ(pixel(147, y), 8) << y;
    for (int y = 178; y <= 198; ++y) {
        EXPECT_EQ(pixel(167, y), 8) << y;
        EXPECT_EQ(pixel(209, y), 8) << y;
    }
    // Separator row in blue; the panel's own ground in light grey.
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(pixel(x, 8), 1);
        EXPECT_EQ(pixel(x, 177), 7);
        EXPECT_EQ(pixel(x, 199), 7);
    }
    // The position field holds "    0" (its blank cells black); the data box
    // of the empty picture stays black.
    for (int x = 230; x <= 261; ++x) EXPECT_EQ(pixel(x, 183), 0);
    for (int x = 270; x <= 273; ++x) EXPECT_EQ(pixel(x, 183), 0);
    for (int x = 210; x <= 317; ++x) EXPECT_EQ(pixel(x, 193), 0);
}

TEST_F(StartedEditorTest, LabelsAndGlyphsSitInTheirCells) {
    std::copy(startScreen.begin(), startScreen.end(), platform::state.frame.begin());
    struct Cell {
        std::uint8_t ch;
        int x, y, fore, back;
        int columns;  // columns not covered by an outline drawn later
    };
    const Cell cells[] = {
        {'L', 3, 180, 8, 7, 8},     {'n', 19, 180, 8, 7, 8},   {'e', 27, 180, 8, 7, 7},
        {'P', 36, 180, 8, 7, 8},    {'S', 61, 180, 8, 7, 8},   {'F', 95, 180, 8, 7, 8},
        {'l', 119, 180, 8, 7, 6},   {'B', 127, 180, 8, 7, 8},  {'h', 159, 180, 8, 7, 8},
        {174, 211, 180, 8, 7, 8},   {'<', 222, 180, 8, 7, 7},  {'>', 276, 180, 8, 7, 7},
        {175, 285, 180, 8, 7, 8},   {'D', 296, 180, 8, 7, 8},  {'l', 312, 180, 8, 7, 6},
        {24, 201, 180, 8, 7, 8},    {25, 201, 190, 8, 7, 8},   {'0', 191, 184, 7, 0, 8},
        {7, 168, 180, 15, 7, 8},    {254, 168, 189, 8, 7, 8},  {176, 179, 180, 15, 7, 8},
        {219, 179, 189, 8, 7, 8},
    };
    for (const Cell& c : cells)
        EXPECT_TRUE(cellShows(c.ch, c.x, c.y, c.fore, c.back, c.columns))
            << "character " << int(c.ch) << " at column " << c.x << ", row " << c.y;
    // The pointer starts at the centre of the screen, and the settled
    // screen tells where it is.
    EXPECT_EQ(textAt(0, 0, 40, 0, 15), "Tool:       V:o  P:o  X=80  Y=91  Pri=8 ");
}

TEST_F(EditorScreenTest, BrushPanelShowsTheSettingsAndLeavesThePointerShown) {
    struct Case {
        int shape, texture, size;
        int bulletColour, squareColour, shadeColour, blockColour;
    };
    const Case cases[] = {
        {0, 0, 0, 15, 8, 15, 8},
        {1, 1, 7, 8, 15, 8, 15},
        {1, 0, 3, 8, 15, 15, 8},
    };
    platform::mouseReset();
    platform::mouseShow();
    for (const Case& c : cases) {
        editor::state.marks.brushShape = c.shape;
        editor::state.marks.brushTexture = c.texture;
        editor::state.marks.brushSize = c.size;
        editor::updateBrushPanel();
        EXPECT_TRUE(cellShows(std::uint8_t('0' + c.size), 191, 184, 7, 0)) << c.size;
        EXPECT_TRUE(cellShows(7, 168, 180, c.bulletColour, 7));
        EXPECT_TRUE(cellShows(254, 168, 189, c.squareColour, 7));
        EXPECT_TRUE(cellShows(176, 179, 180, c.shadeColour, 7));
        EXPECT_TRUE(cellShows(219, 179, 189, c.blockColour, 7));
        EXPECT_TRUE(platform::mouseVisible());
    }
    // The size field around the digit is black, the panel's columns stay
    // within 167..209 and rows 178..198.
    for (int y = 179; y <= 197; ++y) {
        EXPECT_EQ(at(189, y), 0);
        EXPECT_EQ(at(166, y), ground);
        EXPECT_EQ(at(210, y), ground);
    }
    for (int x = 167; x <= 209; ++x) {
        EXPECT_EQ(at(x, 177), ground);
        EXPECT_EQ(at(x, 199), ground);
    }
}

TEST_F(EditorScreenTest, EditorScreenResetsTheBrushSettings) {
    editor::state.marks.brushShape = editor::state.marks.brushTexture = 1;
    editor::state.marks.brushSize = 6;
    editor::drawEditorScreen();
    EXPECT_EQ(editor::state.marks.brushShape, 0);
    EXPECT_EQ(editor::state.marks.brushTexture, 0);
    EXPECT_EQ(editor::state.marks.brushSize, 0);
    EXPECT_TRUE(cellShows('0', 191, 184, 7, 0));
    EXPECT_EQ(editor::state.marks.tool, "");
    EXPECT_EQ(editor::state.marks.vColour, 'o');
    EXPECT_EQ(editor::state.marks.pColour, 'o');
}

// The whole start-up screen, as the program shows it, pixel for pixel.
// To regenerate the golden after a deliberate change of the screen, run the
// tests with GOLDEN_UPDATE=1 and look at tests/golden/startup.png
// before committing it.
TEST(StartUpScreen, MatchesTheGolden) {
    testutil::TempDir dir;
    testutil::writeText(dir.file("empty.script"), "");
    const std::string shot = dir.file("startup.png");
    const testutil::Run run = testutil::run(testutil::tandrel() + " --play " + testutil::quote(dir.file("empty.script")) +
                                            " --screenshot " + testutil::quote(shot));
    ASSERT_EQ(run.status, 0) << run.output;

    testutil::expectGolden(shot, "startup.png");
}

}  // namespace

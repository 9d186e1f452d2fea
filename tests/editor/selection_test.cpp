// Colour, drawing-off, tool and brush choices: the codes they store, the
// drawing state and status line they set, and the action in progress they
// end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "platform/platform.h"
#include "screen/mouse.h"
#include "test_util.h"

namespace {

using Codes = std::vector<std::uint8_t>;

using testutil::listCodes;
using testutil::storedSince;


using testutil::cellShows;

// The status line's first 20 characters: tool and both colour characters.
std::string statusStart() { return testutil::statusText(20, '#'); }

// Tests run on a started editor screen and call the editor's own click handlers, so they check
// stored codes, drawing state and screen pixels together.
class SelectionTest : public testutil::EditorFixture {
protected:
    // Besides running before each test, this is called by hand after testutil::resetAll() when one
    // test needs several fresh starts.
    void SetUp() override {
        EditorFixture::SetUp();
        testutil::startEditorScreen();
    }

    // Takes picture coordinates: a picture pixel is two screen columns wide and the picture begins
    // at screen row 9, so click(10, 10) reaches toolClick as (20, 19).
    static void click(int px, int py) { editor::toolClick(2 * px, py + 9); }
};

TEST_F(SelectionTest, ThePaletteChoosesTheColourUnderThePointer) {
    // Colour c answers to columns 9c + 2 to 9c + 10: column 10 still gives 0 and column 11 gives
    // 1. Colour 15 runs one further, from 137 to 146.
    struct Case {
        int column;
        std::uint8_t colour;
    };
    // Each box overdraws the last column of the one before; the last box is
    // a column wider.
    const Case cases[] = {{2, 0}, {10, 0}, {11, 1}, {15, 1}, {83, 9}, {136, 14}, {137, 15}, {146, 15}};
    auto& pic = editor::canvas;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        for (int y : {190, 197}) {
            Codes before = listCodes();
            // Drawing is switched off first, so that finding it on afterwards proves the palette
            // click did it.
            pic.picDrawEnabled = false;
            editor::paletteClick(1, c.column, y);
            EXPECT_EQ(storedSince(before), (Codes{0xF0, c.colour}));
            EXPECT_EQ(pic.picColour, c.colour);
            EXPECT_TRUE(pic.picDrawEnabled);
            // The mark holds the hex digit as a character, not the number: colour 14 is kept as
            // 'E'.
            EXPECT_EQ(editor::state.marks.vColour, editor::hexNumbers[c.colour]);

            before = listCodes();
            pic.priDrawEnabled = false;
            editor::paletteClick(2, c.column, y);
            EXPECT_EQ(storedSince(before), (Codes{0xF2, c.colour}));
            EXPECT_EQ(pic.priColour, c.colour);
            EXPECT_TRUE(pic.priDrawEnabled);
            EXPECT_EQ(editor::state.marks.pColour, editor::hexNumbers[c.colour]);
        }
    }
    // The last case chose colour 15 in both palettes, hence both F. No tool was chosen, so the
    // name stays blank.
    EXPECT_EQ(statusStart(), "Tool:       V:F  P:F");
    // The position field: 64 codes.
    EXPECT_TRUE(cellShows('6', 230 + 24, 180, 7, 0));
    // Eight columns, two rows and two palettes at two codes a click make 64. The digits stand in
    // neighbouring cells, 8 pixels apart.
    EXPECT_TRUE(cellShows('4', 230 + 32, 180, 7, 0));
    EXPECT_TRUE(platform::mouseVisible());
}

// An 'o' stands for drawing switched off. Each step changes one character and must leave the tool
// and the other colour as they were.
TEST_F(SelectionTest, TheColourCharactersOfTheStatusLine) {
    editor::tool_proc("Pen");
    editor::paletteClick(1, 11, 193);
    EXPECT_EQ(statusStart(), "Tool:Pen    V:1  P:o");
    editor::paletteClick(2, 146, 193);
    EXPECT_EQ(statusStart(), "Tool:Pen    V:1  P:F");
    editor::offClick(1);
    EXPECT_EQ(statusStart(), "Tool:Pen    V:o  P:F");
    editor::offClick(2);
    EXPECT_EQ(statusStart(), "Tool:Pen    V:o  P:o");
}

TEST_F(SelectionTest, TheOffButtonStoresItsCodeEveryTime) {
    auto& pic = editor::canvas;
    editor::paletteClick(1, 50, 193);  // colour 5
    editor::paletteClick(2, 70, 193);  // colour 7
    Codes before = listCodes();
    editor::offClick(1);
    editor::offClick(1);
    // The second press changes nothing in the drawing state, yet its code is stored too.
    EXPECT_EQ(storedSince(before), (Codes{0xF1, 0xF1}));
    EXPECT_FALSE(pic.picDrawEnabled);
    // The two switches are independent: visual off leaves priority drawing on and its mark at '7'.
    EXPECT_TRUE(pic.priDrawEnabled);
    EXPECT_EQ(pic.picColour, 5);  // kept for the next time
    EXPECT_EQ(editor::state.marks.vColour, 'o');
    EXPECT_EQ(editor::state.marks.pColour, '7');

    before = listCodes();
    editor::offClick(2);
    EXPECT_EQ(storedSince(before), Codes{0xF3});
    EXPECT_FALSE(pic.priDrawEnabled);
    EXPECT_EQ(pic.priColour, 7);
    EXPECT_EQ(editor::state.marks.pColour, 'o');

    // Choosing the same colour again stores a new pair.
    before = listCodes();
    editor::paletteClick(1, 50, 193);
    editor::paletteClick(1, 50, 193);
    EXPECT_EQ(storedSince(before), (Codes{0xF0, 5, 0xF0, 5}));
    EXPECT_TRUE(pic.picDrawEnabled);
    // Two colour pairs (4), two visual offs (2), one priority off (1) and two more pairs (4) add
    // up to 11.
    EXPECT_EQ(picture::state.bufPos, 11);
    EXPECT_TRUE(cellShows('1', 230 + 24, 180, 7, 0));  // the position field shows 11
}

// A click after the choice must open a new action. If the old Line were still going, (30, 30)
// would be stored at once as its next point.
TEST_F(SelectionTest, ColourAndToolChoicesEndTheActionInProgress) {
    struct Choice {
        const char* name;
        std::function<void()> act;
        Codes stored;
    };
    // Column 20 is the first column of colour 2. Choosing the same tool again stores no code but
    // still ends the action.
    const Choice choices[] = {
        {"visual colour", [] { editor::paletteClick(1, 20, 193); }, {0xF0, 2}},
        {"priority colour", [] { editor::paletteClick(2, 20, 193); }, {0xF2, 2}},
        {"visual off", [] { editor::offClick(1); }, {0xF1}},
        {"priority off", [] { editor::offClick(2); }, {0xF3}},
        {"the same tool", [] { editor::tool_proc("Line"); }, {}},
    };
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.name);
        // Each choice needs an empty code list and no anchor left by the round before.
        testutil::resetAll();
        SetUp();
        editor::tool_proc("Line");
        const Codes before = listCodes();
        click(10, 10);
        click(20, 10);
        c.act();
        click(30, 30);  // a new anchor: nothing stored
        click(40, 30);
        // The first click only sets the anchor; the second stores the Line code with both points.
        // The choice's own codes then stand between two complete Line actions.
        Codes want{0xF6, 10, 10, 20, 10};
        want.insert(want.end(), c.stored.begin(), c.stored.end());
        want.insert(want.end(), {0xF6, 30, 30, 40, 30});
        EXPECT_EQ(storedSince(before), want);
    }
}

// The Step anchor at (10, 10) never gets a second click, so it leaves no trace in the codes.
// Without the restart, (6, 6) would follow (5, 5) without its own 0xF8.
TEST_F(SelectionTest, AChosenToolStartsAfresh) {
    editor::tool_proc("Fill");
    click(5, 5);
    editor::tool_proc("Step");
    click(10, 10);
    editor::tool_proc("Fill");  // a new fill action
    click(6, 6);
    editor::tool_proc("Step");  // a new anchor
    click(20, 20);
    click(30, 20);
    // From (20, 20) to (30, 20) the way is across, so Step begins with 0xF5 and stores only the
    // new x, 30.
    EXPECT_EQ(listCodes(), (Codes{0xF8, 5, 5, 0xF8, 6, 6, 0xF5, 20, 20, 30}));
    EXPECT_EQ(editor::state.marks.tool, "Step");
    EXPECT_EQ(statusStart(), "Tool:Step   V:o  P:o");
}

TEST_F(SelectionTest, BrushSettingsRedrawThePanelAndEndOnlyTheBrushAction) {
    // The presses run in order without a reset, so each row's expected values build on the row
    // before.
    struct Press {
        const char* name;
        void (*act)();
        int size, shape, texture;  // afterwards
    };
    // The up arrow makes the brush smaller.
    const Press presses[] = {
        {"up at 0", editor::brushSizeSmaller, 0, 0, 0},
        {"down", editor::brushSizeLarger, 1, 0, 0},
        {"down", editor::brushSizeLarger, 2, 0, 0},
        {"up", editor::brushSizeSmaller, 1, 0, 0},
        {"square", [] { editor::brushShapeClick(1); }, 1, 1, 0},
        {"square again", [] { editor::brushShapeClick(1); }, 1, 1, 0},
        {"solid", [] { editor::brushTextureClick(1); }, 1, 1, 1},
        {"circle", [] { editor::brushShapeClick(0); }, 1, 0, 1},
        {"spray", [] { editor::brushTextureClick(0); }, 1, 0, 0},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.name);
        // Values that differ from a fresh start, so that both a reset and a wrongly touched
        // counter show.
        editor::state.marks.numClicks = 4;
        editor::state.marks.stepClicks = 3;
        editor::state.marks.firstClick = false;
        // Colour 9 is none of the panel's expected colours, so glyphs left from the previous press
        // cannot pass for a redraw.
        for (int y = 179; y <= 197; ++y)
            for (int x = 168; x <= 199; ++x) platform::state.frame[std::size_t(x + 320 * y)] = 9;
        p.act();
        EXPECT_EQ(editor::state.marks.brushSize, p.size);
        EXPECT_EQ(editor::state.marks.brushShape, p.shape);
        EXPECT_EQ(editor::state.marks.brushTexture, p.texture);
        // A zero count makes the next Brush click write its pattern and start a new action. The
        // Step and first-click marks stay, so an action of another tool goes on.
        EXPECT_EQ(editor::state.marks.numClicks, 0);
        EXPECT_EQ(editor::state.marks.stepClicks, 3);
        EXPECT_FALSE(editor::state.marks.firstClick);
        // The panel is drawn again, the chosen glyphs in white.
        EXPECT_TRUE(cellShows(std::uint8_t('0' + p.size), 191, 184, 7, 0));
        EXPECT_TRUE(cellShows(7, 168, 180, p.shape == 0 ? 15 : 8, 7));
        EXPECT_TRUE(cellShows(254, 168, 189, p.shape == 1 ? 15 : 8, 7));
        EXPECT_TRUE(cellShows(176, 179, 180, p.texture == 0 ? 15 : 8, 7));
        EXPECT_TRUE(cellShows(219, 179, 189, p.texture == 1 ? 15 : 8, 7));
    }
    // The size is 1 here: six presses reach 7, and the other four must leave it there.
    for (int i = 0; i < 10; ++i) editor::brushSizeLarger();
    EXPECT_EQ(editor::state.marks.brushSize, 7);
    EXPECT_TRUE(cellShows('7', 191, 184, 7, 0));
    // The settings reach the codes only with the next Brush click, which stores them after 0xF9.
    EXPECT_EQ(listCodes(), Codes{});  // settings store nothing
    EXPECT_TRUE(platform::mouseVisible());
}

}  // namespace

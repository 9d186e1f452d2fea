// Walking through the code list: Home, Left, Right, End, Del and the typed
// buffer position; the status line rebuilt from the codes in front of the
// cursor; the position field and the data box.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "screen/layout.h"
#include "picture/linklist.h"
#include "platform/platform.h"
#include "screen/mouse.h"
#include "test_util.h"

namespace {

using Codes = std::vector<std::uint8_t>;

using testutil::listCodes;

std::uint8_t at(int x, int y) { return platform::state.frame[std::size_t(x + 320 * y)]; }

using testutil::cellShows;

std::string textAt(int x, int y, int count, int fore, int back) { return testutil::textAt(x, y, count, fore, back, '#'); }

std::string statusLine() { return testutil::statusText(); }
std::string padded(std::int64_t n) { return std::string(5 - std::to_string(n).size(), ' ') + std::to_string(n); }
std::string posField() { return textAt(230, 180, 5, 7, 0); }

// The data box: each cell's text, and 'a' or 'g' for an action code (red)
// or an argument (grey); "" for an empty cell.
std::vector<std::string> dataBox() {
    std::vector<std::string> cells;
    for (int i = 0; i < 6; ++i) {
        const int x = 211 + 16 * i;
        const std::string red = textAt(x, 190, 2, 4, 0), grey = textAt(x, 190, 2, 7, 0);
        bool empty = true;
        for (int r = 189; r <= 197; ++r)
            for (int c = x; c < x + 16 && c <= 317; ++c) empty = empty && at(c, r) == 0;
        cells.push_back(empty ? "" : red.find('#') == std::string::npos ? red + "a" : grey + "g");
    }
    return cells;
}

// Keys for the position entry, handed out chunk by chunk whenever the
// editor waits for one; the field is read each time, and beeps counted.
class KeyFeed : public platform::Backend {
public:
    std::deque<std::string> chunks;
    std::vector<std::string> fieldWhileTyping;
    int beeps = 0;

    void pollKeyboard(bool wait, platform::MayWait) override {
        if (!wait) return;
        fieldWhileTyping.push_back(textAt(231, 180, 5, 7, 0));
        if (chunks.empty()) throw platform::QuitRequest{};
        for (char c : chunks.front()) platform::state.keys.push_back(static_cast<unsigned char>(c));
        chunks.pop_front();
    }
    void pollMouse(platform::MayWait) override {}
    void tone(int, int) override { ++beeps; }
};

class NavigationTest : public testutil::EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        platform::setBackend(&keys);
        testutil::startEditorScreen();
    }

    static void load(const Codes& codes) { ASSERT_TRUE(picture::storePicture(codes)); }
    static void moveTo(std::int64_t pos) {
        picture::moveToStart();
        while (picture::state.bufPos < pos) picture::moveForward();
    }
    static void setClicksInProgress() {
        editor::state.marks.numClicks = 3;
        editor::state.marks.stepClicks = 2;
        editor::state.marks.firstClick = false;
    }
    static bool clicksReset() {
        return editor::state.marks.numClicks == 0 && editor::state.marks.stepClicks == 0 && editor::state.marks.firstClick;
    }
    // Screen junk that only a redraw removes.
    static void scribble() {
        std::fill_n(platform::state.frame.begin() + screen::pictureAreaOffset, picture::rasterBytes, 9);
        for (int y = 179; y <= 197; ++y)
            for (int x = 230; x <= 317; ++x) platform::state.frame[std::size_t(x + 320 * y)] = 9;
    }
    static std::uint8_t screen(int px, int py) { return at(2 * px, py + 9); }

    KeyFeed keys;
};

// A line in colour 1, a fill, the visual drawing off, colour 2.
const Codes scene = {0xF0, 0x01, 0xF6, 10, 10, 20, 10, 0xF8, 50, 50, 0xF1, 0xF0, 0x02};

TEST_F(NavigationTest, HomeShowsTheClearedRastersAndNoTool) {
    load({0xF0, 0x01, 0xF2, 0x05, 0xF6, 10, 10, 20, 20, 0xF8, 50, 50, 0xF9, 0x12, 0xFA, 5, 5});
    editor::end_proc();
    EXPECT_EQ(editor::state.marks.tool, "Brush");
    EXPECT_EQ(statusLine().substr(0, 20), "Tool:Brush  V:1  P:5");
    EXPECT_EQ(std::vector<int>({editor::state.marks.brushSize, editor::state.marks.brushShape, editor::state.marks.brushTexture}),
              std::vector<int>({2, 1, 1}));
    EXPECT_EQ(screen(50, 50), 1);

    setClicksInProgress();
    scribble();
    editor::home_proc();
    EXPECT_EQ(picture::state.bufPos, 0);
    EXPECT_EQ(picture::state.picPos, picture::state.picStart);
    const auto& pic = editor::canvas;
    EXPECT_TRUE(std::all_of(pic.picture.begin(), pic.picture.begin() + picture::rasterBytes,
                            [](std::uint8_t p) { return p == 15; }));
    EXPECT_TRUE(std::all_of(pic.priority.begin(), pic.priority.begin() + picture::rasterBytes,
                            [](std::uint8_t p) { return p == 4; }));
    const auto* area = platform::state.frame.data() + screen::pictureAreaOffset;
    EXPECT_TRUE(std::all_of(area, area + picture::rasterBytes, [](std::uint8_t p) { return p == 15; }));
    EXPECT_EQ(editor::state.marks.tool, "");
    EXPECT_EQ(statusLine().substr(0, 20), "Tool:       V:o  P:o");
    EXPECT_EQ(std::vector<int>({editor::state.marks.brushSize, editor::state.marks.brushShape, editor::state.marks.brushTexture}),
              std::vector<int>({0, 0, 0}));
    EXPECT_FALSE(pic.picDrawEnabled || pic.priDrawEnabled);
    EXPECT_TRUE(clicksReset());
    EXPECT_EQ(posField(), "    0");
    EXPECT_EQ(dataBox(), (std::vector<std::string>{"F0a", "01g", "F2a", "05g", "F6a", "0Ag"}));
    EXPECT_TRUE(platform::mouseVisible());
}

TEST_F(NavigationTest, EachMoveRendersUpToTheCursorAndRebuildsTheStatus) {
    load(scene);
    struct Step {
        void (*command)();
        const char* name;
        std::int64_t bufPos;
        const char* status;  // the first 20 characters of the status line
        bool visualOn;
        int filled, line;  // the screen at (50, 50) and at (15, 10)
    };
    const Step steps[] = {
        {editor::end_proc, "End", 13, "Tool:Fill   V:2  P:o", true, 1, 1},
        // Back over the colour: the last colour code in front is the 0xF1.
        {editor::left_proc, "Left", 11, "Tool:Fill   V:o  P:o", false, 1, 1},
        {editor::left_proc, "Left", 10, "Tool:Fill   V:1  P:o", true, 1, 1},
        {editor::left_proc, "Left", 7, "Tool:Line   V:1  P:o", true, 15, 1},
        {editor::left_proc, "Left", 2, "Tool:       V:1  P:o", true, 15, 15},
        {editor::left_proc, "Left", 0, "Tool:       V:o  P:o", false, 15, 15},
        // On the first action Left stays, and still redraws.
        {editor::left_proc, "Left", 0, "Tool:       V:o  P:o", false, 15, 15},
        {editor::right_proc, "Right", 2, "Tool:       V:1  P:o", true, 15, 15},
        {editor::right_proc, "Right", 7, "Tool:Line   V:1  P:o", true, 15, 1},
        {editor::end_proc, "End", 13, "Tool:Fill   V:2  P:o", true, 1, 1},
        {editor::right_proc, "Right", 13, "Tool:Fill   V:2  P:o", true, 1, 1},
        {editor::home_proc, "Home", 0, "Tool:       V:o  P:o", false, 15, 15},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.name << " to " << s.bufPos);
        setClicksInProgress();
        editor::canvas.picDrawEnabled = !s.visualOn;
        scribble();
        s.command();
        EXPECT_EQ(picture::state.bufPos, s.bufPos);
        EXPECT_EQ(statusLine().substr(0, 20), s.status);
        EXPECT_EQ(editor::canvas.picDrawEnabled, s.visualOn);
        EXPECT_EQ(screen(50, 50), s.filled);
        EXPECT_EQ(screen(15, 10), s.line);
        EXPECT_EQ(posField(), padded(s.bufPos));
        EXPECT_TRUE(clicksReset());
        EXPECT_TRUE(platform::mouseVisible());
    }
    EXPECT_EQ(listCodes(), scene);
}

TEST_F(NavigationTest, TheDataBoxShowsUpToSixCodesFromTheCursor) {
    load(scene);
    moveTo(2);
    editor::showPos();
    EXPECT_EQ(dataBox(), (std::vector<std::string>{"F6a", "0Ag", "0Ag", "14g", "0Ag", "F8a"}));
    moveTo(11);
    editor::showPos();
    EXPECT_EQ(dataBox(), (std::vector<std::string>{"F0a", "02g", "", "", "", ""}));
    EXPECT_EQ(posField(), "   11");
    scribble();
    editor::end_proc();
    EXPECT_EQ(dataBox(), (std::vector<std::string>(6, "")));
    EXPECT_EQ(posField(), "   13");
}

TEST_F(NavigationTest, DelRemovesTheActionAtTheCursorAndKeepsTheClickState) {
    load(scene);
    moveTo(7);  // the fill
    editor::adjustStatusLine();  // the tool in force there, Line, stays after the Del
    setClicksInProgress();
    scribble();
    editor::del_proc();
    EXPECT_EQ(listCodes(), (Codes{0xF0, 0x01, 0xF6, 10, 10, 20, 10, 0xF1, 0xF0, 0x02}));
    EXPECT_EQ(picture::state.bufPos, 7);
    EXPECT_EQ(statusLine().substr(0, 20), "Tool:Line   V:1  P:o");
    EXPECT_EQ(screen(15, 10), 1);
    EXPECT_EQ(screen(50, 50), 15);
    EXPECT_EQ(dataBox(), (std::vector<std::string>{"F1a", "F0a", "02g", "", "", ""}));
    EXPECT_EQ(editor::state.marks.numClicks, 3);
    EXPECT_EQ(editor::state.marks.stepClicks, 2);
    EXPECT_FALSE(editor::state.marks.firstClick);

    // At the end nothing is deleted, but everything is drawn again.
    editor::end_proc();
    setClicksInProgress();
    scribble();
    editor::del_proc();
    EXPECT_EQ(listCodes(), (Codes{0xF0, 0x01, 0xF6, 10, 10, 20, 10, 0xF1, 0xF0, 0x02}));
    EXPECT_EQ(picture::state.bufPos, 10);
    EXPECT_EQ(screen(15, 10), 1);
    EXPECT_EQ(screen(50, 50), 15);
    EXPECT_EQ(posField(), "   10");
    EXPECT_EQ(dataBox(), (std::vector<std::string>(6, "")));
    EXPECT_EQ(editor::state.marks.numClicks, 3);
    EXPECT_TRUE(platform::mouseVisible());
}

TEST_F(NavigationTest, DelThatChangesTheToolEndsTheActionInProgress) {
    // A spray brush action, then a colour; at the end the tool in force is
    // Brush. The user chooses another tool and clicks once: its anchor only.
    const Codes brushThenColour = {0xF9, 0x20, 0xFA, 0xCA, 0x32, 0x5B, 0xF0, 0x01};
    struct Case {
        const char* chosen;
        const char* after;  // the tool in force after the Del
        bool ended;
    };
    const Case cases[] = {
        {"Line", "Brush", true}, {"Pen", "Brush", true}, {"Step", "Brush", true},
        {"Fill", "Brush", true}, {"Brush", "Brush", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        load(brushThenColour);
        editor::end_proc();
        editor::tool_proc(c.chosen);
        setClicksInProgress();
        editor::del_proc();  // at the end: nothing to delete, the tool is derived again
        EXPECT_EQ(listCodes(), brushThenColour);
        EXPECT_EQ(editor::state.marks.tool, c.after);
        EXPECT_EQ(clicksReset(), c.ended);
    }
}

TEST_F(NavigationTest, EveryRenderingStartsFromTheSameColours) {
    // A fill on the priority screen alone, in front of the first visual
    // colour: a fill refuses to paint while the visual colour is 15, so the
    // colour left over from an earlier rendering must not count.
    const Codes codes = {0xF2, 0x05, 0xF8, 50, 50, 0xF0, 0x0F, 0xF1};
    load(codes);
    for (void (*command)() : {editor::end_proc, editor::home_proc, editor::end_proc, editor::left_proc,
                              editor::left_proc, editor::end_proc}) {
        command();
        const auto fresh = testutil::renderAlone(Codes(codes.begin(), codes.begin() + picture::state.bufPos));
        SCOPED_TRACE(picture::state.bufPos);
        const auto& pic = editor::canvas;
        EXPECT_TRUE(std::equal(fresh.picture.begin(), fresh.picture.end(), pic.picture.begin()));
        EXPECT_TRUE(std::equal(fresh.priority.begin(), fresh.priority.end(), pic.priority.begin()));
        EXPECT_EQ(pic.picColour, fresh.picColour);
        EXPECT_EQ(pic.priColour, fresh.priColour);
        if (picture::state.bufPos >= 5) {
            EXPECT_EQ(picture::priGetPixel(editor::canvas, 50, 50), 5);
            EXPECT_EQ(picture::priGetPixel(editor::canvas, 0, 167), 5);
        }
    }
}

TEST_F(NavigationTest, ARenderingStopsAtTheCursorEvenOnABytesReadAsArguments) {
    // Hand-made pictures: the cursor stands on a byte of 0xF0 or more that
    // the action in front of it takes as an argument.
    struct Case {
        const char* what;
        Codes codes;
        int rights;  // Right presses from Home
        std::int64_t cursor;
    };
    const Case cases[] = {
        {"a colour", {0xF0, 0xF2, 0xF6, 10, 10, 20, 20}, 1, 1},
        {"a line's start", {0xF0, 0x01, 0xF6, 0xF1, 10, 30, 30}, 2, 3},
        {"a corner's start", {0xF0, 0x01, 0xF5, 0xF4, 20, 30, 40}, 2, 3},
        {"a pattern", {0xF0, 0x01, 0xF9, 0xF8, 0xF8, 50, 50}, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.codes);
        editor::home_proc();
        for (int i = 0; i < c.rights; ++i) editor::right_proc();
        ASSERT_EQ(picture::state.bufPos, c.cursor);
        const auto fresh = testutil::renderAlone(Codes(c.codes.begin(), c.codes.begin() + c.cursor));
        EXPECT_TRUE(std::equal(fresh.picture.begin(), fresh.picture.end(), editor::canvas.picture.begin()));
        EXPECT_TRUE(std::equal(fresh.priority.begin(), fresh.priority.end(), editor::canvas.priority.begin()));
        // Nothing in front of the cursor draws anything.
        const auto* area = platform::state.frame.data() + screen::pictureAreaOffset;
        EXPECT_TRUE(std::all_of(area, area + picture::rasterBytes, [](std::uint8_t p) { return p == 15; }));
        EXPECT_TRUE(std::all_of(editor::canvas.priority.begin(), editor::canvas.priority.begin() + picture::rasterBytes,
                                [](std::uint8_t p) { return p == 4; }));
    }
}

Codes longPicture();

TEST_F(NavigationTest, LeavingThePositionFieldWithoutANumberChangesNothing) {
    struct Case {
        std::string keys;
        int beeps;
    };
    const Case cases[] = {
        {"\x1b", 0}, {"12\x1b", 0}, {"99\b\b\x1b", 0}, {"\b\x1b", 1},  // Esc, whatever was typed
        {"\r", 0}, {"5\b\r", 0},                                             // Enter on an empty field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        load(longPicture());
        moveTo(50);
        editor::adjustStatusLine();
        editor::showPos();
        setClicksInProgress();
        keys.beeps = 0;
        keys.fieldWhileTyping.clear();
        keys.chunks = {c.keys};
        editor::posEntry();
        EXPECT_EQ(keys.fieldWhileTyping.size(), 1u);  // left at once: no further key is read
        EXPECT_EQ(picture::state.bufPos, 50);
        EXPECT_EQ(listCodes(), longPicture());
        EXPECT_EQ(keys.beeps, c.beeps);
        EXPECT_EQ(posField(), padded(50));
        EXPECT_EQ(editor::state.marks.numClicks, 3);  // nothing acted: the action in progress goes on
        EXPECT_FALSE(editor::state.marks.firstClick);
        EXPECT_TRUE(platform::keyWaiting() == false);
        EXPECT_TRUE(platform::mouseVisible());
    }
}

TEST_F(NavigationTest, LargePositionsStayInsideTheirField) {
    // The field is 230..273 wide; the right button starts at 275.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "    0"},          {99999, "99999"},         {100000, " 100K"}, {123456, " 123K"},
        {999999, " 999K"},     {1000000, "1000K"},       {9999999, "9999K"}, {10000000, "  10M"},
        {123456789, " 123M"},
    };
    for (const auto& [pos, text] : cases) {
        SCOPED_TRACE(pos);
        scribble();
        // Only the position counts for the field: a list that long is not needed.
        picture::state.bufPos = pos;
        auto before = platform::state.frame;
        editor::showPos();
        EXPECT_EQ(posField(), text);
        for (int y = 179; y <= 187; ++y)
            for (int x = 274; x <= 294; ++x)
                ASSERT_EQ(at(x, y), before[std::size_t(x + 320 * y)]) << x << ", " << y;
    }
}

TEST_F(NavigationTest, TheStatusComesFromTheLastCodesInFrontOfTheCursor) {
    struct Case {
        Codes codes;
        std::int64_t cursor;  // -1: the end
        const char* tool;
        char v, p;
        int size, shape, texture;
    };
    const Case cases[] = {
        {{}, -1, "", 'o', 'o', 0, 0, 0},
        {{0xF0, 0x0A, 0xF2, 0x0F, 0xF4, 1, 1, 2}, -1, "Step", 'A', 'F', 0, 0, 0},
        {{0xF5, 1, 1, 2}, -1, "Step", 'o', 'o', 0, 0, 0},
        {{0xF7, 1, 1, 0x00}, -1, "Pen", 'o', 'o', 0, 0, 0},
        {{0xF6, 1, 1, 2, 2, 0xF8, 3, 3, 0xF6, 4, 4}, 5, "Line", 'o', 'o', 0, 0, 0},
        {{0xF6, 1, 1, 2, 2, 0xF8, 3, 3}, -1, "Fill", 'o', 'o', 0, 0, 0},
        // A pattern whose plots are not in front of the cursor.
        {{0xF9, 0x22, 0xFA, 10, 1, 1}, 2, "Style", 'o', 'o', 2, 0, 0},
        {{0xF9, 0x17, 0xFA, 1, 1}, -1, "Brush", 'o', 'o', 7, 1, 1},
        {{0xF9, 0x35, 0xFA, 8, 1, 1, 0xF6, 1, 1, 2, 2}, -1, "Line", 'o', 'o', 5, 1, 0},
        {{0xF9}, -1, "Style", 'o', 'o', 0, 0, 0},
        {{0xF0, 0x03, 0xF1}, -1, "", 'o', 'o', 0, 0, 0},
        {{0xF0, 0x03, 0xF1, 0xF0, 0x04, 0xF3}, -1, "", '4', 'o', 0, 0, 0},
        // Values that are no colour, or none at all.
        {{0xF0, 0x1F, 0xF2, 0x10}, -1, "", '?', '?', 0, 0, 0},
        {{0xF2, 0xF6, 1, 1, 2, 2}, -1, "Line", 'o', '?', 0, 0, 0},
        {{0xF2, 0x03, 0xF0}, -1, "", '?', '3', 0, 0, 0},
        // Each thing found at a different distance in front of the cursor.
        {{0xF9, 0x12, 0xF2, 0x07, 0xF6, 1, 1, 2, 2, 0xF0, 0x06, 0xF1, 0xF0, 0x09}, -1, "Line", '9', '7', 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.codes));
        load(c.codes);
        if (c.cursor >= 0) moveTo(c.cursor);
        editor::state.marks.brushSize = 6;
        editor::adjustStatusLine();
        EXPECT_EQ(editor::state.marks.tool, c.tool);
        EXPECT_EQ(editor::state.marks.vColour, c.v);
        EXPECT_EQ(editor::state.marks.pColour, c.p);
        EXPECT_EQ(std::vector<int>({editor::state.marks.brushSize, editor::state.marks.brushShape, editor::state.marks.brushTexture}),
                  std::vector<int>({c.size, c.shape, c.texture}));
        // The brush panel shows the settings.
        EXPECT_TRUE(cellShows(std::uint8_t('0' + c.size), 191, 184, 7, 0));
        EXPECT_TRUE(cellShows(7, 168, 180, c.shape == 0 ? 15 : 8, 7));
        EXPECT_TRUE(cellShows(219, 179, 189, c.texture == 1 ? 15 : 8, 7));
        std::string tool = std::string("Tool:") + c.tool;
        tool.resize(11, ' ');
        EXPECT_EQ(statusLine().substr(0, 20), tool + " V:" + c.v + "  P:" + c.p);
    }
}

TEST_F(NavigationTest, AColourCodeOffClearsItsDrawingEnable) {
    load({0xF0, 0x03, 0xF2, 0x04, 0xF1, 0xF3});
    editor::canvas.picDrawEnabled = editor::canvas.priDrawEnabled = true;
    editor::adjustStatusLine();
    EXPECT_FALSE(editor::canvas.picDrawEnabled);
    EXPECT_FALSE(editor::canvas.priDrawEnabled);
    // An off code anywhere in front counts, behind later colours too; with
    // none in front, the enables stay.
    load({0xF1, 0xF9, 0x01, 0xF3, 0xF0, 0x03, 0xF2, 0x04, 0xF6, 1, 1, 2, 2});
    editor::canvas.picDrawEnabled = editor::canvas.priDrawEnabled = true;
    editor::adjustStatusLine();
    EXPECT_FALSE(editor::canvas.picDrawEnabled);
    EXPECT_FALSE(editor::canvas.priDrawEnabled);
    load({0xF9, 0x01, 0xF0, 0x03, 0xF2, 0x04, 0xF6, 1, 1, 2, 2, 0xF1});
    moveTo(11);
    editor::canvas.picDrawEnabled = editor::canvas.priDrawEnabled = true;
    editor::adjustStatusLine();
    EXPECT_TRUE(editor::canvas.picDrawEnabled);
    EXPECT_TRUE(editor::canvas.priDrawEnabled);
}

// 50 colour actions at the even positions 0 to 98, a line at 100, drawing
// off at 105: 106 codes.
Codes longPicture() {
    Codes codes;
    for (int i = 0; i < 50; ++i) codes.insert(codes.end(), {0xF0, std::uint8_t(i % 16)});
    codes.insert(codes.end(), {0xF6, 10, 10, 20, 20, 0xF1});
    return codes;
}

TEST_F(NavigationTest, ATypedPositionMovesTheCursorOntoAnAction) {
    struct Case {
        std::string keys;     // '\b' Backspace, '\t' Tab, '\x1b' Esc, '\r' Enter, '\0' an extended key
        std::int64_t start;   // where the cursor stands before
        std::int64_t bufPos;  // where it stands after
        int beeps;
        const char* shown;    // the field just before Enter
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"1E2\r", 50, 100, 0, "1E2  "},
        {"1e2\r", 50, 100, 0, "1E2  "},
        {"12.9\r", 50, 12, 0, "12.9 "},
        {"13\r", 50, 12, 0, "13   "},    // an argument: its action
        {"103\r", 0, 100, 0, "103  "},   // the line's last argument
        {"-0.5\r", 50, 0, 0, "-0.5 "},
        {"AB\r", 50, 0, 0, "AB   "},
        {"0\r", 106, 0, 0, "0    "},
        {"12\r", 106, 12, 0, "12   "},   // back from the end
        {"106\r", 50, 106, 0, "106  "},  // the end
        {"105\r", 106, 105, 0, "105  "},
        {"107\r", 50, 50, 0, "107  "},   // out of range: no move
        {"-1\r", 50, 50, 0, "-1   "},
        {"99999\r", 50, 50, 0, "99999"},
        {"9E999\r", 50, 50, 0, "9E999"},
        {"000102\r", 50, 10, 1, "00010"},  // a sixth character beeps
        {"\b15\b0\r", 50, 10, 1, "10   "},  // Backspace on nothing beeps
        {"1\t0\r", 50, 10, 0, "10   "},  // Tab does nothing
        {"1\0K0\r"s, 50, 10, 0, "10   "},   // nor an extended key (Left)
        {" 1E1\r", 50, 10, 0, " 1E1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        load(longPicture());
        moveTo(c.start);
        setClicksInProgress();
        keys.beeps = 0;
        keys.fieldWhileTyping.clear();
        // Every key but Enter, then Enter on its own: the field is read in between.
        keys.chunks = {c.keys.substr(0, c.keys.size() - 1), "\r"};
        editor::posEntry();
        EXPECT_EQ(picture::state.bufPos, c.bufPos);
        EXPECT_EQ(picture::state.picPos == nullptr, c.bufPos == 106);
        if (picture::state.picPos) {
            EXPECT_TRUE(picture::isAction(picture::state.picPos->node));
        }
        EXPECT_EQ(keys.beeps, c.beeps);
        ASSERT_EQ(keys.fieldWhileTyping.size(), 2u);
        EXPECT_EQ(keys.fieldWhileTyping[1], c.shown);
        // The field shows where the cursor landed, not the number typed.
        EXPECT_EQ(posField(), padded(c.bufPos));
        EXPECT_TRUE(clicksReset());
        EXPECT_TRUE(platform::mouseVisible());
    }
}

TEST_F(NavigationTest, ATypedPositionRendersUpToIt) {
    load(longPicture());
    keys.chunks = {"100\r"};  // in front: the last colour, 0xF0 1
    editor::posEntry();
    EXPECT_EQ(editor::state.marks.vColour, '1');
    EXPECT_TRUE(editor::canvas.picDrawEnabled);
    EXPECT_EQ(screen(15, 15), 15);
    keys.chunks = {"105\r"};  // the line in front, in colour 1
    editor::posEntry();
    EXPECT_EQ(editor::state.marks.tool, "Line");
    EXPECT_EQ(screen(15, 15), 1);
    EXPECT_EQ(picture::picGetPixel(editor::canvas, 15, 15), 1);
}

TEST(ReadBufPosTest, ReadsALeadingDecimalNumberAndDropsTheFraction) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const std::pair<const char*, std::int64_t> cases[] = {
        {"1E2", 100},   {"12.9", 12},     {"-0.5", 0},  {"AB", 0},     {"", 0},       {"0", 0},
        {"+7", 7},      {"  42", 42},     {"2.5E1", 25}, {"1.E2", 100}, {".5E1", 5},   {"1E-1", 0},
        {"1E", 1},      {"1E+", 1},       {"E5", 0},    {".", 0},      {"-", 0},      {"12AB", 12},
        {"3-4", 3},     {"9E999", most},  {"-1E30", -most}, {"0E99999", 0}, {"123E-2", 1},
        {"99999999999999999999", most},   {"1e2", 100}, {"0X10", 0},   {"INF", 0},    {"NAN", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(editor::readBufPos(text), value) << text;
}

TEST_F(NavigationTest, AnUnknownCodeStopsTheRenderingButNotTheEditor) {
    // A loaded picture: after the colour 5, a 7 stands where an action
    // code belongs.
    const Codes damaged = {0xF0, 0x01, 0xF6, 10, 10, 20, 10, 0xF0, 0x05, 0x07};
    load(damaged);
    editor::end_proc();
    EXPECT_EQ(listCodes(), damaged);
    EXPECT_EQ(platform::state.mode, platform::DisplayMode::graphics);
    EXPECT_EQ(keys.beeps, 1);
    EXPECT_EQ(textAt(56, 80, 24, 0, 15), "Unknown picture code : 7");
    EXPECT_EQ(textAt(56, 92, 20, 0, 15), "at buffer position 9");
    EXPECT_EQ(screen(12, 10), 1);  // what came before is drawn
    EXPECT_TRUE(platform::mouseVisible());

    // The user deletes the action that holds it and goes on.
    editor::left_proc();
    EXPECT_EQ(picture::state.bufPos, 7);
    editor::del_proc();
    editor::end_proc();
    EXPECT_EQ(listCodes(), Codes(damaged.begin(), damaged.begin() + 7));
    EXPECT_EQ(keys.beeps, 1);
    EXPECT_EQ(screen(12, 10), 1);
    EXPECT_EQ(screen(100, 100), 15);  // the box is gone
}

}  // namespace

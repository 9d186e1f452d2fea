// Changing what is drawn, through the whole editor in scripted sessions:
// moving points in edit mode, selecting, cutting, copying and pasting whole
// actions between pictures, shifting a selection, the desktop clipboard.
// Each session saves its picture through the File menu; the saved bytes and
// the screen are checked against a rendering of the codes expected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "screen/layout.h"
#include "picture/edit.h"
#include "picture/linklist.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "test_util.h"

namespace {

using Codes = std::vector<std::uint8_t>;

// Keys that save over the picture the editor started on (the list starts
// on it), that load the second picture listed, and that save over it then
// (each saying yes to overwriting).
// A save, and the two seconds of its note.
const std::string saveCurrent = "menu File \"Save Picture\"\nkey Enter\nkey Enter\nkey y\nwait 2000\n";
const std::string saveSecond = "menu File \"Save Picture\"\nkey Enter\nkey Down\nkey Enter\nkey y\nwait 2000\n";
const std::string loadSecond = "menu File \"Load Picture\"\nkey Enter\nkey Down\nkey Enter\n";

Codes withEnd(Codes codes) {
    codes.push_back(0xFF);
    return codes;
}

Codes fileBytes(const std::string& path) {
    const std::string text = testutil::readText(path);
    return {text.begin(), text.end()};
}

void writeBytes(const std::string& path, const Codes& codes) {
    testutil::writeText(path, std::string(codes.begin(), codes.end()));
}

struct Session {
    std::vector<std::uint8_t> screen;  // the picture area when the script ran out
    std::string clipboard;             // the desktop's clipboard then
    std::int64_t bufPos = -1;
};

// Plays `script` in the editor started on `file`, the desktop clipboard
// holding `clipboard` at the start.
Session play(const std::string& file, const std::string& script, const std::string& clipboard = "") {
    testutil::resetAll();
    auto parsed = testutil::parseScript(script);
    EXPECT_EQ(parsed.error, "");
    headless::Backend backend(std::move(parsed.commands));
    backend.setClipboardText(clipboard);
    platform::setBackend(&backend);
    Session s;
    editor::dispatchTrace = [&](const std::string& what) {
        if (what != "quit") return;
        const auto* area = platform::state.frame.data() + screen::pictureAreaOffset;
        s.screen.assign(area, area + picture::rasterBytes);
        s.bufPos = picture::state.bufPos;
    };
    EXPECT_EQ(editor::editorMain({file}), 0);
    s.clipboard = backend.clipboardText();
    testutil::resetAll();
    return s;
}

// The picture saved is `want`, and the screen, cursor at the end, showed it.
void expectSaved(const std::string& file, const Session& s, const Codes& want) {
    EXPECT_EQ(fileBytes(file), withEnd(want));
    EXPECT_EQ(s.screen, testutil::renderAlone(want).picture);
}

std::string at(int px, int py) { return std::to_string(2 * px) + " " + std::to_string(py + 9); }

// A drag in edit mode from picture pixel `from` to `to`.
std::string drag(int fx, int fy, int tx, int ty) {
    return "move " + at(fx, fy) + "\npress\nmove " + at((fx + tx) / 2, (fy + ty) / 2) + "\nmove " + at(tx, ty) +
           "\nrelease\n";
}

class EditSessionTest : public ::testing::Test {
protected:
    testutil::TempDir dir;
    std::string pic1 = dir.file("PICTURE.1"), pic2 = dir.file("PICTURE.2");
};

TEST_F(EditSessionTest, DraggingAPointRewritesItsActionInPlace) {
    const struct {
        const char* what;
        Codes before;
        int fromX, fromY, toX, toY;
        Codes after;
    } cases[] = {
        {"absolute line", {0xF0, 0, 0xF6, 10, 20, 60, 80, 100, 30}, 60, 80, 65, 90,
         {0xF0, 0, 0xF6, 10, 20, 65, 90, 100, 30}},
        // The corner line stays one: its neighbours follow along their axes.
        {"corner line", {0xF0, 0, 0xF4, 10, 20, 50, 60, 90}, 60, 50, 70, 45, {0xF0, 0, 0xF4, 10, 20, 45, 70, 90}},
        // The step no longer fits a displacement: an absolute line.
        {"relative line", {0xF0, 0, 0xF7, 10, 20, 0x22, 0x33}, 15, 25, 90, 100,
         {0xF0, 0, 0xF6, 10, 20, 12, 22, 90, 100}},
        // The fill's seed leaves the box: the outside is filled.
        {"fill seed",
         {0xF0, 0, 0xF6, 40, 40, 120, 40, 120, 120, 40, 120, 40, 40, 0xF0, 4, 0xF8, 80, 80},
         80, 80, 10, 10,
         {0xF0, 0, 0xF6, 40, 40, 120, 40, 120, 120, 40, 120, 40, 40, 0xF0, 4, 0xF8, 10, 10}},
        // Dragged past the edge: kept inside the picture.
        {"edge", {0xF0, 0, 0xF6, 10, 20, 60, 80}, 60, 80, 159, 180, {0xF0, 0, 0xF6, 10, 20, 159, 167}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(pic1, withEnd(c.before));
        // The action with the point is the last: End, then back onto it.
        std::string script = "key End\nkey Left\nkey E\n" + drag(c.fromX, c.fromY, c.toX, c.toY);
        // Edit mode off, the whole picture shown, saved.
        script += "key E\nkey End\nmove 100 190\n" + saveCurrent;
        expectSaved(pic1, play(pic1, script), c.after);
    }
}

TEST_F(EditSessionTest, ThreeActionsCopiedFromOnePicturePasteIntoAnother) {
    const Codes one = {0xF0, 2, 0xF6, 10, 10, 50, 50, 0xF9, 0x03, 0xFA, 30, 30, 0xF0, 4, 0xF8, 70, 70};
    const Codes two = {0xF0, 1, 0xF6, 0, 100, 159, 100};
    writeBytes(pic1, withEnd(one));
    writeBytes(pic2, withEnd(two));
    // The first three actions of PICTURE.1, pasted at the end of PICTURE.2.
    const std::string script = "key Home\nkey Shift+Right\nkey Shift+Right\nkey Shift+Right\nkey Ctrl+C\n" +
                               loadSecond + "key End\nkey Ctrl+V\nkey End\nmove 100 190\n" + saveSecond;
    const Session s = play(pic1, script);
    const Codes want = {0xF0, 1, 0xF6, 0, 100, 159, 100, 0xF0, 2, 0xF6, 10, 10, 50, 50, 0xF9, 0x03};
    expectSaved(pic2, s, want);
    EXPECT_EQ(fileBytes(pic1), withEnd(one));
    EXPECT_EQ(s.clipboard, "F0 02\nF6 0A 0A 32 32\nF9 03\n");
}

TEST_F(EditSessionTest, CutAndDelTakeWholeActionsAsOneChange) {
    const Codes codes = {0xF0, 2, 0xF6, 10, 10, 50, 50, 0xF8, 30, 30, 0xF0, 4, 0xF8, 70, 70};
    const struct {
        std::string keys;
        Codes after;
    } cases[] = {
        // From the second action on, two selected backwards and cut.
        {"key Home\nkey Right\nkey Right\nkey Right\nkey Shift+Left\nkey Shift+Left\nkey Ctrl+X\n",
         {0xF0, 2, 0xF0, 4, 0xF8, 70, 70}},
        {"key Home\nkey Right\nkey Shift+Right\nkey Shift+Right\nkey Shift+Right\nkey Del\n", {0xF0, 2, 0xF8, 70, 70}},
        // Cut, then pasted at the end: the actions move.
        {"key Home\nkey Shift+Right\nkey Shift+Right\nkey Ctrl+X\nkey End\nkey Ctrl+V\n",
         {0xF8, 30, 30, 0xF0, 4, 0xF8, 70, 70, 0xF0, 2, 0xF6, 10, 10, 50, 50}},
        // A selection shrinks back: one action left, deleted.
        {"key Home\nkey Shift+Right\nkey Shift+Right\nkey Shift+Left\nkey Del\n",
         {0xF6, 10, 10, 50, 50, 0xF8, 30, 30, 0xF0, 4, 0xF8, 70, 70}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        writeBytes(pic1, withEnd(codes));
        expectSaved(pic1, play(pic1, c.keys + "key End\nmove 100 190\n" + saveCurrent), c.after);
    }
}

// Draws lines, a pen stroke, a corner line, a fill and a sprayed brush with
// every click moved by (dx, dy) picture pixels.
std::string drawing(int dx, int dy) {
    auto click = [&](int px, int py) { return "click " + at(px + dx, py + dy) + "\n"; };
    return "click 6 193\n"  // visual colour 0
           "key L\n" + click(30, 30) + click(80, 40) + click(60, 90) + "click 100 100 right\n" +
           "key P\n" + click(90, 50) + click(94, 55) + click(97, 50) + "click 100 100 right\n" +
           "key S\n" + click(20, 100) + click(20, 140) + click(50, 140) + "click 100 100 right\n" +
           "click 42 193\n"  // visual colour 4
           "key F\n" + click(50, 45) +
           "key B\n" + click(120, 120) + click(125, 110) + "click 100 100 right\n";
}

TEST_F(EditSessionTest, AShiftedSelectionEqualsTheDrawingMadeAtTheShiftedPlace) {
    writeBytes(pic1, {0xFF});
    writeBytes(pic2, {0xFF});
    std::string shift = "key Home\n";
    for (int i = 0; i < 20; ++i) shift += "key Shift+Right\n";
    shift += "key Ctrl+Right\nkey Ctrl+Right\nkey Ctrl+Right\nkey Ctrl+Right\nkey Ctrl+Right\n"
             "key Ctrl+Up\nkey Ctrl+Up\nkey Ctrl+Up\n";
    const Session shifted = play(pic1, drawing(0, 0) + shift + "key End\nmove 100 190\n" + saveCurrent);
    const Session there = play(pic2, drawing(5, -3) + "key End\nmove 100 190\n" + saveCurrent);
    const Codes want = fileBytes(pic2);
    ASSERT_GT(want.size(), 30u);
    EXPECT_EQ(fileBytes(pic1), want);
    EXPECT_EQ(shifted.screen, there.screen);
    expectSaved(pic1, shifted, Codes(want.begin(), want.end() - 1));

    // Dragged in edit mode by the same amount: the same again.
    writeBytes(pic1, {0xFF});
    std::string select = "key Home\n";
    for (int i = 0; i < 20; ++i) select += "key Shift+Right\n";
    const Session dragged =
        play(pic1, drawing(0, 0) + select + "key E\n" + drag(30, 30, 35, 27) + "key E\nkey End\nmove 100 190\n" + saveCurrent);
    EXPECT_EQ(fileBytes(pic1), want);
    EXPECT_EQ(dragged.screen, there.screen);
}

TEST_F(EditSessionTest, ClipboardTextRoundTripsBetweenEditors) {
    const Codes codes = {0xF0, 2, 0xF6, 10, 10, 50, 50, 0xF8, 30, 30};
    writeBytes(pic1, withEnd(codes));
    writeBytes(pic2, withEnd({0xF0, 9}));
    // One editor copies two actions: the desktop's clipboard holds their text.
    const Session copied = play(pic1, "key Home\nkey Right\nkey Shift+Right\nkey Shift+Right\nkey Ctrl+C\n");
    EXPECT_EQ(copied.clipboard, "F6 0A 0A 32 32\nF8 1E 1E\n");
    // Another editor, its own clipboard empty, pastes that text.
    const Session pasted = play(pic2, "key End\nkey Ctrl+V\nkey End\nmove 100 190\n" + saveCurrent, copied.clipboard);
    expectSaved(pic2, pasted, {0xF0, 9, 0xF6, 10, 10, 50, 50, 0xF8, 30, 30});

    // Text typed by hand (or from a forum post) pastes too, through a script.
    const Session typed =
        play(pic2, "clipboard 0xF0, 0x04 f8 10 10\nkey Home\nkey Ctrl+V\nkey End\nmove 100 190\n" + saveCurrent);
    expectSaved(pic2, typed, {0xF0, 4, 0xF8, 0x10, 0x10, 0xF0, 9, 0xF6, 10, 10, 50, 50, 0xF8, 30, 30});

    // Text that is no picture codes changes nothing and says so.
    const Session refused =
        play(pic2, "clipboard hello\nkey End\nkey Ctrl+V\nkey Enter\nkey End\nmove 100 190\n" + saveCurrent);
    expectSaved(pic2, refused, {0xF0, 4, 0xF8, 0x10, 0x10, 0xF0, 9, 0xF6, 10, 10, 50, 50, 0xF8, 30, 30});

    // A script reads the clipboard into a file.
    const std::string out = dir.file("clip.txt");
    play(pic1, "key Home\nkey Shift+Right\nkey Ctrl+C\nsave-clipboard " + out + "\n");
    EXPECT_EQ(testutil::readText(out), "F0 02\n");
}

// After a copy in the editor, text put on the desktop's clipboard by
// someone else is what Ctrl+V takes: pasted when it holds picture codes,
// refused when not; never the editor's earlier copy in its place.
TEST_F(EditSessionTest, ClipboardTextFromElsewhereIsWhatIsPasted) {
    const Codes codes = {0xF0, 2, 0xF6, 10, 10, 50, 50};
    const std::string copy = "key Home\nkey Right\nkey Shift+Right\nkey Ctrl+C\nkey End\n";
    const std::string end = "key End\nmove 100 190\n" + saveCurrent;
    struct Case {
        const char* name;
        std::string script;
        Codes after;
    };
    const Case cases[] = {
        {"no codes: refused", copy + "clipboard hello\nkey Ctrl+V\nkey Enter\n" + end, codes},
        {"codes: pasted", copy + "clipboard F8 10 10\nkey Ctrl+V\n" + end, {0xF0, 2, 0xF6, 10, 10, 50, 50, 0xF8, 16, 16}},
        {"the editor's own text: its copy", copy + "key Ctrl+V\n" + end,
         {0xF0, 2, 0xF6, 10, 10, 50, 50, 0xF6, 10, 10, 50, 50}},
    };
    for (const Case& c : cases) {
        writeBytes(pic1, withEnd(codes));
        SCOPED_TRACE(c.name);
        expectSaved(pic1, play(pic1, c.script), c.after);
    }
}

// While actions are selected the picture area shows the picture through the
// end of the selection, in edit mode or not: a paste is seen where it went.
TEST_F(EditSessionTest, TheSelectedActionsAreShown) {
    writeBytes(pic1, withEnd({0xF0, 2, 0xF6, 10, 10, 50, 50}));
    struct Case {
        const char* name;
        std::string script;
        Codes shown;
    };
    const Case cases[] = {
        {"a paste at the start", "key Home\nclipboard F0 04 F8 10 10\nkey Ctrl+V\n", {0xF0, 4, 0xF8, 16, 16}},
        {"two actions selected", "key Home\nkey Shift+Right\nkey Shift+Right\n", {0xF0, 2, 0xF6, 10, 10, 50, 50}},
        {"the selection ended: up to the cursor", "key Home\nkey Shift+Right\nkey Home\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(play(pic1, c.script).screen, testutil::renderAlone(c.shown).picture) << c.name;
}

}  // namespace

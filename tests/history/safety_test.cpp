// Never losing work: undo and redo, the questions before unsaved work is
// discarded, the overwrite question, Ctrl+S, the window title and the
// recovery copies, in sessions played through the whole editor.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "alloc_fault.h"
#include "editor/editor.h"
#include "history/history.h"
#include "history/recovery.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "platform/headless/headless.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testutil::writeBytes;
using testutil::readBytes;
using testutil::withEnd;
using Frame = decltype(platform::state.frame);

// A picture easy to tell apart: a light blue fill and a yellow line.
const Bytes startCodes{0xF0, 9, 0xF8, 0, 0, 0xF0, 14, 0xF6, 0, 0, 159, 167};

// What the screen and the editor showed before one dispatched command.
struct Seen {
    std::string what;
    Bytes codes;
    std::int64_t cursor = 0;
    Frame frame{};
    std::string tool;
};

// A whole session of the editor in the scripted back end, run in the
// directory of the test.
class SafetyTest : public testutil::InTempDirTest {
protected:

    int play(const std::string& script, std::vector<std::string> args = {},
             const std::function<void(const std::string&)>& hook = {}) {
        auto parsed = testutil::parseScript(script);
        EXPECT_EQ(parsed.error, "") << script;
        backend = std::make_unique<headless::Backend>(std::move(parsed.commands));
        platform::setBackend(backend.get());
        seen.clear();
        editor::dispatchTrace = [&](const std::string& what) {
            seen.push_back({what, testutil::listCodes(), picture::state.bufPos, platform::state.frame,
                            editor::state.marks.tool});
            if (hook) hook(what);
        };
        const int status = editor::editorMain(args);
        // The picture and the screen at the last command, or at the end of
        // the script (the editor frees its picture when it ends).
        finalCodes = seen.empty() ? Bytes{} : seen.back().codes;
        finalFrame = seen.empty() ? Frame{} : seen.back().frame;
        titles = backend->titles();
        beeps = backend->beeps();
        platform::setBackend(nullptr);
        editor::dispatchTrace = nullptr;
        testutil::resetAll();
        return status;
    }

    std::vector<std::string> traced() const {
        std::vector<std::string> names;
        for (const Seen& s : seen) names.push_back(s.what);
        return names;
    }

    std::unique_ptr<headless::Backend> backend;
    std::vector<Seen> seen;
    Bytes finalCodes;
    Frame finalFrame{};
    std::vector<std::string> titles;
    int beeps = 0;
};

// Screen (x, y) to picture codes: x halved, y less the status line.
constexpr int px(int x) { return x / 2; }
constexpr int py(int y) { return y - 9; }

const std::string quit = "menu File Quit\n";
const std::string newPicture = "menu File \"New Picture\"\n";
const std::string loadPicture = "menu File \"Load Picture\"\n";

Bytes plus(const Bytes& more) {
    Bytes codes = startCodes;
    codes.insert(codes.end(), more.begin(), more.end());
    return codes;
}

TEST_F(SafetyTest, UndoTakesBackEachChangeAndRedoMakesItAgain) {
    struct Case {
        const char* name;
        std::string script;
        Bytes codes;
        int beeps;
    };
    const Case cases[] = {
        {"the last segment of a line", "key L\nclick 20 30\nclick 100 100\nclick 150 40\ncode 26\n",
         plus({0xF6, 10, 21, 50, 91}), 0},
        {"the next click continues where the line now ends",
         "key L\nclick 20 30\nclick 100 100\nclick 150 40\ncode 26\nclick 60 60\n",
         plus({0xF6, 10, 21, 50, 91, 30, 51}), 0},
        {"nothing of the line is left: a new one from its first point",
         "key L\nclick 20 30\nclick 100 100\ncode 26\nclick 60 60\n", plus({0xF6, 10, 21, 30, 51}), 0},
        {"a pen stroke", "key P\nclick 20 30\nclick 30 35\nclick 40 40\ncode 26\nclick 20 20\n",
         plus({0xF7, 10, 21, 0x55, 0xDF}), 0},
        {"a step segment", "key S\nclick 20 30\nclick 20 60\nclick 80 60\ncode 26\n", plus({0xF4, 10, 21, 51}), 0},
        {"a fill point", "key F\nclick 20 30\nclick 200 100\ncode 26\n", plus({0xF8, 10, 21}), 0},
        {"a brush plot", "key B\nclick 20 30\nclick 200 100\ncode 26\ncode 26\n", startCodes, 0},
        {"a colour", "click 42 193\ncode 26\n", startCodes, 0},
        {"a colour, undone and redone", "click 42 193\ncode 26\ncode 25\n", plus({0xF0, 4}), 0},
        {"off", "click 157 193 right\ncode 26\ncode 25\ncode 26\n", startCodes, 0},
        {"Del", "key Home\nkey Del\ncode 26\n", startCodes, 0},
        {"Del with the button, redone", "key Home\nclick 306 183\ncode 26\ncode 25\n",
         Bytes(startCodes.begin() + 2, startCodes.end()), 0},
        {"New Picture, its changes discarded", "click 42 193\n" + newPicture + "key n\ncode 26\n", plus({0xF0, 4}), 0},
        {"everything, and more: a beep", "click 42 193\nclick 6 193\ncode 26\ncode 26\ncode 26\n", startCodes, 1},
        {"a new change drops the steps undone", "click 42 193\ncode 26\nclick 6 193\ncode 25\n", plus({0xF0, 0}), 1},
        {"from the Edit menu", "click 42 193\nmenu Edit Undo\n", startCodes, 0},
        {"redo from the Edit menu", "click 42 193\ncode 26\nmenu Edit Redo\n",
         plus({0xF0, 4}), 0},
        {"navigation and TAB are no changes", "click 42 193\nkey Home\nkey Tab\nkey Right\ncode 26\n", startCodes, 0},
    };
    for (const Case& c : cases) {
        writeBytes("PICTURE.1", withEnd(startCodes));
        EXPECT_EQ(play(c.script, {"PICTURE.1"}), 0) << c.name;
        EXPECT_EQ(finalCodes, c.codes) << c.name;
        EXPECT_EQ(beeps, c.beeps) << c.name;
    }
}

// The screen after an undo is the screen before the change, and after the
// redo the screen after it: picture, status line, brush panel, position and
// data box.
TEST_F(SafetyTest, UndoAndRedoGiveBackTheScreen) {
    writeBytes("PICTURE.1", withEnd(startCodes));
    // Before each command: 0 L, 1 click, 2 click, 3 Home, 4 Del (a change),
    // 5 undo, 6 redo, 7 undo, 8 brush size, 9 brush click, 10 undo, 11 redo,
    // 12 end.
    play("key L\nclick 20 30\nclick 100 100\nkey Home\nkey Del\ncode 26\ncode 25\ncode 26\nclick 204 193\n"
         "key B\nclick 60 60\ncode 26\ncode 25\nkey Tab\n",
         {"PICTURE.1"});
    ASSERT_GE(seen.size(), 14u);
    auto same = [&](std::size_t a, std::size_t b) {
        return seen[a].frame == seen[b].frame && seen[a].codes == seen[b].codes && seen[a].cursor == seen[b].cursor &&
               seen[a].tool == seen[b].tool;
    };
    EXPECT_TRUE(same(4, 6));   // after the undo of Del: as before Del
    EXPECT_TRUE(same(5, 7));   // after the redo: as after Del
    EXPECT_FALSE(same(4, 5));  // Del changed something
    EXPECT_TRUE(same(10, 12)); // the brush click undone: the panel and status as before it
    EXPECT_TRUE(same(11, 13));
    EXPECT_EQ(seen[6].cursor, 0);
}

// Undo in the middle of a Line shows its rubber band again at once, from the
// point where the action now ends to the pointer, as if the segment undone
// had never been drawn.
TEST_F(SafetyTest, UndoInALineShowsItsRubberBandAtOnce) {
    writeBytes("PICTURE.1", withEnd(startCodes));
    // The screen as the Tab key (code 9) finds it.
    auto beforeTab = [&] {
        const auto at = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.what == "key 9"; });
        EXPECT_NE(at, seen.end());
        return at == seen.end() ? Seen{} : *at;
    };
    play("key L\nclick 20 30\nclick 100 100\nmove 90 60\ncode 26\nkey Tab\n", {"PICTURE.1"});
    const Seen undone = beforeTab();
    play("key L\nclick 20 30\nmove 90 60\nkey Tab\n", {"PICTURE.1"});
    const Seen fresh = beforeTab();
    EXPECT_EQ(undone.codes, fresh.codes);
    EXPECT_TRUE(undone.frame == fresh.frame);
}

TEST_F(SafetyTest, QuestionsBeforeUnsavedWorkIsDiscarded) {
    struct Case {
        const char* name;
        std::string script;
        bool ends;             // the key after the answer is never read
        Bytes file;            // PICTURE.1 afterwards
        Bytes codes;           // the picture at the end
    };
    const Bytes red = plus({0xF0, 4});
    const Case cases[] = {
        {"Quit, N: ends without saving", "click 42 193\n" + quit + "key n\n", true, startCodes, red},
        {"Quit, Esc: goes back", "click 42 193\n" + quit + "key Esc\n", false, startCodes, red},
        {"Quit, Y: saves to the current file and ends", "click 42 193\n" + quit + "key y\n", true, red, red},
        {"Quit, other keys do nothing", "click 42 193\n" + quit + "key a\nkey F1\nkey Y\n", true, red, red},
        {"Quit without changes: no question", quit, true, startCodes, startCodes},
        {"Quit after undoing back to the saved picture", "click 42 193\ncode 26\n" + quit, true, startCodes,
         startCodes},
        {"Quit after a quick save", "click 42 193\ncode 19\n" + quit, true, red, red},
        {"New Picture, N", "click 42 193\n" + newPicture + "key n\n", false, startCodes, {}},
        {"New Picture, Esc", "click 42 193\n" + newPicture + "key Esc\n", false, startCodes, red},
        {"New Picture, Y", "click 42 193\n" + newPicture + "key Y\n", false, red, {}},
        {"Load Picture, Esc: no dialog", "click 42 193\n" + loadPicture + "key Esc\n", false, startCodes, red},
        {"Load Picture, N, then the file", "click 42 193\n" + loadPicture + "key n\nkey Enter\nkey Enter\n", false,
         startCodes, startCodes},
        {"the window closed, Esc", "click 42 193\nclose\nkey Esc\n", false, startCodes, red},
        {"the window closed, N", "click 42 193\nclose\nkey n\n", true, startCodes, red},
        {"the window closed without changes", "close\n", true, startCodes, startCodes},
    };
    for (const Case& c : cases) {
        writeBytes("PICTURE.1", withEnd(startCodes));
        EXPECT_EQ(play(c.script + "key L\n", {"PICTURE.1"}), 0) << c.name;
        const auto names = traced();
        EXPECT_EQ(std::find(names.begin(), names.end(), "key 76") == names.end(), c.ends) << c.name;
        EXPECT_EQ(readBytes("PICTURE.1"), withEnd(c.file)) << c.name;
        EXPECT_EQ(finalCodes, c.codes) << c.name;
    }
}

TEST_F(SafetyTest, YWithoutAFileSavesThroughTheDialogAndACancelledSaveCarriesOnNothing) {
    // A new picture: Y opens Save Picture (the directory, then a typed
    // name); the editor ends only once the file is written.
    EXPECT_EQ(play("click 42 193\n" + quit + "key y\nkey Enter\ntype 5\nkey Enter\nkey L\n"), 0);
    EXPECT_EQ(readBytes("PICTURE.5"), (Bytes{0xF0, 4, 0xFF}));
    auto names = traced();
    EXPECT_EQ(std::find(names.begin(), names.end(), "key 76"), names.end());
    // Esc in the dialog: nothing saved, nothing ends.
    EXPECT_EQ(play("click 42 193\n" + quit + "key y\nkey Esc\nkey L\n"), 0);
    names = traced();
    EXPECT_NE(std::find(names.begin(), names.end(), "key 76"), names.end());
    EXPECT_EQ(finalCodes, (Bytes{0xF0, 4}));
}

TEST_F(SafetyTest, AScriptThatRunsOutDuringAQuestionEndsWithoutSaving) {
    writeBytes("PICTURE.1", withEnd(startCodes));
    EXPECT_EQ(play("click 42 193\n" + quit, {"PICTURE.1"}), 0);
    EXPECT_EQ(traced().back(), "quit");
    EXPECT_EQ(readBytes("PICTURE.1"), withEnd(startCodes));
    // The box was on the screen.
    platform::state.frame = finalFrame;
    EXPECT_EQ(testutil::textAt(48, 73, 24, 0, 15), "This picture has changes");
}

TEST_F(SafetyTest, OverwritingAnExistingFileIsAskedFirst) {
    struct Case {
        const char* name;
        std::string keys;
        std::string file;
        bool overwritten;
    };
    const Case cases[] = {
        {"picked in the list, N", "key Enter\nkey n\n", "PICTURE.2", false},
        {"picked in the list, Esc", "key Enter\nkey Esc\n", "PICTURE.2", false},
        {"picked in the list, Y", "key Enter\nkey y\n", "PICTURE.2", true},
        {"typed, in another case, N", "key Tab\ntype 3\nkey Enter\nkey N\n", "picture.3", false},
        {"typed, in another case, Y", "key Tab\ntype 3\nkey Enter\nkey Y\n", "picture.3", true},
    };
    const std::string save = "menu File \"Save Picture\"\nkey Enter\n";
    for (const Case& c : cases) {
        writeBytes("PICTURE.2", {0xF0, 1, 0xFF});
        writeBytes("picture.3", {0xF0, 2, 0xFF});
        play("click 42 193\n" + save + c.keys);
        const Bytes want = c.overwritten ? Bytes{0xF0, 4, 0xFF}
                                         : c.file == "PICTURE.2" ? Bytes{0xF0, 1, 0xFF} : Bytes{0xF0, 2, 0xFF};
        EXPECT_EQ(readBytes(c.file), want) << c.name;
        EXPECT_FALSE(fs::exists("PICTURE.3")) << c.name;
    }
    // A new name is not asked about.
    play("click 42 193\n" + save + "key Tab\ntype 4\nkey Enter\n");
    EXPECT_EQ(readBytes("PICTURE.4"), (Bytes{0xF0, 4, 0xFF}));
}

TEST_F(SafetyTest, CtrlSSavesToTheCurrentFile) {
    fs::create_directory("pics");
    writeBytes("pics/PICTURE.1", withEnd(startCodes));
    // The current file is where it was loaded from, wherever the dialogs
    // went since.
    fs::create_directory("other");
    play("click 42 193\nmenu File \"Save Picture\"\ntype \\OTHER\nkey Enter\nkey Esc\ncode 19\n",
         {"pics/PICTURE.1"});
    EXPECT_EQ(readBytes("pics/PICTURE.1"), withEnd(plus({0xF0, 4})));
    EXPECT_TRUE(fs::is_empty("other"));
    EXPECT_EQ(titles.back(), "Tandrel \xE2\x80\x94 PICTURE.1");

    // Without a file: the Save dialog, and then the file saved is current.
    play("click 42 193\ncode 19\nkey Enter\ntype 7\nkey Enter\nclick 6 193\ncode 19\n");
    EXPECT_EQ(readBytes("PICTURE.7"), (Bytes{0xF0, 4, 0xF0, 0, 0xFF}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Tandrel \xE2\x80\x94 untitled", "Tandrel \xE2\x80\x94 untitled *",
                                                "Tandrel \xE2\x80\x94 PICTURE.7", "Tandrel \xE2\x80\x94 PICTURE.7 *",
                                                "Tandrel \xE2\x80\x94 PICTURE.7"}));
}

TEST_F(SafetyTest, AFailedQuickSaveShowsTheFailedSaveBox) {
    fs::create_directory("pics");
    writeBytes("pics/PICTURE.1", withEnd(startCodes));
    play("click 42 193\ncode 19\n", {"pics/PICTURE.1"}, [&](const std::string& what) {
        if (what == "key 19") fs::remove_all(dir.path() + "/pics");
    });
    platform::state.frame = finalFrame;
    EXPECT_EQ(testutil::textAt(8, 73, 33, 0, 15), "Error saving picture : PICTURE.1.");
    EXPECT_EQ(titles.back(), "Tandrel \xE2\x80\x94 PICTURE.1 *");
}

TEST_F(SafetyTest, TheTitleFollowsChangesSavesAndLoads) {
    writeBytes("PICTURE.1", withEnd(startCodes));
    writeBytes("PICTURE.2", {0xF0, 2, 0xFF});
    play("click 42 193\ncode 26\ncode 25\n" + loadPicture + "key n\nkey Enter\nkey Down\nkey Enter\ncode 26\n" +
             newPicture + "key n\n",
         {"PICTURE.1"});
    const std::string t = "Tandrel \xE2\x80\x94 ";
    EXPECT_EQ(titles, (std::vector<std::string>{t + "PICTURE.1", t + "PICTURE.1 *", t + "PICTURE.1", t + "PICTURE.1 *",
                                                t + "PICTURE.2", t + "PICTURE.1 *", t + "untitled"}));
}

// Undo across a Load gives back the picture left whole: its codes, its
// file, what of it was saved, and nothing of the other picture (its
// selection frame) over it; redo gives the loaded one back the same way.
TEST_F(SafetyTest, UndoAcrossALoadGivesBackThePictureLeftWhole) {
    writeBytes("PICTURE.1", withEnd(startCodes));
    writeBytes("PICTURE.2", withEnd({0xF0, 2}));
    const std::string loadSecond = loadPicture + "key Enter\nkey Down\nkey Enter\n";
    play(loadSecond + "key E\nclipboard F8 10 10\nkey Ctrl+V\ncode 26\ncode 26\nkey x\ncode 25\nkey x\n",
         {"PICTURE.1"});
    const std::string t = "Tandrel \xE2\x80\x94 ";
    EXPECT_EQ(titles, (std::vector<std::string>{t + "PICTURE.1", t + "PICTURE.2", t + "PICTURE.2 *", t + "PICTURE.2",
                                                t + "PICTURE.1", t + "PICTURE.2"}));
    // As Ctrl+Y finds it: both undone.
    const auto redo = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.what == "key 25"; });
    ASSERT_NE(redo, seen.end());
    const Seen back = *redo;
    EXPECT_EQ(back.codes, startCodes);
    // The picture area as PICTURE.1 shows it in edit mode, freshly opened.
    play("key E\nkey x\n", {"PICTURE.1"});
    ASSERT_FALSE(seen.empty());
    const Frame fresh = seen.back().frame;
    EXPECT_TRUE(std::equal(back.frame.begin() + 9 * 320, back.frame.begin() + 177 * 320, fresh.begin() + 9 * 320));
}

// Running out of memory in the editor's own work: the history drops its
// oldest steps to take a change (and says so once), a screen that cannot
// be drawn is reported; the picture stays, and the editor goes on.
TEST_F(SafetyTest, RunningOutOfMemoryIsToldAndThePictureStays) {
    // A picture whose codes are larger than anything else the editor
    // allocates: copying them is what fails when a press in edit mode takes
    // hold of the picture (the view of edit mode reads them in place). The
    // history's own room is a step at a time: a step is what fails there
    // (the history keeps its steps one to a block).
    Bytes big = startCodes;
    big.push_back(0xF8);
    for (int i = 0; i < 40000; ++i) big.insert(big.end(), {10, 20});
    writeBytes("PICTURE.1", withEnd(big));
    using Step = history::UndoHistory<editor::Marks>::Step;
    static_assert(sizeof(Step) > 256, "a block of the history holds one step");
    struct Case {
        const char* name;
        std::string script;
        allocfault::Fault fault;
        const char* armedAt;  // the command before which memory runs out...
        std::vector<int> times;  // ...the times it is dispatched (from 1)
        Bytes codes;          // at the last command
        int beeps;
        const char* message;  // shown in one box, once
    };
    const Case cases[] = {
        {"the history drops its oldest steps",
         "click 42 193\nclick 60 193\nclick 78 193\nclick 96 193\nkey Enter\nclick 114 193\n"
         "code 26\ncode 26\ncode 26\ncode 26\nkey x\n",
         {0, sizeof(Step), 0}, "left paletteRect", {4, 5}, [&] {
             Bytes b = big;
             b.insert(b.end(), {0xF0, 4, 0xF0, 6});
             return b;
         }(), 1, "Not enough memory for the undo"},
        {"a press in edit mode", "key E\nkey Home\nkey Right\nclick 100 100\nkey Right\nkey x\n",
         {big.size(), 0, 0}, "left picRect", {1}, big,
         0, "Not enough memory for that."},
    };
    for (const Case& c : cases) {
        auto parsed = testutil::parseScript(c.script);
        ASSERT_EQ(parsed.error, "") << c.name;
        testutil::Recorder recorder(std::move(parsed.commands));
        platform::setBackend(&recorder);
        std::optional<allocfault::Armed> armed;
        int armings = 0;
        Bytes last;
        editor::dispatchTrace = [&](const std::string& what) {
            armed.reset();
            last = testutil::listCodes();
            if (what == c.armedAt && std::count(c.times.begin(), c.times.end(), ++armings))
                armed.emplace(c.fault);
        };
        EXPECT_NO_THROW(EXPECT_EQ(editor::editorMain({"PICTURE.1"}), 0)) << c.name;
        armed.reset();
        EXPECT_EQ(last, c.codes) << c.name;
        EXPECT_EQ(recorder.beeps(), c.beeps) << c.name;
        int told = 0;
        for (const Frame& f : recorder.frames) told += testutil::shows(f, 8, 73, c.message);
        EXPECT_EQ(told, 1) << c.name;
        platform::setBackend(nullptr);
        editor::dispatchTrace = nullptr;
        testutil::resetAll();
    }
}

// ---- recovery copies ----

std::vector<std::string> copiesIn(const std::string& directory) {
    std::vector<std::string> names;
    if (!fs::exists(directory)) return names;
    for (const auto& e : fs::directory_iterator(directory)) names.push_back(e.path().filename().string());
    return names;
}

TEST_F(SafetyTest, ACopyLeftByAnEditorThatDidNotEndIsOfferedAtTheNextStart) {
    const std::string state = dir.file("state");
    const std::string picture = dir.file("PICTURE.1");
    writeBytes(picture, withEnd(startCodes));
    const std::string play = testutil::tandrel() + " --play ";
    auto script = [&](const std::string& name, const std::string& text) {
        testutil::writeText(dir.file(name), text);
        return testutil::quote(dir.file(name));
    };
    // The script runs out with unsaved changes: the copy stays.
    auto r = testutil::run(play + script("a.play", "click 42 193\n") + " --state-dir " + testutil::quote(state) + " " +
                           testutil::quote(picture));
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(copiesIn(state).size(), 1u);
    EXPECT_EQ(readBytes(picture), withEnd(startCodes));

    // N discards it.
    r = testutil::run(play + script("b.play", "key n\ncode 19\n") + " --state-dir " + testutil::quote(state));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(copiesIn(state).empty());

    // Y restores it, as unsaved work of its file: Ctrl+S writes it there.
    testutil::run(play + script("a.play", "click 42 193\n") + " --state-dir " + testutil::quote(state) + " " +
                  testutil::quote(picture));
    r = testutil::run(play + script("c.play", "key y\ncode 19\n" + quit) + " --state-dir " + testutil::quote(state) +
                      " --screenshot " + testutil::quote(dir.file("c.png")));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(readBytes(picture), withEnd(plus({0xF0, 4})));
    EXPECT_TRUE(copiesIn(state).empty());

    // A copy older than its file (saved since by another editor) is not
    // offered: the script's key reaches the editor.
    testutil::run(play + script("a.play", "click 42 193\n") + " --state-dir " + testutil::quote(state) + " " +
                  testutil::quote(picture));
    ASSERT_EQ(copiesIn(state).size(), 1u);
    const auto later = fs::last_write_time(picture) + std::chrono::seconds(5);
    for (const auto& e : fs::directory_iterator(state)) fs::last_write_time(e.path(), later - std::chrono::seconds(10));
    fs::last_write_time(picture, later);
    r = testutil::run(play + script("d.play", "click 6 193\n" + quit + "key n\n") + " --state-dir " +
                      testutil::quote(state));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(copiesIn(state), std::vector<std::string>{});
}

TEST_F(SafetyTest, PlayWithoutStateDirTouchesNoCopies) {
    const std::string home = dir.file("home");
    fs::create_directory(home);
    testutil::writeText(dir.file("a.play"), "click 42 193\n");
    const auto r = testutil::run("HOME=" + testutil::quote(home) + " XDG_STATE_HOME= " + testutil::tandrel() +
                                 " --play " + testutil::quote(dir.file("a.play")));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::is_empty(home));
}

TEST(RecoveryTest, TwoEditorsKeepTheirOwnCopiesAndALiveOneIsNeverOffered) {
    testutil::TempDir dir;
    history::Keeper mine;
    ASSERT_TRUE(history::open(mine, dir.file("state")));
    ASSERT_TRUE(history::write(mine, "/x/PICTURE.1", {0xF0, 1}));
    // Another editor's copy, left when it ended.
    writeBytes(dir.file("state/recovery-1.pic"), history::encode("", {0xF0, 2}));
    auto left = history::leftCopies(dir.file("state"));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].codes, (Bytes{0xF0, 2}));
    EXPECT_EQ(left[0].file, "");
    history::close(mine, true);
    left = history::leftCopies(dir.file("state"));
    ASSERT_EQ(left.size(), 2u);
    for (const auto& copy : left)
        if (copy.file == "/x/PICTURE.1") {
            EXPECT_EQ(copy.codes, (Bytes{0xF0, 1}));
        }
}

// Editors that name their copies (web pages, all one process number) keep
// them apart, and a named copy left behind is offered like any other.
TEST(RecoveryTest, NamedEditorsKeepTheirOwnCopies) {
    testutil::TempDir dir;
    history::Keeper first, second;
    history::instanceName = "page-1";
    ASSERT_TRUE(history::open(first, dir.file("state")));
    history::instanceName = "page-2";
    ASSERT_TRUE(history::open(second, dir.file("state")));
    history::instanceName.clear();
    ASSERT_TRUE(history::write(first, "", {0xF0, 1}));
    ASSERT_TRUE(history::write(second, "", {0xF0, 2}));
    EXPECT_NE(first.copyPath, second.copyPath);
    history::close(first, true);
    history::close(second, true);
    auto left = history::leftCopies(dir.file("state"));
    ASSERT_EQ(left.size(), 2u);
    std::vector<Bytes> codes{left[0].codes, left[1].codes};
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<Bytes>{{0xF0, 1}, {0xF0, 2}}));
}

TEST(RecoveryTest, CopiesReadBackAndDamagedOnesAreRefused) {
    std::string file;
    Bytes codes;
    const Bytes copy = history::encode("/a b/PICTURE.1", {0xF0, 0xFF, 0});
    ASSERT_TRUE(history::decode(copy, file, codes));
    EXPECT_EQ(file, "/a b/PICTURE.1");
    EXPECT_EQ(codes, (Bytes{0xF0, 0xFF, 0}));
    const std::string whole(copy.begin(), copy.end());
    const std::pair<std::string, std::string> bad[] = {
        {"", "is not a recovery copy"},
        {"TANDREL RECOVERY 1 0\n\xF0\x02", "is of an older kind that carries no checksum"},
        {"TANDREL RECOVERY 2 0\n", "has a damaged header"},
        {"TANDREL RECOVERY 2 x 1 00000000\n", "has a damaged header"},
        {"TANDREL RECOVERY 2 99999999 0 00000000\n", "has a damaged header"},
        {whole.substr(0, whole.size() - 1), "is cut short"},
        {whole.substr(0, whole.size() - 4), "is cut short"},
        {whole + "\xF0", "is longer than it says"},
        {whole.substr(0, whole.size() - 1) + "\x01", "is damaged (its checksum does not match)"},
    };
    for (const auto& [bytes, why] : bad) {
        std::string reason;
        EXPECT_FALSE(history::decode(Bytes(bytes.begin(), bytes.end()), file, codes, &reason)) << bytes;
        EXPECT_EQ(reason, why) << bytes;
    }
}

// A change is appended to the copy as an edit, not written whole; a copy
// cut short in its last edit, or with that edit damaged, reads as the copy
// before it; an edit that does not fit its codes is damage; a new file name
// writes the copy whole again, and so do edits grown as large as the codes.
TEST(RecoveryTest, ChangesAreAppendedAsEditsAndAnEditCutShortLeavesTheCopyBefore) {
    testutil::TempDir dir;
    history::Keeper keeper;
    ASSERT_TRUE(history::open(keeper, dir.file("state")));
    const std::string path = keeper.copyPath;
    std::string file, why;
    Bytes codes;
    const Bytes a = {0xF0, 1, 0xF6, 10, 10, 20, 20, 0xF8, 5, 5};
    ASSERT_TRUE(history::write(keeper, "/x/PICTURE.1", a));
    const Bytes first = readBytes(path);
    EXPECT_EQ(first, history::encode("/x/PICTURE.1", a));

    Bytes b = a;
    b.insert(b.begin() + 7, {30, 40});  // the line goes on
    ASSERT_TRUE(history::write(keeper, "/x/PICTURE.1", b));
    const Bytes second = readBytes(path);
    Bytes expected = first;
    const Bytes edit = history::encodeEdit(7, 0, {30, 40});
    expected.insert(expected.end(), edit.begin(), edit.end());
    EXPECT_EQ(second, expected);

    Bytes c = b;
    c.erase(c.begin(), c.begin() + 2);  // the colour goes
    ASSERT_TRUE(history::write(keeper, "/x/PICTURE.1", c));
    const Bytes third = readBytes(path);
    ASSERT_TRUE(history::decode(third, file, codes, &why)) << why;
    EXPECT_EQ(file, "/x/PICTURE.1");
    EXPECT_EQ(codes, c);

    // Every cut inside the last edit, and a byte of it changed.
    for (std::size_t size = second.size(); size < third.size(); ++size) {
        ASSERT_TRUE(history::decode(Bytes(third.begin(), third.begin() + std::ptrdiff_t(size)), file, codes, &why))
            << size << ": " << why;
        EXPECT_EQ(codes, b) << size;
    }
    for (std::size_t at = second.size(); at < third.size(); ++at) {
        Bytes damaged = third;
        damaged[at] ^= 0x10;
        if (at == second.size()) {
            // Its mark: what follows the copy is no edit.
            EXPECT_FALSE(history::decode(damaged, file, codes, &why));
            EXPECT_EQ(why, "is longer than it says");
            continue;
        }
        ASSERT_TRUE(history::decode(damaged, file, codes, &why)) << at << ": " << why;
        EXPECT_EQ(codes, b) << at;
    }
    Bytes unfit = first;
    const Bytes far = history::encodeEdit(a.size() + 1, 0, {1});
    unfit.insert(unfit.end(), far.begin(), far.end());
    EXPECT_FALSE(history::decode(unfit, file, codes, &why));
    EXPECT_EQ(why, "is damaged (an edit does not fit its codes)");

    ASSERT_TRUE(history::write(keeper, "/y/PICTURE.2", c));
    EXPECT_EQ(readBytes(path), history::encode("/y/PICTURE.2", c));

    // Many changes of a larger picture: each reads back, and the copy stays
    // within the codes, the edits as large again and one edit more.
    Bytes picture(6000);
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = i % 50 == 0 ? 0xF7 : std::uint8_t(i % 0x70);
    unsigned seed = 7;
    auto below = [&seed](std::size_t n) { return (seed = seed * 1103515245u + 12345u) / 65536 % n; };
    for (int round = 0; round < 300; ++round) {
        const std::size_t at = below(picture.size());
        if (round % 3 == 0)
            picture.erase(picture.begin() + std::ptrdiff_t(at), picture.begin() + std::ptrdiff_t(std::min(picture.size(), at + below(40))));
        else
            picture.insert(picture.begin() + std::ptrdiff_t(at), below(60), std::uint8_t(below(0xF0)));
        ASSERT_TRUE(history::write(keeper, "/y/PICTURE.2", picture));
        const Bytes bytes = readBytes(path);
        ASSERT_TRUE(history::decode(bytes, file, codes, &why)) << round << ": " << why;
        ASSERT_EQ(codes, picture) << round;
        EXPECT_LE(bytes.size(), history::encode(file, picture).size() + std::max<std::size_t>(picture.size(), 4096) + 200);
    }
    history::close(keeper, false);
}

// Left copies: whole ones offered, damaged ones marked and set aside, the
// temporary copy of an editor killed while writing it removed, that of a
// running editor kept.
TEST(RecoveryTest, DamagedCopiesAreMarkedAndSetAsideAndStaleTemporariesGo) {
    testutil::TempDir dir;
    const std::string state = dir.file("state");
    history::Keeper live;
    history::instanceName = "live";
    ASSERT_TRUE(history::open(live, state));
    history::instanceName.clear();
    testutil::writeText(state + "/.recovery-live.tmp", "being written");
    testutil::writeText(state + "/.recovery-77.tmp", "left by a killed editor");
    const Bytes whole = history::encode("/x/PICTURE.1", {0xF0, 1, 0xF8, 3, 4});
    writeBytes(state + "/recovery-1.pic", whole);
    writeBytes(state + "/recovery-2.pic", Bytes(whole.begin(), whole.end() - 2));

    auto left = history::leftCopies(state);
    EXPECT_TRUE(fs::exists(state + "/.recovery-live.tmp"));
    EXPECT_FALSE(fs::exists(state + "/.recovery-77.tmp"));
    ASSERT_EQ(left.size(), 2u);
    std::sort(left.begin(), left.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    EXPECT_EQ(left[0].damage, "");
    EXPECT_EQ(left[0].codes, (Bytes{0xF0, 1, 0xF8, 3, 4}));
    EXPECT_EQ(left[1].damage, "is cut short");
    EXPECT_TRUE(left[1].codes.empty());
    EXPECT_EQ(history::setAside(left[1]), state + "/damaged-recovery-2.pic");
    EXPECT_EQ(readBytes(state + "/damaged-recovery-2.pic"), Bytes(whole.begin(), whole.end() - 2));
    left = history::leftCopies(state);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].path, state + "/recovery-1.pic");
    history::close(live, false);
}

// The editor's own sessions with a state directory, every wait for a key
// kept.
std::vector<Frame> sessionFrames(const std::string& script, const std::string& state,
                                 const std::vector<std::string>& args = {}) {
    auto parsed = testutil::parseScript(script);
    EXPECT_EQ(parsed.error, "") << script;
    testutil::Recorder recorder(std::move(parsed.commands));
    editor::runEditor(recorder, args, state);
    auto frames = recorder.frames;
    testutil::resetAll();
    return frames;
}

int framesShowing(const std::vector<Frame>& frames, const std::string& text) {
    return int(std::count_if(frames.begin(), frames.end(), [&](const Frame& f) { return testutil::shows(f, 8, 73, text); }));
}

// Copies that cannot be kept are said once, in a box, between events: the
// state directory cannot be made, or a copy cannot be written.
TEST_F(SafetyTest, RecoveryCopiesThatCannotBeKeptAreShownOnce) {
    const std::string change = "click 42 193\n";
    testutil::writeText(dir.file("a-file"), "");
    auto frames = sessionFrames("key Enter\n" + change + change, dir.file("a-file/state"));
    EXPECT_EQ(framesShowing(frames, "Recovery copies cannot be kept:"), 1);
    EXPECT_EQ(frames.size(), 1u);

    // The copy's temporary name taken by a folder: the first write fails.
    const std::string state = dir.file("state");
    fs::create_directories(state + "/.recovery-t.tmp");
    history::instanceName = "t";
    frames = sessionFrames(change + "key Enter\n" + change + change, state);
    history::instanceName.clear();
    EXPECT_EQ(framesShowing(frames, "Recovery copies cannot be kept:"), 1);
    EXPECT_EQ(frames.size(), 1u);
}

// A copy cut short (or otherwise damaged) is not offered: it is reported,
// set aside, and the script's keys reach the editor.
TEST_F(SafetyTest, ADamagedCopyIsReportedAndSetAsideNotOffered) {
    const std::string state = dir.file("state");
    fs::create_directories(state);
    const Bytes whole = history::encode("", {0xF0, 1, 0xF8, 3, 4, 5, 6});
    writeBytes(state + "/recovery-5.pic", Bytes(whole.begin(), whole.end() - 2));
    const auto frames = sessionFrames("key Enter\n" + quit, state);
    ASSERT_GE(frames.size(), 1u);
    EXPECT_TRUE(testutil::shows(frames[0], 8, 73, "A recovery copy is damaged and is not"));
    EXPECT_EQ(framesShowing(frames, "Unsaved work was kept when"), 0);
    EXPECT_FALSE(fs::exists(state + "/recovery-5.pic"));
    EXPECT_EQ(readBytes(state + "/damaged-recovery-5.pic"), Bytes(whole.begin(), whole.end() - 2));
}

// A relative --state-dir names a folder of the start directory, though the
// editor goes into the picture's folder; a killed editor's temporary copy
// there is cleaned.
TEST_F(SafetyTest, ARelativeStateDirIsTakenFromTheStartDirectory) {
    fs::create_directory(dir.file("pictures"));
    writeBytes(dir.file("pictures/PICTURE.1"), withEnd(startCodes));
    fs::create_directory(dir.file("rel"));
    testutil::writeText(dir.file("rel/.recovery-99999.tmp"), "half a copy");
    testutil::writeText(dir.file("a.play"), "click 42 193\n");
    const auto r = testutil::run("cd " + testutil::quote(dir.path()) + " && " + testutil::tandrel() +
                                 " --play a.play --state-dir rel pictures/PICTURE.1");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(fs::exists(dir.file("pictures/rel")));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.file("rel"))) names.push_back(e.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("recovery-", 0), 0u) << names[0];
}

// ---- the history itself ----

TEST(HistoryTest, TheEditOfTwoCodeListsAndBack) {
    struct Case {
        Bytes before, after;
        std::int64_t at;
        Bytes removed, inserted;
    };
    const Case cases[] = {
        {{}, {1, 2}, 0, {}, {1, 2}},
        {{1, 2, 3}, {1, 9, 2, 3}, 1, {}, {9}},
        {{1, 2, 3}, {1, 3}, 1, {2}, {}},
        {{1, 2, 3}, {4, 5}, 0, {1, 2, 3}, {4, 5}},
        {{1, 2, 3}, {1, 2, 3}, 3, {}, {}},
        {{1, 1}, {1, 1, 1}, 2, {}, {1}},
    };
    for (const Case& c : cases) {
        const history::Edit e = history::difference(c.before, c.after);
        EXPECT_EQ(e.at, c.at);
        EXPECT_EQ(e.removed, c.removed);
        EXPECT_EQ(e.inserted, c.inserted);
        testutil::resetAll();
        ASSERT_TRUE(picture::storePicture(c.before));
        ASSERT_TRUE(history::apply(e, true, 1));
        EXPECT_EQ(testutil::listCodes(), c.after);
        EXPECT_EQ(picture::state.bufPos, std::min<std::int64_t>(1, std::int64_t(c.after.size())));
        ASSERT_TRUE(history::apply(e, false, 0));
        EXPECT_EQ(testutil::listCodes(), c.before);
    }
    // An edit that does not fit the list changes nothing.
    ASSERT_TRUE(picture::storePicture({1, 2, 3}));
    EXPECT_FALSE(history::apply({1, {7}, {}}, true, 0));
    EXPECT_FALSE(history::apply({3, {3}, {}}, true, 0));
    EXPECT_EQ(testutil::listCodes(), (Bytes{1, 2, 3}));
    testutil::resetAll();
}

TEST(HistoryTest, TenThousandStepsOnALargePictureStaySmallAndTheOldestGoPastTheBudget) {
    struct NoMarks {};
    history::UndoHistory<NoMarks> h;
    for (int i = 0; i < 10000; ++i) h.record({20000 + i, {}, {0xF0, 4}}, 0, 0, {}, {});
    EXPECT_EQ(h.undoSteps(), 10000u);
    EXPECT_LT(h.bytes(), std::size_t(64) << 20);
    EXPECT_LT(h.bytes(), std::size_t(2) << 20);  // bytes for the edits, no copies of the picture

    history::UndoHistory<NoMarks> small(1000);
    for (int i = 0; i < 100; ++i) small.record({0, {}, Bytes(100, 1)}, 0, 0, {}, {});
    EXPECT_LE(small.bytes(), 1000u);
    EXPECT_GT(small.undoSteps(), 0u);
    EXPECT_LT(small.undoSteps(), 100u);
    small.markSaved();
    EXPECT_FALSE(small.unsaved());
}

}  // namespace

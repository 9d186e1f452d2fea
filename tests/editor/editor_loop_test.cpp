// The event loop: start-up, key and button dispatch, pointer movement, and
// the orderly shutdown when the script runs out.
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "platform/headless/headless.h"
#include "platform/pngio.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

struct Session {
    int status = -1;
    std::vector<std::string> trace;
};

class EditorLoopTest : public testutil::EditorFixture {
protected:

    Session play(const std::string& script, const std::vector<std::string>& args = {}) {
        auto parsed = headless::parseScript(script);
        EXPECT_EQ(parsed.error, "");
        headless::Backend backend(std::move(parsed.commands));
        platform::setBackend(&backend);
        Session s;
        editor::dispatchTrace = [this, &s](const std::string& what) {
            s.trace.push_back(what);
            if (onTrace) onTrace(what);
        };
        s.status = editor::editorMain(args);
        platform::setBackend(nullptr);
        return s;
    }

    std::function<void(const std::string&)> onTrace;
};

TEST_F(EditorLoopTest, KeysReachTheirCommands) {
    const Session s = play("key L\nkey S\nkey Del\nkey Up\nkey Esc\nkey Esc\n");
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.trace, (std::vector<std::string>{"key 76", "key 83", "ext 83", "ext 72", "key 27",
                                                 "menu 0xFF", "quit"}));
}

TEST_F(EditorLoopTest, TabSwitchesTheShownRaster) {
    std::vector<int> shown;
    onTrace = [&](const std::string& what) {
        if (what == "key 27") shown = {platform::state.frame[8 * 320], platform::state.frame[9 * 320],
                                      platform::state.frame[176 * 320 + 319]};
    };
    const Session s = play("key Tab\nkey Esc\n");
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(editor::state.view.priorityScreen);
    // The picture area shows the cleared priority raster; the separator stays.
    EXPECT_EQ(shown, (std::vector<int>{1, 4, 4}));
}

TEST_F(EditorLoopTest, ClicksAreDispatchedByTheRectangleUnderThePointer) {
    const Session s = play(
        "click 33 188\n"        // the Line button's edge pixel
        "click 34 188\n"        // the outline between Line and Pen: no rectangle
        "click 100 100\n"       // the picture area
        "click 11 193\n"        // the palette
        "click 150 195 right\n" // the Off button
        "click 40 183 right\n"  // the Pen button takes no right click
        "click 200 100 both\n"  // both buttons: nothing, but waited out
        "click 250 183\n"       // the position field, which waits for ENTER
        "key Enter\n"
        "click 290 183\n"       // End
        "click 5 3\n"          // the status line opens the menu
        "key Esc\n");           // which ESC closes
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.trace, (std::vector<std::string>{"left lineButton", "left picRect", "left paletteRect",
                                                 "right offButton", "left posRect", "left endButton",
                                                 "left statusRect", "menu 0xFF", "quit"}));
}

TEST_F(EditorLoopTest, PointerMovesOverThePictureUpdateTheStatusLine) {
    std::vector<std::pair<int, int>> seen;
    onTrace = [&](const std::string& what) {
        if (what == "key 9") seen.emplace_back(editor::state.view.mouseX, editor::state.view.mouseY);
    };
    play("move 100 50\nkey Tab\nmove 120 3\nkey Tab\nmove 120 190\nkey Tab\nmove 319 176\nkey Tab\n");
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{100, 50}, {100, 50}, {100, 50}, {319, 176}}));
}

TEST_F(EditorLoopTest, ShutdownRestoresTheStartDirectoryAndFreesThePicture) {
    testutil::TempDir elsewhere;
    onTrace = [&](const std::string& what) {
        if (what == "key 76") {
            // A dialog changes the directory and the picture holds codes.
            platform::changeDirectory(elsewhere.path());
            editor::addCode(0xF1);
        }
    };
    const Session s = play("key L\n");
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(fs::current_path(), start);
    EXPECT_EQ(picture::state.picStart, nullptr);
    EXPECT_EQ(picture::state.bufLen, 0);
    EXPECT_EQ(platform::state.mode, platform::DisplayMode::text);
}

TEST_F(EditorLoopTest, StartUpScreenAndPointer) {
    bool checked = false;
    onTrace = [&](const std::string& what) {
        if (what != "key 27") return;
        checked = true;
        EXPECT_EQ(platform::state.mode, platform::DisplayMode::graphics);
        EXPECT_TRUE(platform::mouseVisible());  // one reset, one show
        EXPECT_EQ(platform::state.frame[8 * 320 + 100], 1);    // the separator
        EXPECT_EQ(platform::state.frame[9 * 320], 15);         // the picture area, white
        EXPECT_EQ(platform::state.frame[176 * 320 + 319], 15);
        EXPECT_EQ(editor::state.marks.tool, "");
        EXPECT_EQ(editor::state.view.tracing.has_value(), false);
        // The band lines of the view (F9): where the game's priority bands
        // change, picture rows 48, 60, ... 156, below the 9 rows above the picture.
        EXPECT_EQ(platform::state.guideRows, (std::vector<int>{57, 69, 81, 93, 105, 117, 129, 141, 153, 165}));
    };
    play("key Esc\n");
    EXPECT_TRUE(checked);
}

TEST_F(EditorLoopTest, ABackgroundThatCannotBeReadEndsWithStatusOne) {
    const Session s = play("key Tab\n", {"/nonexistent/back.pcx"});
    EXPECT_EQ(s.status, 1);
    EXPECT_TRUE(s.trace.empty());
    EXPECT_EQ(platform::state.mode, platform::DisplayMode::text);
    auto row = [](int r) {
        return std::string(platform::state.textChars.begin() + r * 80, platform::state.textChars.begin() + r * 80 + 80);
    };
    // A file that cannot be opened is named with the system's reason.
    EXPECT_EQ(row(0).substr(0, 57), "tandrel: /nonexistent/back.pcx: No such file or directory");
    EXPECT_FALSE(editor::state.view.tracing.has_value());
}

TEST_F(EditorLoopTest, ABackgroundImageIsLoadedButHidden) {
    testutil::TempDir dir;
    testutil::writeText(dir.file("back.pcx"), testutil::pcxImage(4, 3, 7));
    bool checked = false;
    onTrace = [&](const std::string&) {
        checked = true;
        EXPECT_TRUE(editor::state.view.tracing.has_value());
        EXPECT_FALSE(editor::state.view.backEnabled);
    };
    const Session s = play("key Tab\n", {dir.file("back.pcx")});
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(editor::state.view.tracing.has_value());  // released at shutdown
}

// The program itself: a script played through --play.
TEST(PlayCommandTest, PlaysAScriptAndShutsDown) {
    testutil::TempDir dir;
    testutil::writeText(dir.file("s.txt"),
                        "# start\nkey Tab\nmove 100 100\nclick 10 183\nscreenshot mid.png\nkey Tab\n");
    auto r = testutil::run("cd " + testutil::quote(dir.path()) + " && " + testutil::tandrel() +
                           " --play s.txt --screenshot end.png");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
    for (const char* name : {"mid.png", "end.png"}) {
        auto image = platform::readRgb(dir.file(name));
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->width, 320);
        EXPECT_EQ(image->height, 200);
        auto pixel = [&](int x, int y) {
            const std::uint8_t* p = &image->rgb[std::size_t(y * 320 + x) * 3];
            return std::vector<int>{p[0], p[1], p[2]};
        };
        // Priority raster (red, value 4) in the middle, visual (white) at the end.
        EXPECT_EQ(pixel(0, 9), std::string(name) == "mid.png" ? (std::vector<int>{170, 0, 0})
                                                              : (std::vector<int>{255, 255, 255}));
        EXPECT_EQ(pixel(0, 8), (std::vector<int>{0, 0, 170}));
    }
}

TEST(PlayCommandTest, MalformedScriptsAndMissingFilesFail) {
    testutil::TempDir dir;
    testutil::writeText(dir.file("bad.txt"), "key Tab\nmove 400 1\n");
    auto r = testutil::run(testutil::tandrel() + " --play " + testutil::quote(dir.file("bad.txt")));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("line 2"), std::string::npos) << r.output;

    r = testutil::run(testutil::tandrel() + " --play " + testutil::quote(dir.file("none.txt")));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("none.txt"), std::string::npos) << r.output;

    r = testutil::run(testutil::tandrel() + " --play " + testutil::quote(dir.file("bad.txt")) + " --frobnicate");
    EXPECT_NE(r.status, 0);

    testutil::writeText(dir.file("ok.txt"), "key Tab\n");
    r = testutil::run(testutil::tandrel() + " --play " + testutil::quote(dir.file("ok.txt")) +
                      " /nonexistent.pcx");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "tandrel: /nonexistent.pcx: No such file or directory\n");
}

}  // namespace

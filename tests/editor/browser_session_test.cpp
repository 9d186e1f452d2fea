// The picture browser (View, Pictures; Ctrl+O): sessions that open pictures
// through it with the keys and the mouse, across unsaved changes, and its
// screen: damaged pictures, the priority thumbnails, a new picture of a game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/browser.h"
#include "editor/editor.h"
#include "game_helpers.h"
#include "pictures.h"
#include "platform/headless/headless.h"
#include "platform/pngio.h"
#include "screen/colours.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testutil::writeBytes;
using testutil::readBytes;
using testutil::withEnd;
using Frame = decltype(platform::state.frame);

// Picture n: both rasters filled, the visual in colour n % 15, the priority
// in 5 + n % 10; so each picture is told apart by its codes and its tiles.
Bytes pictureCodes(int n) { return {0xF0, std::uint8_t(n % 15), 0xF2, std::uint8_t(5 + n % 10), 0xF8, 0, 0}; }
// A click on the palette's red: the picture changes (0xF0 4 is added).
const std::string kRed = "click 42 193\n";
Bytes red(Bytes codes) {
    codes.insert(codes.end(), {0xF0, 4});
    return codes;
}

// The centre of tile `slot` of the browser's screen (four across).
std::string at(int slot) {
    return std::to_string(slot % 4 * 80 + 40) + " " + std::to_string(8 + slot / 4 * 44 + 18);
}

// The scripted back end, keeping the screen each time the editor settles.
class Shots : public headless::Backend {
public:
    using headless::Backend::Backend;
    void idle(platform::MayWait) override {
        frames.push_back(platform::state.frame);
        headless::Backend::idle({});
    }
    std::vector<Frame> frames;
};

class BrowserTest : public testutil::InTempDirTest {
protected:
    // Runs the editor on `args`; the picture and its file at the last
    // command (the scripts end with a key L), the beeps and the screens.
    int play(const std::string& script, std::vector<std::string> args, const std::string& shot = "") {
        auto parsed = testutil::parseScript(script);
        EXPECT_EQ(parsed.error, "") << script;
        Shots backend(std::move(parsed.commands), shot);
        platform::setBackend(&backend);
        editor::dispatchTrace = [&](const std::string&) {
            finalCodes = testutil::listCodes();
            finalFile = editor::state.marks.currentFile;
        };
        const int status = editor::editorMain(args);
        beeps = backend.beeps();
        frames = std::move(backend.frames);
        platform::setBackend(nullptr);
        editor::dispatchTrace = nullptr;
        testutil::resetAll();
        return status;
    }
    // PICTURE.0 to PICTURE.23 in pics.
    void writeFolder() {
        fs::remove_all("pics");
        fs::create_directory("pics");
        for (int n = 0; n < 24; ++n) writeBytes("pics/PICTURE." + std::to_string(n), withEnd(pictureCodes(n)));
    }
    // The screens settled on while the browser was open: those whose title
    // row names the place ("pics: 24 pictures", "AGI v2 game in KQ1: ...").
    std::vector<Frame> browserFrames() const {
        std::vector<Frame> found;
        for (const Frame& f : frames) {
            const std::string title = textOf(f, 0, 0, 5, screen::colour::black, screen::colour::white);
            if (title == "pics:" || title == "AGI v") found.push_back(f);
        }
        return found;
    }
    // The text of a frame at (x, y).
    static std::string textOf(const Frame& frame, int x, int y, int count, int fore, int back) {
        const Frame kept = platform::state.frame;
        platform::state.frame = frame;
        const std::string text = testutil::textAt(x, y, count, fore, back);
        platform::state.frame = kept;
        return text;
    }

    Bytes finalCodes;
    std::string finalFile;
    int beeps = 0;
    std::vector<Frame> frames;
};

const std::string kOpen = "code 15\n";

TEST_F(BrowserTest, KeysAndMouseOpenThePictureChosen) {
    struct Case {
        const char* name;
        std::string script;
        int opened;  // the picture open at the end
    };
    const Case cases[] = {
        {"Right", kOpen + "key Right\nkey Enter\n", 3},
        {"Down: the tile below", kOpen + "key Down\nkey Enter\n", 6},
        {"Left stops at the first", kOpen + "key Left\nkey Left\nkey Left\nkey Enter\n", 0},
        {"PgDn: a screenful", kOpen + "key PgDn\nkey Enter\n", 18},
        {"PgDn, PgUp", kOpen + "key PgDn\nkey PgUp\nkey Enter\n", 2},
        {"End", kOpen + "key End\nkey Enter\n", 23},
        {"Home", kOpen + "key End\nkey Home\nkey Enter\n", 0},
        {"a typed number", kOpen + "type 17\nkey Enter\n", 17},
        {"Backspace corrects it", kOpen + "type 19\nkey Backspace\ntype 4\nkey Enter\n", 14},
        {"the menu entry", "menu View Pictures\nkey Right\nkey Enter\n", 3},
        {"a click selects", kOpen + "click " + at(5) + "\nkey Enter\n", 5},
        {"a double click opens", kOpen + "double-click " + at(7) + "\n", 7},
        {"the wheel scrolls two rows, the selection comes along", kOpen + "wheel 2\nkey Enter\n", 8},
        {"the wheel, then a double click", kOpen + "wheel 2\ndouble-click " + at(1) + "\n", 9},
        {"the wheel up at the top moves nothing", kOpen + "wheel -3\nkey Enter\n", 2},
    };
    for (const Case& c : cases) {
        writeFolder();
        EXPECT_EQ(play(c.script + "key L\n", {"pics/PICTURE.2"}), 0) << c.name;
        EXPECT_EQ(finalCodes, pictureCodes(c.opened)) << c.name;
        EXPECT_EQ(finalFile, "PICTURE." + std::to_string(c.opened)) << c.name;
        EXPECT_EQ(beeps, 0) << c.name;
    }
}

TEST_F(BrowserTest, OpeningAsksAboutUnsavedChangesAsLoadDoes) {
    struct Case {
        const char* name;
        std::string answer;
        Bytes codes;
        const char* file;
        Bytes two;  // PICTURE.2 afterwards
    };
    const Case cases[] = {
        {"Y: saved, then opened", "key y\n", pictureCodes(3), "PICTURE.3", red(pictureCodes(2))},
        {"N: dropped, then opened", "key n\n", pictureCodes(3), "PICTURE.3", pictureCodes(2)},
        {"Esc: the picture stays", "key Esc\n", red(pictureCodes(2)), "PICTURE.2", pictureCodes(2)},
    };
    for (const Case& c : cases) {
        writeFolder();
        play(kRed + kOpen + "key Right\nkey Enter\n" + c.answer + "key L\n", {"pics/PICTURE.2"});
        EXPECT_EQ(finalCodes, c.codes) << c.name;
        EXPECT_EQ(finalFile, c.file) << c.name;
        EXPECT_EQ(readBytes("pics/PICTURE.2"), withEnd(c.two)) << c.name;
    }
    // The browser shows the current picture as edited, marked unsaved: its
    // label (selected and current) has a star and the size of the codes
    // now, 9 and the closing 0xFF.
    writeFolder();
    play(kRed + kOpen + "move 0 199\nkey Esc\nkey L\n", {"pics/PICTURE.2"});
    const auto shown = browserFrames();
    ASSERT_EQ(shown.size(), 1u);
    const Frame& browser = shown.back();
    EXPECT_EQ(textOf(browser, 164, 44, 9, screen::colour::black, screen::colour::lightGreen), "2*     10");
    EXPECT_EQ(textOf(browser, 0, 192, 34, screen::colour::lightGreen, screen::colour::black),
              "Being edited, with unsaved changes");
}

TEST_F(BrowserTest, EscLeavesEverythingAsItWas) {
    writeFolder();
    play("key L\n", {"pics/PICTURE.2"}, "before.png");
    writeFolder();
    play("key L\n" + kOpen + "key End\ntype 12\nkey Tab\nkey Esc\nkey L\n", {"pics/PICTURE.2"}, "after.png");
    EXPECT_EQ(finalCodes, pictureCodes(2));
    EXPECT_EQ(finalFile, "PICTURE.2");
    const auto before = platform::readRgb("before.png"), after = platform::readRgb("after.png");
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->rgb, after->rgb);
    for (int n = 0; n < 24; ++n) EXPECT_EQ(readBytes("pics/PICTURE." + std::to_string(n)), withEnd(pictureCodes(n)));
}

TEST_F(BrowserTest, ADamagedPictureShowsItsReasonAndDoesNotOpen) {
    writeFolder();
    writeBytes("pics/PICTURE.3", withEnd({0xF0, 1, 0xFB, 0}));
    play(kOpen + "key Right\nmove 0 199\nkey Enter\nmove 1 199\nkey Esc\nkey L\n", {"pics/PICTURE.2"});
    const auto browser = browserFrames();
    ASSERT_EQ(browser.size(), 2u);
    const Frame& shown = browser[0];
    EXPECT_EQ(textOf(shown, 0, 184, 23, screen::colour::white, screen::colour::black), "PICTURE.3 is damaged:  ");
    EXPECT_EQ(textOf(shown, 0, 192, 27, screen::colour::lightRed, screen::colour::black),
              "unknown code 0xFB at byte 2");
    EXPECT_EQ(textOf(shown, 252, 18, 7, screen::colour::lightRed, screen::colour::darkGrey), "damaged");
    EXPECT_EQ(beeps, 1);  // Enter on it: a beep, the browser stays as it was
    EXPECT_EQ(browser[1], shown);
    EXPECT_EQ(finalCodes, pictureCodes(2));
    EXPECT_EQ(finalFile, "PICTURE.2");
}

TEST_F(BrowserTest, TabShowsThePriorityThumbnails) {
    writeFolder();
    play(kOpen + "move 0 199\nkey Tab\nmove 1 199\nkey Tab\nmove 0 199\nkey Esc\nkey L\n", {"pics/PICTURE.2"});
    frames = browserFrames();
    ASSERT_EQ(frames.size(), 3u);
    const std::size_t n = frames.size();
    // The whole thumbnail of PICTURE.5 (tile 5): its visual colour, its
    // priority, then its visual again.
    for (int y = 53; y < 53 + 34; ++y)
        for (int x = 88; x < 88 + 64; ++x) {
            const std::size_t i = std::size_t(x + 320 * y);
            ASSERT_EQ(frames[n - 3][i], 5) << x << "," << y;
            ASSERT_EQ(frames[n - 2][i], 10) << x << "," << y;
            ASSERT_EQ(frames[n - 1][i], 5) << x << "," << y;
        }
    EXPECT_EQ(textOf(frames[n - 2], 256, 0, 8, screen::colour::black, screen::colour::white), "priority");
    EXPECT_EQ(textOf(frames[n - 1], 256, 0, 8, screen::colour::black, screen::colour::white), "  visual");
}

// A game of scenes the size of real rooms, one of them damaged, the one
// being edited changed: the browser's screen, pixel for pixel (run with
// GOLDEN_UPDATE=1 and look at tests/golden/browser.png to make it anew).
TEST_F(BrowserTest, TheScreenMatchesTheGolden) {
    fs::create_directory("KQ1");
    gametest::GameBuilder g;
    g.version = 2;
    g.plain(game::ResourceType::Logic, 0, 0, gametest::bytes("logic"));
    for (int n : {1, 2, 3, 5, 8, 13, 21, 34, 55})
        g.plain(game::ResourceType::Picture, n, 0, withEnd(benchpic::scenePicture(std::uint32_t(n), 800)));
    g.plain(game::ResourceType::Picture, 4, 0, withEnd({0xF0, 1, 0xFB, 7}));
    g.write("KQ1");
    play("menu File \"Load Picture\"\nkey Enter\nkey Down\nkey Enter\n" + kRed + kOpen + "key Right\nkey Right\n",
         {"KQ1"}, "browser.png");
    testutil::expectGolden("browser.png", "browser.png");
}

TEST_F(BrowserTest, ANewPictureOfTheGameIsSavedUnderTheNextNumber) {
    fs::create_directory("KQ1");
    gametest::GameBuilder g;
    g.version = 2;
    g.plain(game::ResourceType::Logic, 0, 0, gametest::bytes("logic"));
    for (int n : {0, 3, 12}) g.plain(game::ResourceType::Picture, n, 0, withEnd(pictureCodes(n)));
    g.write("KQ1");
    // The tile after the last picture, then Ctrl+S.
    play(kOpen + "key End\nmove 0 199\nkey Enter\n" + kRed + "code 19\nkey L\n", {"KQ1"});
    const auto browser = browserFrames();
    ASSERT_EQ(browser.size(), 1u);
    EXPECT_EQ(textOf(browser.back(), 0, 184, 14, screen::colour::white, screen::colour::black), "new picture 13");
    EXPECT_EQ(finalFile, "PICTURE.13");
    EXPECT_EQ(finalCodes, red({}));
    game::Game now;
    std::string error;
    ASSERT_TRUE(game::openGame(fs::absolute("KQ1").string(), now, &error)) << error;
    EXPECT_EQ(game::pictureNumbers(now), (std::vector<int>{0, 3, 12, 13}));
    EXPECT_EQ(game::readPicture(now, 13, &error), withEnd(red({})));
    for (int n : {0, 3, 12}) EXPECT_EQ(game::readPicture(now, n, &error), withEnd(pictureCodes(n)));
}

}  // namespace

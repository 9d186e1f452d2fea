// Moving from picture to picture: Ctrl+PgDn and Ctrl+PgUp (File, Next
// Picture and Previous Picture) open the next and the previous picture of
// the folder or the game in numeric order, asking first about unsaved
// changes; Ctrl+N and Ctrl+Q are New Picture and Quit with their questions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "editor/editor.h"
#include "game/pictures.h"
#include "game_helpers.h"
#include "picture/linklist.h"
#include "platform/headless/headless.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testutil::writeBytes;
using testutil::readBytes;
using testutil::withEnd;

// Three pictures told apart by their fill colour; PICTURE.10 comes after
// PICTURE.2 in numeric order (and before it in the order of the names).
Bytes pictureCodes(std::uint8_t colour) { return {0xF0, colour, 0xF8, 0, 0}; }
const Bytes kOne = pictureCodes(1), kTwo = pictureCodes(2), kTen = pictureCodes(10);
// A click on the palette's red: the picture changes (0xF0 4 is added).
const std::string kRed = "click 42 193\n";
Bytes red(const Bytes& codes) {
    Bytes b = codes;
    b.insert(b.end(), {0xF0, 4});
    return b;
}

class RoomsTest : public testutil::InTempDirTest {
protected:
    // Runs the editor on `args`; the picture at the last command (the
    // scripts end with a key L whose trace shows it), the titles, the beeps.
    int play(const std::string& script, std::vector<std::string> args) {
        auto parsed = testutil::parseScript(script);
        EXPECT_EQ(parsed.error, "") << script;
        headless::Backend backend(std::move(parsed.commands));
        platform::setBackend(&backend);
        traced.clear();
        editor::dispatchTrace = [&](const std::string& what) {
            traced.push_back(what);
            finalCodes = testutil::listCodes();
            finalFile = editor::state.marks.currentFile;
        };
        const int status = editor::editorMain(args);
        titles = backend.titles();
        beeps = backend.beeps();
        platform::setBackend(nullptr);
        editor::dispatchTrace = nullptr;
        testutil::resetAll();
        return status;
    }
    void writeFolder() {
        fs::create_directory("pics");
        writeBytes("pics/PICTURE.1", withEnd(kOne));
        writeBytes("pics/PICTURE.2", withEnd(kTwo));
        writeBytes("pics/PICTURE.10", withEnd(kTen));
    }

    std::vector<std::string> traced;
    Bytes finalCodes;
    std::string finalFile;
    std::vector<std::string> titles;
    int beeps = 0;
};

const std::string kNext = "ext 118\n", kPrevious = "ext 132\n";

TEST_F(RoomsTest, NextAndPreviousWalkTheFolderInNumericOrderAskingAboutChanges) {
    struct Case {
        const char* name;
        std::string script;
        Bytes codes;     // the picture at the end
        const char* file;
        Bytes two;       // PICTURE.2 afterwards
        int beeps;
    };
    const Case cases[] = {
        {"next", kNext, kTen, "PICTURE.10", kTwo, 0},
        {"next at the last: a beep, the picture stays", kNext + kNext, kTen, "PICTURE.10", kTwo, 1},
        {"previous twice from the last", kNext + kPrevious + kPrevious, kOne, "PICTURE.1", kTwo, 0},
        {"previous at the first", kPrevious + kPrevious, kOne, "PICTURE.1", kTwo, 1},
        {"the keys of the script and the menu", "key Ctrl+PgUp\nmenu File \"Next Picture\"\nmenu File \"Next Picture\"\n",
         kTen, "PICTURE.10", kTwo, 0},
        {"Previous Picture in the menu", "menu File \"Previous Picture\"\n", kOne, "PICTURE.1", kTwo, 0},
        {"changes, Y: saved, then the next", kRed + kNext + "key y\n", kTen, "PICTURE.10", red(kTwo), 0},
        {"changes, N: dropped, then the next", kRed + kNext + "key n\n", kTen, "PICTURE.10", kTwo, 0},
        {"changes, Esc: the picture stays", kRed + kPrevious + "key Esc\n", red(kTwo), "PICTURE.2", kTwo, 0},
        {"changes at the last: a beep, no question", kNext + kRed + kNext + "key n\n", red(kTen), "PICTURE.10", kTwo,
         1},
        {"undo after moving gives the picture left back", kRed + kNext + "key n\ncode 26\n", red(kTwo), "PICTURE.2",
         kTwo, 0},
        {"a new picture has no home: a beep", "code 14\n" + kNext, {}, "", kTwo, 1},
    };
    for (const Case& c : cases) {
        fs::remove_all("pics");
        writeFolder();
        EXPECT_EQ(play(c.script + "key L\n", {"pics/PICTURE.2"}), 0) << c.name;
        EXPECT_EQ(finalCodes, c.codes) << c.name;
        EXPECT_EQ(finalFile, c.file) << c.name;
        EXPECT_EQ(readBytes("pics/PICTURE.2"), withEnd(c.two)) << c.name;
        EXPECT_EQ(readBytes("pics/PICTURE.10"), withEnd(kTen)) << c.name;
        EXPECT_EQ(beeps, c.beeps) << c.name;
    }
    // The title follows as after a Load, and the dialogs are in the folder
    // moved to: Load lists it.
    fs::remove_all("pics");
    writeFolder();
    play(kRed + kNext + "key y\n" + "menu File \"Load Picture\"\nkey Enter\nkey Down\nkey Enter\nkey L\n", {"pics/PICTURE.2"});
    const std::string t = "Tandrel \xE2\x80\x94 ";
    EXPECT_EQ(titles, (std::vector<std::string>{t + "PICTURE.2", t + "PICTURE.2 *", t + "PICTURE.2", t + "PICTURE.10",
                                                t + "PICTURE.2"}));
    EXPECT_EQ(finalCodes, red(kTwo));
}

TEST_F(RoomsTest, NextAndPreviousWalkAGame) {
    fs::create_directory("KQ1");
    gametest::GameBuilder g;
    g.version = 2;
    g.plain(game::ResourceType::Logic, 0, 0, gametest::bytes("logic"));
    g.plain(game::ResourceType::Picture, 0, 0, withEnd(kOne));
    g.plain(game::ResourceType::Picture, 3, 0, withEnd(kTwo));
    g.plain(game::ResourceType::Picture, 12, 0, withEnd(kTen));
    g.write("KQ1");
    // Load picture 0 of the game, move to 3, change it, move on saving it.
    play("menu File \"Load Picture\"\nkey Enter\nkey Enter\n" + kNext + kRed + kNext + "key y\n" + kNext + "key L\n",
         {"KQ1"});
    EXPECT_EQ(finalCodes, kTen);
    EXPECT_EQ(finalFile, "PICTURE.12");
    EXPECT_EQ(beeps, 1);
    game::Game now;
    std::string error;
    ASSERT_TRUE(game::openGame(fs::absolute("KQ1").string(), now, &error)) << error;
    EXPECT_EQ(game::readPicture(now, 3, &error), withEnd(red(kTwo)));
    EXPECT_EQ(game::readPicture(now, 0, &error), withEnd(kOne));
}

TEST_F(RoomsTest, CtrlNAndCtrlQAskAsTheirMenuEntriesDo) {
    struct Case {
        const char* name;
        std::string script;
        bool ends;
        Bytes file;  // PICTURE.2 afterwards
    };
    const Case cases[] = {
        {"Ctrl+N, Esc", kRed + "code 14\nkey Esc\n", false, kTwo},
        {"Ctrl+N, Y", kRed + "code 14\nkey y\n", false, red(kTwo)},
        {"Ctrl+Q, Esc", kRed + "code 17\nkey Esc\n", false, kTwo},
        {"Ctrl+Q, N", kRed + "code 17\nkey n\n", true, kTwo},
        {"Ctrl+Q, Y", kRed + "code 17\nkey y\n", true, red(kTwo)},
    };
    for (const Case& c : cases) {
        fs::remove_all("pics");
        writeFolder();
        EXPECT_EQ(play(c.script + "key L\n", {"pics/PICTURE.2"}), 0) << c.name;
        EXPECT_EQ(std::find(traced.begin(), traced.end(), "key 76") == traced.end(), c.ends) << c.name;
        EXPECT_EQ(readBytes("pics/PICTURE.2"), withEnd(c.file)) << c.name;
    }
    // Ctrl+N on a picture without changes: the new picture at once.
    writeFolder();
    play("code 14\nkey L\n", {"pics/PICTURE.2"});
    EXPECT_EQ(finalCodes, Bytes{});
    EXPECT_EQ(finalFile, "");
}

}  // namespace

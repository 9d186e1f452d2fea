// Walking the disk in the file dialogs: the lists take the mouse (a click
// chooses, a double click opens, the wheel scrolls), list the folders after
// the pictures to walk into, and the path field takes the Linux forms of a
// path (~, absolute, relative). Whole editor sessions through the event
// loop, as a user or a --play script drives them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "editor/editor.h"
#include "game_helpers.h"
#include "platform/headless/headless.h"
#include "platform/pngio.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testutil::writeBytes;
using testutil::readBytes;

// A picture told apart by its fill colour, as a file holds it.
Bytes pictureFile(std::uint8_t colour) { return {0xF0, colour, 0xF8, 0, 0, 0xFF}; }
Bytes codesOf(Bytes file) {
    file.pop_back();
    return file;
}

// The screen point of slot `slot` of a list of `count` entries: the Load
// list (names from x 40) or the Save and Load Background lists (from x 56).
struct Point {
    int x, y;
};
Point loadSlot(int count, int slot) {
    const int height = count <= 10 ? 8 * count + 56 : 136;
    return {60, (168 - height) / 2 + 9 + 48 + 8 * slot + 3};
}
Point saveSlot(int count, int slot) {
    const int height = count <= 10 ? 8 * count + 72 : 152;
    return {76, (168 - height) / 2 + 9 + 48 + 8 * slot + 3};
}
std::string doubleClick(Point p) { return "double-click " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n"; }
std::string click(Point p) { return "click " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n"; }

class DialogWalkTest : public testutil::InTempDirTest {
protected:
    // Runs the editor (started here, with no picture) on `script`; the
    // codes of the picture and its file name when the script ran out.
    void session(const std::string& script, const std::vector<std::string>& args = {}) {
        auto parsed = testutil::parseScript(script);
        ASSERT_EQ(parsed.error, "") << script;
        headless::Backend backend(std::move(parsed.commands));
        platform::setBackend(&backend);
        editor::dispatchTrace = [&](const std::string& what) {
            if (what != "key 76") return;  // L: look at the editor
            codes = testutil::listCodes();
            file = editor::state.marks.currentFile;
            cwd = fs::current_path().string();
            tracing = editor::state.view.tracing ? int(editor::state.view.tracing->pixels[0]) : -1;
            status = editor::gameStatus();
        };
        EXPECT_EQ(editor::editorMain(args), 0);
        beeps = backend.beeps();
        platform::setBackend(nullptr);
        editor::dispatchTrace = nullptr;
        testutil::resetAll();
        fs::current_path(dir.path());
    }
    // The screenshot `name` of a session as RGB bytes.
    std::vector<std::uint8_t> shot(const std::string& name) {
        auto png = platform::readRgb(dir.file(name));
        EXPECT_TRUE(png) << name;
        return png ? png->rgb : std::vector<std::uint8_t>{};
    }
    // The screenshot `name` as palette indices of the standard palette (255
    // for another colour).
    decltype(platform::state.frame) shotFrame(const std::string& name) {
        decltype(platform::state.frame) frame{};
        frame.fill(255);
        const auto rgb = shot(name);
        if (rgb.size() != 3 * frame.size()) return frame;
        const auto& palette = platform::defaultPalette();
        for (std::size_t i = 0; i < frame.size(); ++i)
            for (int c = 0; c < 16; ++c)
                if (platform::to8(palette[c].r) == rgb[3 * i] && platform::to8(palette[c].g) == rgb[3 * i + 1] &&
                    platform::to8(palette[c].b) == rgb[3 * i + 2]) {
                    frame[i] = std::uint8_t(c);
                    break;
                }
        return frame;
    }
    Bytes codes;
    std::string file, cwd, status;
    int tracing = -1, beeps = 0;
};

const std::string kLoad = "menu File \"Load Picture\"\nkey Enter\n";  // the path as offered
const std::string kSave = "menu File \"Save Picture\"\nkey Enter\n";
const std::string kLook = "key L\n";

// Into a folder, back out through "..", in again and a picture opened: all
// by double clicks. The folders follow the pictures, each marked with a
// backslash; the lists of a folder reached so show "..", the way back.
TEST_F(DialogWalkTest, FoldersAndPicturesOpenWithADoubleClick) {
    writeBytes("PICTURE.1", pictureFile(1));
    fs::create_directory("rooms");
    writeBytes("rooms/PICTURE.5", pictureFile(5));
    writeBytes("rooms/picture.6", pictureFile(6));
    // Here: PICTURE.1, ..\, ROOMS\ (three entries); in rooms: PICTURE.5,
    // PICTURE.6, ..\.
    session(kLoad + "screenshot here.png\n" + doubleClick(loadSlot(3, 2)) + "screenshot rooms.png\n" +
            doubleClick(loadSlot(3, 2)) + "screenshot back.png\n" + doubleClick(loadSlot(3, 2)) +
            doubleClick(loadSlot(3, 1)) + kLook);
    EXPECT_EQ(codes, codesOf(pictureFile(6)));
    EXPECT_EQ(file, "picture.6");
    EXPECT_EQ(cwd, dir.file("rooms"));
    testutil::expectGolden(dir.file("here.png"), "dialog_walk_here.png");
    testutil::expectGolden(dir.file("rooms.png"), "dialog_walk_rooms.png");
    // Back up where it started, the folder's list is as it was.
    EXPECT_EQ(shot("back.png"), shot("here.png"));

}

// A click chooses an entry (the arrow moves there), Enter opens it; a click
// beside the list chooses nothing.
TEST_F(DialogWalkTest, AClickChoosesAndEnterOpens) {
    for (int n : {1, 2, 3}) writeBytes("PICTURE." + std::to_string(n), pictureFile(std::uint8_t(n)));
    const Point third = loadSlot(3, 2);
    session(kLoad + click(third) + "click 5 100\nscreenshot clicked.png\nkey Enter\n" + kLook);
    EXPECT_EQ(codes, codesOf(pictureFile(3)));
    // The screen is the one the arrow keys give.
    session(kLoad + "key Down\nkey Down\nscreenshot keyed.png\nkey Esc\n");
    EXPECT_EQ(shot("clicked.png"), shot("keyed.png"));
}

// The wheel moves the choice a step a notch and scrolls the list as the
// arrow keys do, stopping at the ends (the last entry is "..\", after the
// pictures).
TEST_F(DialogWalkTest, TheWheelScrollsPastAScreenful) {
    for (int n = 0; n < 14; ++n) writeBytes("PICTURE." + std::to_string(n), pictureFile(std::uint8_t(n)));
    std::string downs;
    for (int i = 0; i < 12; ++i) downs += "key Down\n";
    session(kLoad + "wheel 12\nscreenshot wheel.png\nkey Enter\n" + kLook);
    EXPECT_EQ(codes, codesOf(pictureFile(12)));
    session(kLoad + downs + "screenshot keys.png\nkey Esc\n");
    EXPECT_EQ(shot("wheel.png"), shot("keys.png"));
    // Past the end the last entry, "..\" (Enter walks up), the last picture
    // a notch before it; past the start the first.
    session(kLoad + "wheel 100\nkey Enter\nkey Esc\n" + kLook);
    EXPECT_EQ(codes, Bytes{});
    EXPECT_EQ(cwd, fs::path(dir.path()).parent_path().string());
    session(kLoad + "wheel 100\nwheel -1\nkey Enter\n" + kLook);
    EXPECT_EQ(codes, codesOf(pictureFile(13)));
    session(kLoad + "wheel 5\nwheel -100\nkey Enter\n" + kLook);
    EXPECT_EQ(codes, codesOf(pictureFile(0)));
}

// Save walks the same way: into an empty subfolder by a double click, where
// the list holds "..", and TAB takes a new name.
TEST_F(DialogWalkTest, SaveIntoASubfolderReachedByTheMouse) {
    writeBytes("PICTURE.1", pictureFile(1));
    fs::create_directory("new");
    // Here: PICTURE.1, ..\, NEW\.
    session(kSave + doubleClick(saveSlot(3, 2)) + "screenshot new.png\nkey Tab\ntype 4\nkey Enter\n" + kLook,
            {"PICTURE.1"});
    EXPECT_EQ(readBytes("new/PICTURE.4"), pictureFile(1));
    EXPECT_EQ(readBytes("PICTURE.1"), pictureFile(1));
    EXPECT_EQ(file, "PICTURE.4");
    EXPECT_EQ(cwd, dir.file("new"));
    testutil::expectGolden(dir.file("new.png"), "dialog_walk_save.png");
    // Over a listed picture, by a double click and Y.
    writeBytes("new/PICTURE.9", pictureFile(9));
    // (There: PICTURE.4, PICTURE.9, ..\.)
    session(kSave + doubleClick(saveSlot(3, 2)) + doubleClick(saveSlot(3, 1)) + "key y\n" + kLook, {"PICTURE.1"});
    EXPECT_EQ(readBytes("new/PICTURE.9"), pictureFile(1));
}

// A game folder has no subfolders, yet its lists end in "..\": started in
// the game, the mouse alone walks up and into the folder beside it, in the
// Load, Save and Load Background dialogs alike.
TEST_F(DialogWalkTest, FromAGameFolderUpAndIntoTheFolderBesideIt) {
    gametest::GameBuilder game;
    game.plain(game::ResourceType::Logic, 0, 0, gametest::bytes("logic zero"));
    game.plain(game::ResourceType::Picture, 0, 0, pictureFile(2));
    game.plain(game::ResourceType::Picture, 3, 0, pictureFile(4));
    fs::create_directory("kq1");
    game.write(dir.file("kq1"));
    const auto gameBefore = gametest::snapshot(dir.file("kq1"));
    fs::create_directory("rooms");
    writeBytes("rooms/PICTURE.5", pictureFile(5));
    writeBytes("rooms/picture.6", pictureFile(6));
    testutil::writeText("rooms/a.pcx", testutil::pcxImage(320, 168, 5));

    // Load Background starts in the game (no images there: "..\" alone);
    // up here, no images: ..\, KQ1\, ROOMS\; in rooms: A.PCX, ..\.
    session("menu Special \"Load Background\"\nkey Enter\n" + doubleClick(saveSlot(1, 0)) +
                doubleClick(saveSlot(3, 2)) + doubleClick(saveSlot(2, 0)) + kLook,
            {dir.file("kq1")});
    EXPECT_NE(tracing, -1);
    EXPECT_EQ(cwd, dir.file("kq1"));  // the picture dialogs stay in the game

    // In the game: PICTURE.0, PICTURE.3, ..\; up here (no pictures): ..\,
    // KQ1\, ROOMS\; in rooms: PICTURE.5, PICTURE.6, ..\.
    session(kLoad + "screenshot game.png\n" + doubleClick(loadSlot(3, 2)) + "screenshot up.png\n" +
                doubleClick(loadSlot(3, 2)) + doubleClick(loadSlot(3, 0)) + kLook,
            {dir.file("kq1")});
    EXPECT_EQ(codes, codesOf(pictureFile(5)));
    EXPECT_EQ(file, "PICTURE.5");
    EXPECT_EQ(cwd, dir.file("rooms"));
    EXPECT_EQ(status, "");  // a plain folder: no game is worked on any more
    const auto game1 = shotFrame("game.png");
    EXPECT_TRUE(testutil::shows(game1, 40, 101, "PICTURE.0  "));
    EXPECT_TRUE(testutil::shows(game1, 40, 109, "PICTURE.3  "));
    EXPECT_TRUE(testutil::shows(game1, 40, 117, "..\\  "));
    const auto up = shotFrame("up.png");
    EXPECT_TRUE(testutil::shows(up, 40, 101, "..\\  "));
    EXPECT_TRUE(testutil::shows(up, 40, 109, "KQ1\\  "));
    EXPECT_TRUE(testutil::shows(up, 40, 117, "ROOMS\\  "));

    // Save: the game's picture 3 loaded, saved as PICTURE.8 in rooms.
    session(kLoad + "key Down\nkey Enter\n" + kSave + doubleClick(saveSlot(3, 2)) + doubleClick(saveSlot(3, 2)) +
                "key Tab\ntype 8\nkey Enter\n" + kLook,
            {dir.file("kq1")});
    EXPECT_EQ(readBytes("rooms/PICTURE.8"), pictureFile(4));
    EXPECT_EQ(file, "PICTURE.8");
    EXPECT_EQ(cwd, dir.file("rooms"));

    // Nothing was written into the game.
    EXPECT_TRUE(gametest::snapshot(dir.file("kq1")) == gameBefore);
}

// Load Background walks to the images' folder and opens one by the mouse.
TEST_F(DialogWalkTest, LoadBackgroundByTheMouse) {
    fs::create_directory("images");
    testutil::writeText("images/a.pcx", testutil::pcxImage(320, 168, 5));
    testutil::writeText("images/b.pcx", testutil::pcxImage(320, 168, 6));
    // Here no images: ..\, IMAGES\; there: A.PCX, B.PCX, ..\.
    session("menu Special \"Load Background\"\nkey Enter\n" + doubleClick(saveSlot(2, 1)) +
            doubleClick(saveSlot(3, 1)) + kLook);
    const int byMouse = tracing;
    EXPECT_EQ(cwd, dir.path());  // the picture dialogs stay where they were
    // The image typed by name in its folder is the same; the other is not.
    session("menu Special \"Load Background\"\ntype \\IMAGES\nkey Enter\nkey Tab\ntype b.pcx\nkey Enter\n" + kLook);
    EXPECT_EQ(tracing, byMouse);
    session("menu Special \"Load Background\"\ntype \\IMAGES\nkey Enter\nkey Enter\n" + kLook);
    EXPECT_NE(tracing, byMouse);
    EXPECT_NE(tracing, -1);
}

// The path field takes ~, ~/..., absolute and relative paths besides the
// DOS forms; a folder that is not there gets the message and nothing
// changes.
TEST_F(DialogWalkTest, TypedPathsInTheirLinuxForms) {
    fs::create_directories("home/Pics");
    fs::create_directories("work");
    writeBytes("home/PICTURE.2", pictureFile(2));
    writeBytes("home/Pics/PICTURE.3", pictureFile(3));
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", dir.file("home").c_str(), 1);
    std::string start = "C:" + dir.file("work");
    for (char& c : start) c = c == '/' ? '\\' : c;
    std::string clear;
    for (std::size_t i = 0; i < start.size(); ++i) clear += "key Backspace\n";

    struct Case {
        std::string typed;
        Bytes loaded;     // empty: nothing loaded
        std::string cwd;  // afterwards
    };
    const Case cases[] = {
        {"~", codesOf(pictureFile(2)), dir.file("home")},  // its first entry: PICTURE.2
        {"~/pics", codesOf(pictureFile(3)), dir.file("home/Pics")},
        {"~\\PICS", codesOf(pictureFile(3)), dir.file("home/Pics")},
        {dir.file("home/pics"), codesOf(pictureFile(3)), dir.file("home/Pics")},
        {"../home/pics", codesOf(pictureFile(3)), dir.file("home/Pics")},
        {"../home", codesOf(pictureFile(2)), dir.file("home")},
        {"~/nope", {}, dir.file("work")},
        {"~nobody", {}, dir.file("work")},
        {"/no/such/folder", {}, dir.file("work")},
        {"../nope", {}, dir.file("work")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Started in work: the path typed over the one offered, Enter, Enter
        // (the first entry, or the message), and Esc for what is left.
        session("menu File \"Load Picture\"\n" + clear + "type " + c.typed +
                    "\nkey Enter\nscreenshot typed.png\nkey Enter\n" + kLook,
                {dir.file("work")});
        EXPECT_EQ(codes, c.loaded.empty() ? Bytes{} : c.loaded);
        EXPECT_EQ(cwd, c.cwd);
        if (c.loaded.empty() && c.cwd == dir.file("work")) {
            // Today's message, naming what was typed (upper-cased as it was).
            std::string named = c.typed;
            for (char& ch : named) ch = char(std::toupper(static_cast<unsigned char>(ch)));
            const auto frame = shotFrame("typed.png");
            EXPECT_TRUE(testutil::shows(frame, 48, 73, "There is no directory named"));
            EXPECT_TRUE(testutil::shows(frame, 48, 89, named.substr(0, 24)));
        }
    }
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

}  // namespace

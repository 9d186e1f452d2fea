// The editor on a game folder: the dialogs list, load and save the game's
// pictures; the game files afterwards, read with the game library; a game
// named on the command line; damaged and read-only games, pictures too large.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>

#include "editor/editor.h"
#include "game/format.h"
#include "game_helpers.h"
#include "picture/agicode.h"
#include "platform/headless/headless.h"
#include "screen/mouse.h"

namespace {

namespace fs = std::filesystem;
using game::Bytes;
using game::ResourceType;
using game::Storage;
using gametest::GameBuilder;
using gametest::snapshot;
using Frame = decltype(platform::state.frame);
using testutil::shows;

// Pictures that render: a fill in `colour` and a line, closed by 0xFF.
Bytes picture(std::uint8_t colour) { return {0xF0, colour, 0xF8, 0, 0, 0xF0, 14, 0xF6, 0, 0, 159, 167, 0xFF}; }
Bytes codesOf(Bytes b) { return picture::pictureCodes(std::move(b)); }

const Bytes kLogic = gametest::bytes("logic zero, some bytes of it");
const Bytes kView = gametest::bytes("a view");
// What the session draws onto the loaded picture: a blue fill.
const Bytes kDrawn{0xF0, 1, 0xF8, 80, 80};

// Logic 0, view 1, picture 0 in volume 0 and picture 3 in volume 1, the
// pictures stored as `storage` (version 3).
GameBuilder sampleGame(int version, Storage storage = Storage::AsIs) {
    GameBuilder g;
    g.version = version;
    g.plain(ResourceType::Logic, 0, 0, kLogic);
    auto put = [&](int n, int volume, const Bytes& p) {
        if (storage == Storage::PictureCompressed)
            g.packed(n, volume, p);
        else if (storage == Storage::Lzw)
            g.lzw(ResourceType::Picture, n, volume, p);
        else
            g.plain(ResourceType::Picture, n, volume, p);
    };
    put(0, 0, picture(2));
    g.plain(ResourceType::View, 1, 1, kView);
    put(3, 1, picture(4));
    return g;
}

struct Kind {
    int version;
    Storage storage;
    const char* status;  // as the dialogs show it
};
const Kind kKinds[] = {
    {2, Storage::AsIs, "AGI v2 game in KQ1"},
    {3, Storage::AsIs, "AGI v3 game XY in KQ1"},
    {3, Storage::PictureCompressed, "AGI v3 game XY in KQ1"},
    {3, Storage::Lzw, "AGI v3 game XY in KQ1"},
};

// The row of a message box at y, for a failure's message.
std::string rowText(const Frame& frame, int y) {
    const Frame now = platform::state.frame;
    platform::state.frame = frame;
    std::string text = testutil::textAt(8, y, 38, 0, 15);
    platform::state.frame = now;
    return text;
}

bool anyFrameShows(const std::vector<Frame>& frames, int x, int y, const std::string& text) {
    return std::any_of(frames.begin(), frames.end(), [&](const Frame& f) { return shows(f, x, y, text); });
}

// The stored bytes of every resource but the pictures, and every entry.
struct OtherResources {
    std::map<std::pair<int, int>, Bytes> stored;
    explicit OtherResources(const game::Game& g) {
        for (int t = 0; t < game::kResourceTypes; ++t) {
            if (t == int(ResourceType::Picture)) continue;
            for (const game::Entry& e : g.entries[t]) {
                auto s = game::storedBytes(g, e);
                stored[{t, e.number}] = Bytes(s.begin(), s.end());
            }
        }
    }
    bool operator==(const OtherResources&) const = default;
};

class GameEditorTest : public testutil::InTempDirTest {
protected:
    void SetUp() override {
        InTempDirTest::SetUp();
        fs::create_directory(gameDir());
    }
    void TearDown() override {
        InTempDirTest::TearDown();
        chmod(gameDir().c_str(), 0755);
    }
    std::string gameDir() const { return dir.file("KQ1"); }

    // Runs the editor on `args` with the script's keys; its exit status.
    int session(const std::string& script, const std::vector<std::string>& args) {
        auto parsed = testutil::parseScript(script);
        EXPECT_EQ(parsed.error, "") << script;
        recorder = std::make_unique<testutil::Recorder>(std::move(parsed.commands));
        recorder->polling = true;  // the lists look for keys and the mouse in turn
        platform::setBackend(recorder.get());
        const int status = editor::editorMain(args);
        platform::setBackend(nullptr);
        return status;
    }
    // Runs one dialog on the editor screen with the script's keys.
    void dialog(const std::string& script, const std::function<void()>& body, const std::function<void(int)>& onWait = {}) {
        auto parsed = testutil::parseScript(script);
        EXPECT_EQ(parsed.error, "") << script;
        recorder = std::make_unique<testutil::Recorder>(std::move(parsed.commands));
        recorder->polling = true;  // the lists look for keys and the mouse in turn
        recorder->onWait = onWait;
        platform::setBackend(recorder.get());
        try {
            body();
        } catch (const platform::QuitRequest&) {
            ADD_FAILURE() << "the script ran out: " << script;
        }
        platform::setBackend(nullptr);
    }
    static void editorScreen() {
        editor::initAGIScreen();
        editor::drawEditorScreen();
        screen::initMouse();
        screen::showCursor();
    }
    static void setPicture(const Bytes& codes) {
        ASSERT_TRUE(picture::storePicture(codes));
        editor::canvas.picDrawEnabled = editor::canvas.priDrawEnabled = false;
        editor::drawPicture();
        editor::updateScreen();
    }

    std::unique_ptr<testutil::Recorder> recorder;
};

const std::string kLoad = "menu File \"Load Picture\"\n";
const std::string kSave = "menu File \"Save Picture\"\n";

// tandrel KQ1: the dialogs start in the game; load picture 3, draw, save it
// over picture 3 and as the new picture 7.
TEST_F(GameEditorTest, ASessionLoadsDrawsAndSavesThePicturesOfTheGame) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.status + std::string(" ") + game::storageName(kind.storage));
        fs::remove_all(gameDir());
        fs::create_directory(gameDir());
        sampleGame(kind.version, kind.storage).write(gameDir());
        const auto before = snapshot(gameDir());
        game::Game old;
        std::string error;
        ASSERT_TRUE(game::openGame(gameDir(), old, &error)) << error;

        editor::dispatchTrace = [](const std::string& what) {
            if (what == "ext 72") {  // Up: draw onto the picture
                for (std::uint8_t code : kDrawn) editor::addCode(code);
                editor::drawPicture();
                editor::updateScreen();
            }
        };
        const int status = session(kLoad +
                                       "key Enter\n"                // the game's folder
                                       "key Down\nkey Enter\n"      // PICTURE.3
                                       "key Up\n" +
                                       kSave + "key Enter\nkey Down\nkey Enter\nkey y\n" +  // over PICTURE.3, yes
                                       kSave + "key Enter\nkey Tab\ntype 7\nkey Enter\n",  // a new number
                                   {gameDir()});
        EXPECT_EQ(status, 0);
        EXPECT_EQ(editor::gameStatus(), kind.status);
        // The lists: the load list (two names and "..\": its box at row 53)
        // and the save list (at row 45), each with the game's status.
        const auto& frames = recorder->frames;
        EXPECT_TRUE(anyFrameShows(frames, 40, 101, "PICTURE.0  "));
        EXPECT_TRUE(anyFrameShows(frames, 40, 109, "PICTURE.3  "));
        EXPECT_TRUE(anyFrameShows(frames, 40, 117, "..\\  "));
        EXPECT_TRUE(anyFrameShows(frames, 24, 93, kind.status));
        EXPECT_TRUE(anyFrameShows(frames, 56, 93, "PICTURE.0  "));
        EXPECT_TRUE(anyFrameShows(frames, 56, 101, "PICTURE.3  "));
        EXPECT_TRUE(anyFrameShows(frames, 56, 109, "..\\  "));
        EXPECT_TRUE(anyFrameShows(frames, 40, 85, kind.status));

        game::Game now;
        ASSERT_TRUE(game::openGame(gameDir(), now, &error)) << error;
        Bytes edited = codesOf(picture(4));
        edited.insert(edited.end(), kDrawn.begin(), kDrawn.end());
        edited.push_back(0xFF);
        EXPECT_EQ(game::readPicture(now, 3, &error), edited);
        EXPECT_EQ(game::readPicture(now, 7, &error), edited);
        EXPECT_EQ(game::readPicture(now, 0, &error), picture(2));
        EXPECT_EQ(game::pictureNumbers(now), (std::vector<int>{0, 3, 7}));
        // Every other resource keeps its stored bytes and its entry; the
        // volumes only grew; only the picture directory's file changed.
        EXPECT_TRUE(OtherResources(now) == OtherResources(old));
        for (int t = 0; t < game::kResourceTypes; ++t)
            if (t != int(ResourceType::Picture)) {
                EXPECT_EQ(now.directories[t], old.directories[t]) << t;
            }
        EXPECT_TRUE(std::equal(old.directories[1].begin(), old.directories[1].begin() + 3,
                               now.directories[1].begin()));  // picture 0's entry
        const auto after = snapshot(gameDir());
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [name, bytes] : before) {
            if (name == "PICDIR" || name == "XYDIR") continue;
            EXPECT_EQ(after.at(name).substr(0, bytes.size()), bytes) << name;
        }
        // The picture compression where it makes the picture smaller.
        if (kind.version == 3) {
            EXPECT_EQ(game::findEntry(now, ResourceType::Picture, 7)->storage, Storage::PictureCompressed);
        }
        testutil::resetAll();
    }
}

// A folder that is a game in the dialogs: typed as the path, it lists the
// game's pictures (not its loose picture files); a plain folder afterwards
// lists as always and no game is worked on.
// A picture loaded from a game is the current file of the game: Ctrl+S puts
// it back into the game (no loose file beside the volumes), and the window
// title names the game.
TEST_F(GameEditorTest, AQuickSaveGoesIntoTheGameAndTheTitleNamesIt) {
    const Kind& kind = kKinds[3];
    sampleGame(kind.version, kind.storage).write(gameDir());
    editor::dispatchTrace = [](const std::string& what) {
        if (what == "ext 72") {
            for (std::uint8_t code : kDrawn) editor::addCode(code);
            editor::drawPicture();
            editor::updateScreen();
        }
    };
    auto parsed = testutil::parseScript(kLoad + "key Enter\nkey Down\nkey Enter\nkey Up\ncode 19\n");
    ASSERT_EQ(parsed.error, "");
    headless::Backend backend(std::move(parsed.commands), "");
    platform::setBackend(&backend);
    EXPECT_EQ(editor::editorMain({gameDir()}), 0);
    platform::setBackend(nullptr);

    game::Game now;
    std::string error;
    ASSERT_TRUE(game::openGame(gameDir(), now, &error)) << error;
    Bytes edited = codesOf(picture(4));
    edited.insert(edited.end(), kDrawn.begin(), kDrawn.end());
    edited.push_back(0xFF);
    EXPECT_EQ(game::readPicture(now, 3, &error), edited);
    EXPECT_EQ(game::pictureNumbers(now), (std::vector<int>{0, 3}));
    for (const auto& entry : fs::directory_iterator(gameDir()))
        EXPECT_NE(entry.path().filename().string().rfind("PICTURE", 0), 0u) << entry.path();
    const std::string dash = " \xE2\x80\x94 ";
    EXPECT_NE(std::find(backend.titles().begin(), backend.titles().end(),
                        "Tandrel" + dash + "PICTURE.3" + dash + kind.status),
              backend.titles().end());
}

TEST_F(GameEditorTest, TheDialogsTellAGameFromAPlainFolder) {
    sampleGame(3).write(gameDir());
    testutil::writeText(gameDir() + "/PICTURE.5", std::string(1, char(0xFF)));
    fs::create_directory(dir.file("plain"));
    testutil::writeText(dir.file("plain/PICTURE.5"), std::string(1, char(0xFF)));
    // Backspaces over the path field's preset, the current directory.
    auto backspaces = [] {
        std::string keys;
        const std::size_t preset = ("C:\\" + platform::currentDirectory(2).value()).size();
        for (std::size_t i = 0; i < preset; ++i) keys += "key Backspace\n";
        return keys;
    };
    editorScreen();
    dialog(backspaces() + "type " + gameDir() + "\nkey Enter\nkey Esc\n", [] { editor::loadPicHandler(); });
    EXPECT_TRUE(shows(recorder->frames.back(), 40, 101, "PICTURE.0  "));
    EXPECT_TRUE(shows(recorder->frames.back(), 40, 109, "PICTURE.3  "));
    EXPECT_TRUE(shows(recorder->frames.back(), 40, 117, "..\\  "));
    EXPECT_EQ(editor::state.files.picFileNames, (std::vector<std::string>{"PICTURE.0", "PICTURE.3"}));
    EXPECT_EQ(editor::gameStatus(), "AGI v3 game XY in KQ1");

    dialog(backspaces() + "type " + dir.file("plain") + "\nkey Enter\nkey Esc\n", [] { editor::loadPicHandler(); });
    EXPECT_EQ(editor::state.files.picFileNames, (std::vector<std::string>{"PICTURE.5"}));
    EXPECT_EQ(editor::gameStatus(), "");
    // No status line in a plain folder's list: the row stays blank.
    // One name and "..\": the box at row 57, the status row at 97.
    EXPECT_TRUE(shows(recorder->frames.back(), 40, 105, "PICTURE.5  "));
    EXPECT_TRUE(shows(recorder->frames.back(), 24, 97, std::string(34, ' ')));
}

// Whatever goes wrong, the user is told, nothing in the game changes and the
// editor keeps its picture.
TEST_F(GameEditorTest, FaultsAreReportedAndNothingIsWritten) {
    struct Case {
        const char* name;
        std::function<void(GameBuilder&)> build;
        std::function<void()> afterWrite;
        bool save;         // the Save dialog, else Load
        std::string keys;  // after the path
        std::function<void()> atList;
        std::vector<std::string> lines;  // the first rows of the message
        Bytes current = picture(9);      // the picture being edited
    };
    const auto nothing = [](GameBuilder&) {};
    const auto none = [] {};
    Bytes large = codesOf(picture(9));
    while (large.size() < 70000) large.insert(large.end(), {0xF0, 3});
    const std::string picdir = gameDir() + "/PICDIR";
    const Case cases[] = {
        {"a damaged game", [](GameBuilder& b) { b.entry(ResourceType::View, 2, 1, 5000); }, none, false, "",
         {},
         {"The game in KQ1 cannot be opened.", "(VIEWDIR: VIEW 2: offset 5000 is past"}},
        {"a damaged game to save into", [](GameBuilder& b) { b.entry(ResourceType::View, 2, 1, 5000); }, none,
         true, "", {}, {"The game in KQ1 cannot be opened.", "(VIEWDIR: VIEW 2: offset 5000 is past"}},
        {"damaged after it was listed", nothing, none, false, "key Down\nkey Enter\n",
         [&] { testutil::writeText(gameDir() + "/VOL.1", "xx"); },
         {"Error loading picture : PICTURE.3.", "(PICDIR: PICTURE 3: offset 11 is past"}},
        {"a read-only game", nothing, [&] { chmod(picdir.c_str(), 0444); }, true, "key Enter\nkey y\n", {},
         {"Error saving picture : PICTURE.0.", "(nothing written: the game is"}},
        {"a read-only game folder", nothing, [&] { chmod(gameDir().c_str(), 0555); }, true,
         "key Tab\ntype 9\nkey Enter\n", {}, {"Error saving picture : PICTURE.9.", "(nothing written: the game is"}},
        {"a picture too large", nothing, none, true, "key Tab\ntype 4\nkey Enter\n", {},
         {"Error saving picture : PICTURE.4.", "(nothing written: PICTURE.4 has"}, large},
        {"a number the game cannot hold", nothing, none, true, "key Tab\ntype 300\nkey Enter\n", {},
         {"Error saving picture : PICTURE.300.", "(nothing written: picture number 300"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::resetAll();
        fs::current_path(dir.path());
        chmod(gameDir().c_str(), 0755);
        fs::remove_all(gameDir());
        fs::create_directory(gameDir());
        GameBuilder b = sampleGame(2);
        c.build(b);
        b.write(gameDir());
        c.afterWrite();
        fs::current_path(gameDir());
        editorScreen();
        setPicture(codesOf(c.current));
        const auto before = snapshot(gameDir());
        const Bytes codes = testutil::listCodes();
        const auto picture0 = editor::canvas.picture;

        dialog("key Enter\n" + c.keys + "key Enter\n", c.save ? editor::savePicHandler : editor::loadPicHandler,
               [&](int w) {
                   if (w == 1 && c.atList) c.atList();
               });
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_TRUE(shows(recorder->frames.back(), 8, 73 + 8 * int(i), c.lines[i]))
                << c.lines[i] << " / " << rowText(recorder->frames.back(), 73 + 8 * int(i));
        if (!c.atList) {
            EXPECT_EQ(snapshot(gameDir()), before);
        }
        EXPECT_EQ(testutil::listCodes(), codes);
        EXPECT_TRUE(editor::canvas.picture == picture0);
        EXPECT_TRUE(platform::mouseVisible());
    }
}

// Whether any frame shows `text` at x on some row.
bool anyRowShows(const std::vector<Frame>& frames, int x, const std::string& text) {
    for (int y = 0; y < 200; ++y)
        if (anyFrameShows(frames, x, y, text)) return true;
    return false;
}

// What a save says is what the game holds: a folder flush failing after the
// directory file was replaced leaves the picture in the game, and the message
// says so; a game that another program changed while the picture was being
// saved gets nothing, and the editor offers to read it again and save anew.
TEST_F(GameEditorTest, ASaveSaysWhatTheGameHolds) {
    const std::string saveAs9 = "key Enter\nkey Tab\ntype 9\nkey Enter\n";
    auto start = [&] {
        testutil::resetAll();
        fs::current_path(dir.path());
        fs::remove_all(gameDir());
        fs::create_directory(gameDir());
        sampleGame(2).write(gameDir());
        fs::current_path(gameDir());
        editorScreen();
        setPicture(codesOf(picture(9)));
    };
    auto gameNow = [&] {
        game::Game g;
        std::string error;
        EXPECT_TRUE(game::openGame(gameDir(), g, &error)) << error;
        return g;
    };
    std::string error;

    start();
    bool renamed = false;
    game::hooks().beforeReplace = [&](const std::string&) { renamed = true; };
    game::hooks().flush = [&](const std::string& path) {
        return renamed && path.size() > 4 && path.substr(path.size() - 4) == "/KQ1" ? EIO : 0;
    };
    dialog(saveAs9 + "key Enter\n", editor::savePicHandler);
    game::hooks() = {};
    EXPECT_TRUE(shows(recorder->frames.back(), 8, 73, "PICTURE.9 is written into the game,"))
        << rowText(recorder->frames.back(), 73);
    EXPECT_TRUE(shows(recorder->frames.back(), 8, 81, "but the disk did not confirm that it"))
        << rowText(recorder->frames.back(), 81);
    EXPECT_EQ(game::readPicture(gameNow(), 9, &error), picture(9));
    EXPECT_EQ(editor::state.marks.currentFile, "PICTURE.9");

    // Another program writes picture 4 into the directory file meanwhile.
    for (const char* answer : {"y", "n"}) {
        SCOPED_TRACE(answer);
        start();
        int writes = 0;
        game::hooks().beforeReplace = [&](const std::string&) {
            if (writes++) return;
            std::string picdir = testutil::readText(gameDir() + "/PICDIR");
            picdir.resize(12, '\xFF');
            testutil::writeText(gameDir() + "/PICDIR", picdir + picdir.substr(0, 3));  // picture 4 = picture 0
        };
        dialog(saveAs9 + "key " + answer + "\n" + (answer == std::string("n") ? "key Enter\n" : ""),
               editor::savePicHandler);
        game::hooks() = {};
        EXPECT_TRUE(anyRowShows(recorder->frames, 48, "Another program changed"));
        const game::Game now = gameNow();
        EXPECT_EQ(game::readPicture(now, 4, &error), picture(2));  // the other program's picture
        if (answer == std::string("y")) {
            EXPECT_EQ(game::readPicture(now, 9, &error), picture(9));
            EXPECT_EQ(writes, 2);
        } else {
            EXPECT_FALSE(game::findEntry(now, ResourceType::Picture, 9));
            EXPECT_TRUE(shows(recorder->frames.back(), 8, 73, "Error saving picture : PICTURE.9."));
            EXPECT_TRUE(shows(recorder->frames.back(), 8, 81, "(nothing written: another program"))
                << rowText(recorder->frames.back(), 81);
        }
    }
}

// A game named on the command line whose compaction was interrupted (its
// directory file not yet renamed into place): opening finishes it and says so.
TEST_F(GameEditorTest, AnInterruptedCompactionIsFinishedAndReported) {
    sampleGame(3).write(gameDir());
    fs::rename(gameDir() + "/XYDIR", gameDir() + "/XYDIR.compact-new");
    testutil::writeText(gameDir() + "/tandrel-compact.journal", "tandrel compaction journal\nXYDIR.compact-new\tXYDIR\n");
    EXPECT_EQ(session("key Enter\n", {gameDir()}), 0);
    ASSERT_FALSE(recorder->frames.empty());
    EXPECT_TRUE(shows(recorder->frames.front(), 8, 73, "finished the renames of an interrupted"));
    EXPECT_TRUE(fs::exists(gameDir() + "/XYDIR"));
    EXPECT_FALSE(fs::exists(gameDir() + "/tandrel-compact.journal"));
    EXPECT_EQ(editor::gameStatus(), "AGI v3 game XY in KQ1");
}

// The program itself: --play starting on a game folder; a damaged game named
// on the command line is refused with the reason.
TEST(GameEditorPlayTest, PlayStartsOnTheGame) {
    testutil::TempDir dir;
    const std::string kq = dir.file("KQ1");
    fs::create_directory(kq);
    sampleGame(3, Storage::Lzw).write(kq);
    testutil::writeText(dir.file("s.txt"), kLoad + "key Enter\nkey Down\nkey Enter\n" +  // PICTURE.3
                                               kSave + "key Enter\nkey Tab\ntype 5\nkey Enter\n");  // as picture 5
    auto r = testutil::run(testutil::tandrel() + " --play " + testutil::quote(dir.file("s.txt")) + " " +
                           testutil::quote(kq));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
    game::Game g;
    std::string error;
    ASSERT_TRUE(game::openGame(kq, g, &error)) << error;
    EXPECT_EQ(game::readPicture(g, 5, &error), picture(4));
    EXPECT_EQ(game::readPicture(g, 3, &error), picture(4));

    GameBuilder damaged = sampleGame(2);
    damaged.entry(ResourceType::Logic, 4, 0, 9999);
    const std::string bad = dir.file("BAD");
    fs::create_directory(bad);
    damaged.write(bad);
    const auto before = snapshot(bad);
    r = testutil::run(testutil::tandrel() + " --play " + testutil::quote(dir.file("s.txt")) + " " +
                      testutil::quote(bad));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("tandrel: " + bad + ": LOGDIR: LOGIC 4"), std::string::npos) << r.output;
    EXPECT_EQ(snapshot(bad), before);
}

}  // namespace

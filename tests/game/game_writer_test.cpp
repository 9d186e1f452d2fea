// Writing into a game when things go wrong: a flush that fails, a second
// writer, another program changing the game while it is read or written,
// temporary files left behind, volumes far longer than an offset reaches.
// Failures of the disk come through the game library's test hooks.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "game/format.h"
#include "game_helpers.h"

namespace {

namespace fs = std::filesystem;
using game::Bytes;
using game::ResourceType;
using gametest::GameBuilder;
using gametest::snapshot;

const Bytes kPic0 = gametest::samplePicture(300, 20);
const Bytes kPic3 = gametest::samplePicture(41, 21);
const Bytes kNew = {0xF0, 0x02, 0xF6, 0x10, 0x20, 0x30, 0x40, 0xFF};

GameBuilder sampleGame(int version) {
    GameBuilder g;
    g.version = version;
    g.plain(ResourceType::Logic, 0, 0, gametest::bytes("logic zero"));
    g.plain(ResourceType::Picture, 0, 0, kPic0);
    g.plain(ResourceType::View, 1, 1, gametest::bytes("a view"));
    g.plain(ResourceType::Picture, 3, 1, kPic3);
    return g;
}

class GameWriterTest : public ::testing::Test {
protected:
    void TearDown() override { game::hooks() = {}; }
    testutil::TempDir dir;
};

// Which flush fails, and what the writer must then say and leave: before the
// directory file is renamed into place nothing is written; after it the new
// picture is in the game, and the message says so.
TEST_F(GameWriterTest, AFailedFlushIsReportedWithTheStateOfTheGame) {
    struct Case {
        const char* name;
        int picture;  // 9 goes into a new volume (the last one is full)
        std::function<bool(const std::string& path, bool renamed)> fails;
        std::string message;
        bool written;
    };
    const std::string folder = dir.path() + "/game";
    const Case cases[] = {
        {"the volume", 5, [&](const std::string& p, bool) { return p == folder + "/VOL.1"; },
         "nothing written: cannot write " + folder + "/VOL.1: Input/output error", false},
        {"the folder after a new volume", 9, [&](const std::string& p, bool renamed) { return !renamed && p == folder; },
         "nothing written: cannot flush the folder " + folder + ": Input/output error", false},
        {"the new directory file", 5, [&](const std::string& p, bool) { return p.find("PICDIR") != std::string::npos; },
         "nothing written: cannot write", false},
        {"the folder after the rename", 5, [&](const std::string& p, bool renamed) { return renamed && p == folder; },
         "PICTURE.5 written, but its durability could not be confirmed: cannot flush the folder " + folder +
             ": Input/output error",
         true},
        {"the folder after the rename, in a new volume", 9,
         [&](const std::string& p, bool renamed) { return renamed && p == folder; },
         "PICTURE.9 written, but its durability could not be confirmed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directory(folder);
        GameBuilder b = sampleGame(2);
        if (c.picture == 9) b.junk(1, game::format::kVolumeReach - b.volumes[1].size() - 4);
        b.write(folder);
        const auto before = snapshot(folder);
        bool renamed = false;
        game::hooks().beforeReplace = [&](const std::string&) { renamed = true; };
        game::hooks().flush = [&](const std::string& path) { return c.fails(path, renamed) ? EIO : 0; };
        game::Game g;
        g.folder = folder;
        std::string error;
        game::WriteState state{};
        EXPECT_FALSE(game::writePictures(g, {{c.picture, kNew}}, &error, &state));
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_EQ(state, c.written ? game::WriteState::Unconfirmed : game::WriteState::Nothing);
        game::hooks() = {};

        game::Game now;
        ASSERT_TRUE(game::openGame(folder, now, &error)) << error;
        EXPECT_EQ(game::readPicture(now, 0, &error), kPic0);
        EXPECT_EQ(game::readPicture(now, 3, &error), kPic3);
        if (c.written) {
            EXPECT_EQ(game::readPicture(now, c.picture, &error), kNew) << error;
            EXPECT_EQ(game::readPicture(g, c.picture, &error), kNew) << "the game as written";
        } else {
            EXPECT_EQ(snapshot(folder), before);
        }
    }
}

// The file a test's shell command writes its output into, read until `done`
// says it is complete; at most about a minute.
std::string waitForOutput(const std::string& path, const std::function<bool(const std::string&)>& done) {
    std::string text;
    for (int i = 0; i < 1200 && !done(text); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        text = fs::exists(path) ? testutil::readText(path) : "";
    }
    return text;
}

// A second writer (the program's --insert) starts while the first is about to
// rename its directory file into place: it waits its turn, then reads the game
// afresh, so both pictures are in the game.
TEST_F(GameWriterTest, TwoWritersTakeTurnsAndKeepBothPictures) {
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        testutil::TempDir folder, files;
        sampleGame(version).write(folder.path());
        testutil::writeText(files.file("PICTURE.8"), std::string(kNew.begin(), kNew.end()));
        const std::string out = files.file("out");
        std::string second;
        game::hooks().beforeReplace = [&](const std::string&) {
            if (!second.empty()) return;
            testutil::run("(" + testutil::tandrel() + " --insert " + testutil::quote(folder.path()) + " " +
                          testutil::quote(files.file("PICTURE.8")) + "; echo \"status $?\") > " +
                          testutil::quote(out) + " 2>&1 &");
            // Until it has finished (as it would without a lock) or waits.
            second = waitForOutput(out, [](const std::string& t) {
                return t.find("status") != std::string::npos || t.find("waiting") != std::string::npos;
            });
        };
        game::Game g;
        g.folder = folder.path();
        std::string error;
        ASSERT_TRUE(game::writePicture(g, 7, kPic3, &error)) << error;
        game::hooks() = {};
        EXPECT_NE(second.find("waiting for another writer"), std::string::npos) << second;
        const std::string result =
            waitForOutput(out, [](const std::string& t) { return t.find("status") != std::string::npos; });
        EXPECT_NE(result.find("1 picture written into"), std::string::npos) << result;

        game::Game now;
        ASSERT_TRUE(game::openGame(folder.path(), now, &error)) << error;
        EXPECT_EQ(game::pictureNumbers(now), (std::vector<int>{0, 3, 7, 8}));
        EXPECT_EQ(game::readPicture(now, 7, &error), kPic3);
        EXPECT_EQ(game::readPicture(now, 8, &error), kNew);
    }
}

// Another program (one that takes no lock) changes the game between the
// writer's reading and its rename: nothing is written and the game stays as
// that program left it.
TEST_F(GameWriterTest, AGameChangedByAnotherProgramIsNotOverwritten) {
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> change;
    };
    const Case cases[] = {
        {"an entry written into the directory file",
         [](const std::string& f) {
             std::string dir = testutil::readText(f + "/PICDIR");
             dir.resize(3 * 4, '\xFF');
             dir += std::string("\x10\x00\x00", 3);  // picture 4 at VOL.1 offset 0 (the view's place)
             testutil::writeText(f + "/PICDIR", dir);
         }},
        {"the directory file replaced", [](const std::string& f) {
             const std::string dir = testutil::readText(f + "/PICDIR");
             testutil::writeText(f + "/PICDIR.new", dir);
             fs::rename(f + "/PICDIR.new", f + "/PICDIR");
         }},
        {"a volume grown", [](const std::string& f) { std::ofstream(f + "/VOL.0", std::ios::app) << "junk"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir folder;
        sampleGame(2).write(folder.path());
        std::map<std::string, std::string> changed;
        game::hooks().beforeReplace = [&](const std::string&) {
            c.change(folder.path());
            changed = snapshot(folder.path());
            // What this writer appended is not the other program's.
            std::string& vol1 = changed["VOL.1"];
            vol1.resize(testutil::readText(folder.path() + "/VOL.1").size() - 5 - kNew.size());
        };
        game::Game g;
        g.folder = folder.path();
        std::string error;
        game::WriteState state{};
        EXPECT_FALSE(game::writePictures(g, {{6, kNew}}, &error, &state));
        EXPECT_EQ(state, game::WriteState::ChangedByAnother);
        EXPECT_EQ(error.rfind("nothing written: another program changed the game while it was being written", 0),
                  0u)
            << error;
        game::hooks() = {};
        EXPECT_EQ(snapshot(folder.path()), changed);
    }
}

// Another program renames or removes files between the listing of the game
// folder and the reading of its files.
TEST_F(GameWriterTest, AGameThatChangesWhileItIsReadIsReported) {
    struct Case {
        const char* name;
        int version;
        bool otherDirectoriesOnly;  // version 2: only LOGDIR, no PICDIR
        std::string file;           // moved away after the listing
    };
    const Case cases[] = {
        {"the version-3 directory file", 3, false, "XYDIR"},
        {"a volume", 2, false, "VOL.1"},
        {"the only directory file of a version-2 game", 2, true, "LOGDIR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir folder;
        GameBuilder b = sampleGame(c.version);
        if (c.otherDirectoriesOnly) {
            b.dirs[1].clear();
            b.dirs[2].clear();
            b.v2AllDirs = false;
        }
        b.write(folder.path());
        game::hooks().afterListing = [&](const std::string& f) {
            if (fs::exists(f + "/" + c.file)) fs::rename(f + "/" + c.file, f + "/moved-away");
        };
        game::Game g;
        std::string error;
        EXPECT_FALSE(game::openGame(folder.path(), g, &error));
        EXPECT_NE(error.find("the game changed while it was read: " + c.file + " is gone"), std::string::npos)
            << error;

        fs::rename(folder.file("moved-away"), folder.file(c.file));
        g.folder = folder.path();
        const auto before = snapshot(folder.path());
        EXPECT_FALSE(game::writePicture(g, 5, kNew, &error));
        EXPECT_EQ(error.rfind("nothing written: the game changed while it was read", 0), 0u) << error;
        fs::rename(folder.file("moved-away"), folder.file(c.file));
        EXPECT_EQ(snapshot(folder.path()), before);
    }
}

// Leftovers of writers killed before their rename: never taken for a game
// file, and removed by the next write.
TEST_F(GameWriterTest, LeftoverTemporariesAreIgnoredAndCleanedOnTheNextWrite) {
    testutil::TempDir folder;
    sampleGame(3).write(folder.path());
    const std::vector<std::string> leftovers = {".XYDIR.tmpQ1wdir", ".XYVOL.0.tmpABCDIR", ".tandrel-XYDIR-a1b2c3.tmp"};
    for (const auto& name : leftovers) testutil::writeText(folder.file(name), "half a file");
    std::string error;
    EXPECT_EQ(game::detectVersion(folder.path(), &error), 3) << error;
    game::Game g;
    ASSERT_TRUE(game::openGame(folder.path(), g, &error)) << error;
    EXPECT_EQ(g.volumeFiles.size(), 2u);

    // While a write is under way its own temporary is no game file either.
    int seen = -1;
    game::hooks().beforeReplace = [&](const std::string&) { seen = game::detectVersion(folder.path()); };
    ASSERT_TRUE(game::writePicture(g, 5, kNew, &error)) << error;
    EXPECT_EQ(seen, 3);
    for (const auto& e : fs::directory_iterator(folder.path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    EXPECT_TRUE(game::isTemporaryName(".tandrel-XYDIR-a1b2c3.tmp"));
    EXPECT_FALSE(game::isTemporaryName("XYDIR"));
}

// A compaction killed before it wrote its journal leaves its new files and
// an empty backup folder: the next write removes them, and keeps a backup
// folder that holds the old files of a finished compaction.
TEST_F(GameWriterTest, ACompactionsLeftoversAreCleanedOnTheNextWrite) {
    testutil::TempDir folder;
    sampleGame(3).write(folder.path());
    testutil::writeText(folder.file("XYVOL.1.compact-new"), "half a volume");
    fs::create_directory(folder.file("compact-backup-1"));
    fs::create_directory(folder.file("compact-backup-2"));
    testutil::writeText(folder.file("compact-backup-2/XYVOL.0"), "an old volume");
    game::Game g;
    std::string error;
    ASSERT_TRUE(game::openGame(folder.path(), g, &error)) << error;
    ASSERT_TRUE(game::writePicture(g, 5, kNew, &error)) << error;
    EXPECT_FALSE(fs::exists(folder.file("XYVOL.1.compact-new")));
    EXPECT_FALSE(fs::exists(folder.file("compact-backup-1")));
    EXPECT_TRUE(fs::exists(folder.file("compact-backup-2/XYVOL.0")));
}

// A volume far longer than any offset reaches (a sparse file): only what the
// directory can point at is read, and the listing counts the rest as unused.
TEST_F(GameWriterTest, OnlyWhatAnOffsetReachesIsReadOfALongVolume) {
    testutil::TempDir folder;
    sampleGame(3).write(folder.path());
    const std::uintmax_t length = std::uintmax_t(64) << 20;
    fs::resize_file(folder.file("XYVOL.1"), length);
    game::Game g;
    std::string error;
    ASSERT_TRUE(game::openGame(folder.path(), g, &error)) << error;
    EXPECT_LE(g.volumes.at(1).size(), game::format::kVolumeReach + game::format::kV3Header +
                                          game::format::kMaxResourceSize);
    EXPECT_EQ(g.volumeLengths.at(1), length);
    EXPECT_EQ(game::readPicture(g, 3, &error), kPic3);

    const auto r = testutil::run(testutil::tandrel() + " --list " + testutil::quote(folder.path()));
    EXPECT_EQ(r.status, 0) << r.output;
    const std::size_t used = 7 + 6 + 7 + kPic3.size();
    EXPECT_NE(r.output.find("2 volumes, " + std::to_string(length - used) + " unused bytes"), std::string::npos)
        << r.output;

    // A new picture goes into a new volume: this one is past its reach.
    ASSERT_TRUE(game::writePicture(g, 5, kNew, &error)) << error;
    EXPECT_EQ(game::findEntry(g, ResourceType::Picture, 5)->volume, 2);
    EXPECT_EQ(fs::file_size(folder.file("XYVOL.1")), length);
}

}  // namespace

// Compaction under hostile journals, file modes and failing flushes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "fsync_fault.h"
#include "game_helpers.h"

namespace {

namespace fs = std::filesystem;
using game::Bytes;
using game::ResourceType;
using gametest::GameBuilder;
using gametest::snapshot;

// A version-2 game with 40 unused bytes in VOL.0.
GameBuilder wastefulGame() {
    GameBuilder g;
    g.plain(ResourceType::Logic, 0, 0, gametest::bytes("logic zero"));
    // The gap lies between logic 0 and picture 1 in VOL.0, so closing it moves picture 1 and
    // changes VOL.0 and PICDIR. View 2 sits alone in VOL.1, which has nothing to remove. The tests
    // below rely on exactly these two files being replaced.
    g.junk(0, 40);
    g.plain(ResourceType::Picture, 1, 0, gametest::samplePicture(120, 3));
    g.plain(ResourceType::View, 2, 1, gametest::bytes("a view"));
    return g;
}

// Every entry under `folder`, links and folders too, with what it is.
std::map<std::string, std::string> tree(const std::string& folder) {
    std::map<std::string, std::string> entries;
    // The iterator does not go into links to folders, so a planted link to the outside folder
    // appears as one entry and its target is not walked through it.
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).string();
        // The link test has to come first: is_directory and is_regular_file follow links and would
        // report a link as whatever it points to.
        if (e.is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            entries[name] = "folder";
        } else if (e.is_regular_file()) {
            entries[name] = testutil::readText(e.path());
        } else {
            // A pipe ends up here. Reading it as text would wait for a writer that never comes.
            entries[name] = "another kind of file";
        }
    }
    return entries;
}

mode_t modeOf(const std::string& path) {
    struct stat st{};
    // The mask drops the file type and keeps the permission, set-id and sticky bits. A file that
    // cannot be examined gives 0, which is none of the modes expected below.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(GameCompactionTest, AJournalNamingAnythingButTheGamesOwnFilesIsRefused) {
    struct Case {
        const char* name;
        std::string journal;
        // Puts on disk what a case needs besides the journal text. It runs once the game is
        // written and before the journal is; null when the text alone makes the case.
        std::function<void(const std::string& game, const std::string& outside)> plant = nullptr;
    };
    // A journal is this line followed by one line for each rename: source, tab, destination. Cases
    // that start with it are well formed, so it is the rename they ask for that must be refused.
    const std::string head = "tandrel compaction journal\n";
    const Case cases[] = {
        {"a file from another folder into the game", head + "../outside/victim\tVOL.5\n"},
        {"a game file out to another folder", head + "VOL.0\t../outside/VOL.0\n"},
        {"an absolute path", head + "VOL.0\t/tmp/VOL.0\n"},
        {"out through the backup folder's name", head + "VOL.0\tcompact-backup-1/../../outside/VOL.0\n",
         [](const std::string& g, const std::string&) { fs::create_directory(g + "/compact-backup-1"); }},
        {"a backup folder that is a link out", head + "VOL.0\tcompact-backup-1/VOL.0\n",
         [](const std::string& g, const std::string& o) { fs::create_directory_symlink(o, g + "/compact-backup-1"); }},
        {"a new file that is a link to another file", head + "VOL.0.compact-new\tVOL.0\n",
         [](const std::string& g, const std::string& o) { fs::create_symlink(o + "/victim", g + "/VOL.0.compact-new"); }},
        {"a file that is not the game's", head + "notes.txt\tcompact-backup-1/notes.txt\n",
         [](const std::string& g, const std::string&) {
             // Both the backup folder and notes.txt exist, so this rename could be carried out. It
             // has to be refused for the file's name alone.
             fs::create_directory(g + "/compact-backup-1");
             testutil::writeText(g + "/notes.txt", "mine");
         }},
        {"a new file put over another game file", head + "VOL.1.compact-new\tVOL.0\n",
         [](const std::string& g, const std::string&) { testutil::writeText(g + "/VOL.1.compact-new", "x"); }},
        {"a backup taken back", head + "compact-backup-1/VOL.0\tVOL.0\n",
         [](const std::string& g, const std::string&) { fs::create_directory(g + "/compact-backup-1"); }},
        {"a file in a subfolder", head + "sub/VOL.0.compact-new\tsub/VOL.0\n"},
        {"not a journal at all", "rename everything\nVOL.0\tVOL.9\n"},
        {"a pipe, never to be waited on", "",
         [](const std::string& g, const std::string&) { ASSERT_EQ(mkfifo((g + "/tandrel-compact.journal").c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir top;
        // Both folders lie under `top`, so a single tree() of it shows a change outside the game
        // as well as one inside.
        const std::string gameDir = top.file("game"), outside = top.file("outside");
        fs::create_directory(gameDir);
        fs::create_directory(outside);
        wastefulGame().write(gameDir);
        testutil::writeText(outside + "/victim", "someone else's file");
        if (c.plant) c.plant(gameDir, outside);
        // An empty text marks the pipe case, where `plant` has already made the journal. Opening
        // that pipe for writing here would block, since nothing reads it.
        if (!c.journal.empty()) testutil::writeText(gameDir + "/tandrel-compact.journal", c.journal);
        // Taken with the journal in place, so the comparisons below also demand that the refused
        // journal itself stays.
        const auto before = tree(top.path());

        // The game opens, says why the journal was refused, and stays as it is.
        game::Game g;
        std::string error, message;
        // A refused journal does not fail the open: the game can still be read, and the reason
        // arrives as its single note instead of in `error`.
        ASSERT_TRUE(game::openGame(gameDir, g, &error)) << error;
        ASSERT_EQ(g.notes.size(), 1u);
        EXPECT_NE(g.notes[0].find("tandrel-compact.journal: "), std::string::npos) << g.notes[0];
        EXPECT_NE(g.notes[0].find("the journal is refused and nothing in it done"), std::string::npos) << g.notes[0];
        EXPECT_EQ(tree(top.path()), before);
        // Read-only: neither a picture nor a compaction is written.
        EXPECT_FALSE(game::writePicture(g, 1, gametest::samplePicture(30, 1), &error));
        // rfind with position 0 can match only at the very start, so this checks how the message
        // begins.
        EXPECT_EQ(error.rfind("nothing written: ", 0), 0u) << error;
        EXPECT_NE(error.find("read-only until the journal is removed"), std::string::npos) << error;
        // This call gets the folder and not `g`, so it has to find and refuse the journal by
        // itself.
        EXPECT_FALSE(game::compactGame(gameDir, &message, &error));
        EXPECT_EQ(error.rfind("nothing compacted: ", 0), 0u) << error;
        EXPECT_EQ(tree(top.path()), before);
    }

    // From the command line too: listed with the note, not written.
    testutil::TempDir top;
    fs::create_directory(top.file("game"));
    wastefulGame().write(top.file("game"));
    testutil::writeText(top.file("victim"), "mine");
    // The victim exists one level above the game and VOL.7 is free, so the rename would succeed if
    // it were tried. The last two checks look at both ends of it.
    testutil::writeText(top.file("game/tandrel-compact.journal"), head + "../victim\tVOL.7\n");
    auto r = testutil::run(testutil::tandrel() + " --list " + testutil::quote(top.file("game")));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\"../victim\" -> \"VOL.7\" is not a rename of the game's own files"), std::string::npos)
        << r.output;
    r = testutil::run(testutil::tandrel() + " --compact " + testutil::quote(top.file("game")));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(fs::exists(top.file("victim")));
    EXPECT_FALSE(fs::exists(top.file("game/VOL.7")));
}

TEST(GameCompactionTest, KeepsEachFilesMode) {
    testutil::TempDir dir;
    wastefulGame().write(dir.path());
    // VOL.0 and PICDIR are replaced by new files, which must take over the modes of the old ones;
    // LOGDIR is left in place. Three different modes rule out one fixed mode for all.
    fs::permissions(dir.file("VOL.0"), fs::perms(0600));
    fs::permissions(dir.file("PICDIR"), fs::perms(0640));
    fs::permissions(dir.file("LOGDIR"), fs::perms(0604));
    std::string message, error;
    ASSERT_TRUE(game::compactGame(dir.path(), &message, &error)) << error;
    EXPECT_NE(message.find("compacted, 40 unused bytes removed from 1 volume"), std::string::npos) << message;
    EXPECT_EQ(modeOf(dir.file("VOL.0")), 0600u);
    EXPECT_EQ(modeOf(dir.file("PICDIR")), 0640u);
    EXPECT_EQ(modeOf(dir.file("LOGDIR")), 0604u);
    // The backup keeps the owner-only mode too; otherwise the old contents would become readable
    // to others.
    EXPECT_EQ(modeOf(dir.file("compact-backup-1/VOL.0")), 0600u);
}

TEST(GameCompactionTest, RefusesAGameThatIsReadOnlyAsPictureWritingDoes) {
    // Read-only by a file's mode; the folder may be written (so this holds
    // without root, and for root, whom the modes alone stop).
    // The two files this compaction replaces (LOGDIR and VOL.1 stay).
    for (const char* file : {"VOL.0", "PICDIR"}) {
        SCOPED_TRACE(file);
        testutil::TempDir dir;
        wastefulGame().write(dir.path());
        fs::permissions(dir.file(file), fs::perms(0444));
        const auto before = tree(dir.path());
        std::string message, error;
        EXPECT_FALSE(game::compactGame(dir.path(), &message, &error));
        // The whole message is compared, so it must name the very file that blocks the compaction,
        // with its path.
        EXPECT_EQ(error, "nothing compacted: the game is read-only (" + dir.file(file) + " cannot be written)");
        EXPECT_EQ(tree(dir.path()), before);
        EXPECT_EQ(modeOf(dir.file(file)), 0444u);
        if (std::string(file) == "PICDIR") {  // the writer appends to VOL.1, not VOL.0
            game::Game g;
            // Setting the folder is enough, because writePicture reads the game from there itself.
            g.folder = dir.path();
            EXPECT_FALSE(game::writePicture(g, 1, gametest::samplePicture(30, 1), &error));
            EXPECT_NE(error.find("the game is read-only"), std::string::npos) << error;
        }
    }
}

TEST(GameCompactionTest, AFailedLastFlushSaysTheCompactionIsCompleteButUnconfirmed) {
    // The flushes of one compaction, counted on a copy.
    testutil::TempDir reference;
    wastefulGame().write(reference.path());
    std::string message, error;
    // Counting starts at zero, so `flushes` covers one compaction. The blocks below build the same
    // game, so the same count picks out the flush that is to fail.
    fsyncfault::reset();
    ASSERT_TRUE(game::compactGame(reference.path(), &message, &error)) << error;
    const long flushes = fsyncfault::calls();
    // With at least three flushes, `flushes - 1` is a real flush that still has another before it.
    ASSERT_GE(flushes, 3);
    auto compacted = snapshot(reference.path());

    // The last: the folder after the journal was removed.
    {
        testutil::TempDir dir;
        wastefulGame().write(dir.path());
        fsyncfault::Armed fault(flushes);
        // This counts as success because the journal is gone and nothing is left to finish. The
        // doubt about the disk goes into `message`, not `error`.
        ASSERT_TRUE(game::compactGame(dir.path(), &message, &error)) << error;
        EXPECT_NE(message.find(": compacted, 40 unused bytes removed from 1 volume; the old files are kept in " +
                               dir.file("compact-backup-1") + " until you remove it; but the folder " + dir.path() +
                               " cannot be flushed (Input/output error), so it is not confirmed that the change is "
                               "on the disk"),
                  std::string::npos)
            << message;
        EXPECT_FALSE(fs::exists(dir.file("tandrel-compact.journal")));
        EXPECT_EQ(snapshot(dir.path()), compacted);
    }
    // The one before: the folder after the renames, with the journal still
    // there; the next open finishes it.
    {
        testutil::TempDir dir;
        wastefulGame().write(dir.path());
        {
            // The inner block ends the fault before openGame runs, so finishing the compaction
            // does not meet it again.
            fsyncfault::Armed fault(flushes - 1);
            EXPECT_FALSE(game::compactGame(dir.path(), &message, &error));
        }
        EXPECT_NE(error.find("the compaction is not finished: every file of the compaction is in place, but the "
                             "folder " + dir.path() + " cannot be flushed: Input/output error; the journal stays, "
                             "and opening the game again finishes it"),
                  std::string::npos)
            << error;
        EXPECT_TRUE(fs::exists(dir.file("tandrel-compact.journal")));
        game::Game g;
        ASSERT_TRUE(game::openGame(dir.path(), g, &error)) << error;
        EXPECT_EQ(snapshot(dir.path()), compacted);
    }
}

}  // namespace

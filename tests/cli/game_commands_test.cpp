// The command-line modes on game folders, run as the program.
#include <gtest/gtest.h>

#include <filesystem>

#include "game_helpers.h"

namespace {

namespace fs = std::filesystem;
using game::Bytes;
using game::ResourceType;
using gametest::GameBuilder;

// Runs the program as a separate process on game folders built on disk, and checks exit status,
// printed text and the files left behind. Tests begin with a temporary folder that smallGame()
// fills; tandrel() then runs one command line on it, with paths quoted for the shell. The insert,
// extract and compact steps of one test share a game folder, so their order matters: compacting
// finds the space that the insert freed. The refusal tests compare the game's files before and
// after, since a failed command must leave them unchanged.
testutil::Run tandrel(const std::string& args) { return testutil::run(testutil::tandrel() + " " + args); }

// The order of the calls fixes the offsets other tests expect. In volume 0 a resource takes 7
// bytes of header plus its data: the logic fills 0 to 11, picture 2 starts at 12, picture 10 at 12
// + 7 + 4 = 23, and the 9 bytes of junk follow at 34. Picture 4 is alone in volume 1, at offset 0.
GameBuilder smallGame() {
    GameBuilder g;
    g.version = 3;
    g.plain(ResourceType::Logic, 0, 0, gametest::bytes("logic"));
    // Five bytes are stored as four, because the arguments after 0xF0 and 0xF2 take half a byte
    // each: 2 + 1 + 2 + 1 + 2 half bytes make 8.
    g.packed(2, 0, {0xF0, 0x01, 0xF2, 0x03, 0xFF});
    g.plain(ResourceType::Picture, 10, 0, {0xF6, 0x01, 0x02, 0xFF});
    g.junk(0, 9);
    g.lzw(ResourceType::Picture, 4, 1, Bytes(50, 0xF7));
    return g;
}

TEST(GameCommandsTest, ListShowsEveryPictureAndASummary) {
    testutil::TempDir dir;
    smallGame().write(dir.path());
    const auto r = tandrel("--list " + testutil::quote(dir.path()));
    EXPECT_EQ(r.status, 0);
    // The whole output is compared, so column widths count too. Pictures come in number order, not
    // in the order they were added, and the totals are 4 + 13 + 4 = 21 stored and 5 + 50 + 4 = 59
    // uncompressed; the logic is in neither sum.
    EXPECT_EQ(r.output,
              "picture      volume   offset  stored   size  storage\n"
              "PICTURE.2         0       12       4      5  picture-compressed\n"
              "PICTURE.4         1        0      13     50  LZW\n"
              "PICTURE.10        0       23       4      4  as is\n"
              "3 pictures in AGI version 3 game XY " + dir.path() +
                  ": 21 bytes stored, 59 uncompressed; 2 volumes, 9 unused bytes\n");
}

TEST(GameCommandsTest, InsertThenExtract) {
    testutil::TempDir dir, files, out;
    smallGame().write(dir.path());
    const std::string p2 = std::string("\xF0\x05\xF6\x01\x02\xFF", 6);
    const std::string p7(3000, '\xF8');
    testutil::writeText(files.file("picture.2"), p2);
    // Picture 2 replaces one the game has and picture 7 is new, so the extract below finds four
    // pictures: 2, 4, 7 and 10. The lower-case file name is accepted as well.
    testutil::writeText(files.file("PICTURE.7"), p7);
    auto r = tandrel("--insert " + testutil::quote(dir.path()) + " " + testutil::quote(files.file("picture.2")) +
                     " " + testutil::quote(files.file("PICTURE.7")));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "2 pictures written into " + dir.path() + "\n");

    r = tandrel("--extract " + testutil::quote(dir.path()) + " --output " + testutil::quote(out.file("pics")));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "4 pictures written to " + out.file("pics") + "\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out.file("pics"))) names.push_back(e.path().filename().string());
    // A directory is read in no fixed order, so the names are sorted first. They sort as text,
    // which puts PICTURE.10 before PICTURE.2.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"PICTURE.10", "PICTURE.2", "PICTURE.4", "PICTURE.7"}));
    EXPECT_EQ(testutil::readText(out.file("pics/PICTURE.2")), p2);
    EXPECT_EQ(testutil::readText(out.file("pics/PICTURE.7")), p7);
    EXPECT_EQ(testutil::readText(out.file("pics/PICTURE.4")), std::string(50, '\xF7'));
    EXPECT_EQ(testutil::readText(out.file("pics/PICTURE.10")), std::string("\xF6\x01\x02\xFF", 4));

    // The old picture 2 (7 + 4 bytes) and the 9 bytes of junk go.
    r = tandrel("--compact " + testutil::quote(dir.path()));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("compacted, 20 unused bytes removed from 1 volume; the old files are kept in " +
                            dir.path() + "/compact-backup-1"),
              std::string::npos)
        << r.output;
}

TEST(GameCommandsTest, FaultsGiveAMessageAndAStatus) {
    testutil::TempDir dir, other;
    GameBuilder damaged = smallGame();
    // This adds a directory entry for picture 6 pointing at offset 4000, far past the 43 bytes
    // built into volume 0. The other pictures stay intact, yet one bad entry is enough to stop
    // each of the four game commands.
    damaged.entry(ResourceType::Picture, 6, 0, 4000);
    damaged.write(dir.path());
    testutil::writeText(other.file("notes.txt"), "");
    testutil::writeText(other.file("PICTURE.3"), "\xFF");
    testutil::writeText(other.file("pic3"), "\xFF");
    const std::string game = testutil::quote(dir.path());
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    // Status 1 means the command was understood but the game or its data stopped it; status 2
    // means the command line itself was wrong. The pic3 case uses the damaged game and still
    // expects 2, so a bad file name has to be reported ahead of the game's fault.
    const Case cases[] = {
        {"--list " + game, 1, "XYDIR: PICTURE 6: offset 4000 is past the end of XYVOL.0"},
        {"--extract " + game + " --output " + testutil::quote(other.file("out")), 1, "PICTURE 6: offset 4000"},
        {"--insert " + game + " " + testutil::quote(other.file("PICTURE.3")), 1, "nothing written: XYDIR: PICTURE 6"},
        {"--compact " + game, 1, "nothing compacted: XYDIR: PICTURE 6"},
        {"--list " + testutil::quote(other.path()), 1, "not an AGI game"},
        {"--insert " + game + " " + testutil::quote(other.file("pic3")), 2, "not named PICTURE.<n>"},
        {"--list", 2, "usage: tandrel --list GAMEDIR"},
        {"--extract " + game, 2, "usage: tandrel --extract GAMEDIR --output DIR"},
        {"--insert " + game, 2, "usage: tandrel --insert"},
    };
    const std::string before = testutil::readText(dir.file("XYVOL.0")) + testutil::readText(dir.file("XYDIR"));
    for (const Case& c : cases) {
        const auto r = tandrel(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    }
    // The extract has to fail before it creates its output folder, not leave an empty one behind.
    EXPECT_FALSE(fs::exists(other.file("out")));
    EXPECT_EQ(testutil::readText(dir.file("XYVOL.0")) + testutil::readText(dir.file("XYDIR")), before);
}

// Every file is checked as the editor checks a picture file it loads; one
// that is no picture refuses the whole command, named, and nothing is written.
TEST(GameCommandsTest, InsertRefusesFilesThatAreNoPictures) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // The PNG and JPEG bytes contain zeros, so their lengths, 16 and 10, are given; without them
    // the string would end at the first zero. In the last case 0xF0 is byte 0 and its argument
    // byte 1, which puts the unknown code 0xFB at offset 2.
    const Case cases[] = {
        {"empty", "", "the file is empty"},
        {"random bytes", "\x13\x99\x42\x07\xFF", "not a picture file (no picture code first)"},
        {"a PNG image", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "an image, not a picture file (PNG)"},
        {"a JPEG image", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), "an image, not a picture file (JPEG)"},
        {"an unknown code", "\xF0\x01\xFB\x10\xFF", "a damaged picture file: unknown picture code 0xFB at byte offset 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir dir, files;
        smallGame().write(dir.path());
        const auto before = gametest::snapshot(dir.path());
        // A good picture comes before the bad one on the command line. If files were written as
        // they were checked, picture 2 would already be replaced when picture 7 is refused, and
        // the snapshots would differ.
        testutil::writeText(files.file("PICTURE.2"), std::string("\xF0\x05\xF6\x01\x02\xFF", 6));
        testutil::writeText(files.file("PICTURE.7"), c.bytes);
        const auto r = tandrel("--insert " + testutil::quote(dir.path()) + " " +
                               testutil::quote(files.file("PICTURE.2")) + " " + testutil::quote(files.file("PICTURE.7")));
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(r.output, "tandrel: " + files.file("PICTURE.7") + ": " + c.message + "; nothing written\n");
        EXPECT_EQ(gametest::snapshot(dir.path()), before);
    }
}

}  // namespace

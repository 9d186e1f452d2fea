// The platform layer: drives and paths, files, the mouse driver, the screens.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <thread>

#include "platform/platform.h"
#include "screen/mouse.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// Checks DOS-style calls against their effect on the real file system and on the global
// platform::state. The path tests share a small tree of names in mixed case, and this helper turns
// its real path into the upper-case backslash form, so that lookups must find their way back to
// the names on disk. The mouse and screen tests start with resetAll, because the state outlives
// each test, then set or read its fields directly. One test runs a second thread to watch a
// setting that belongs to the whole process.
std::string dosUpper(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    for (char& c : path) c = char(std::toupper(static_cast<unsigned char>(c)));
    return path;
}

class PathTest : public testutil::EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        fs::create_directories(dir.path() + "/pics/sub");
        testutil::writeText(dir.file("pics/picture.1"), "a");
        testutil::writeText(dir.file("pics/Picture.22"), "b");
        testutil::writeText(dir.file("pics/notes.txt"), "c");
        // A directory whose name fits picture.*: the search has to leave it out, and a save onto
        // it has to fail.
        fs::create_directories(dir.path() + "/pics/picture.dir");
    }
    testutil::TempDir dir;
};

TEST_F(PathTest, ResolvesEveryComponentWithoutRegardToCase) {
    const std::string real = dir.file("pics/picture.1");
    struct Case {
        std::string path;
        // Lets the last component be missing, and it alone: PICTURE.5 in pics resolves with the
        // caller's spelling, while anything under the missing NOPE does not.
        bool mayCreate;
        std::optional<std::string> expected;
    };
    // dosUpper also changes the temporary directory's own path, so components are matched from the
    // root down, not just the file name. Drive C in either case is the root of the file system,
    // other drives do not resolve, and .. at the root stays there.
    const Case cases[] = {
        {dir.path() + "/pics/picture.1", false, real},
        {dosUpper(dir.path()) + "\\PICS\\PICTURE.1", false, real},
        {"C:" + dosUpper(dir.path()) + "\\PICS\\PICTURE.1", false, real},
        {"c:" + dir.path() + "/PICS/sub/../picture.1", false, real},
        {dosUpper(dir.path()) + "\\PICS\\PICTURE.22", false, dir.file("pics/Picture.22")},
        {dosUpper(dir.path()) + "\\PICS\\PICTURE.5", false, std::nullopt},
        {dosUpper(dir.path()) + "\\PICS\\PICTURE.5", true, dir.file("pics/PICTURE.5")},
        {dosUpper(dir.path()) + "\\PICS\\PICTURE.1", true, real},  // an existing file of another case
        {dosUpper(dir.path()) + "\\NOPE\\PICTURE.5", true, std::nullopt},
        {"D:\\", false, std::nullopt},
        {"A:" + dir.path(), false, std::nullopt},
        {"C:\\", false, "/"},
        {"\\..\\..", false, "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::resolvePath(c.path, c.mayCreate), c.expected) << c.path;
}

TEST_F(PathTest, ChangeDirectoryAndCurrentDirectory) {
    // Drives count from 0 for A, so 2 is C and the 3 further down is D.
    EXPECT_EQ(platform::currentDrive(), 2);
    ASSERT_TRUE(platform::changeDirectory("C:" + dosUpper(dir.path()) + "\\PICS"));
    EXPECT_EQ(fs::current_path(), fs::path(dir.path() + "/pics"));
    // The expected form has no drive and no leading backslash, and keeps the case on disk:
    // /tmp/x/pics becomes tmp\x\pics.
    std::string expected = dir.path().substr(1) + "/pics";
    std::replace(expected.begin(), expected.end(), '/', '\\');
    EXPECT_EQ(platform::currentDirectory(2), expected);
    EXPECT_TRUE(platform::changeDirectory("SUB"));
    EXPECT_TRUE(platform::changeDirectory(".."));
    EXPECT_EQ(fs::current_path(), fs::path(dir.path() + "/pics"));
    EXPECT_FALSE(platform::changeDirectory("PICTURE.1"));  // a file
    EXPECT_FALSE(platform::changeDirectory("MISSING"));
    EXPECT_FALSE(platform::changeDirectory("D:\\"));
    EXPECT_EQ(platform::currentDirectory(3), std::nullopt);
    platform::setCurrentDrive(0);  // no drive A: the current drive stays
    EXPECT_EQ(platform::currentDrive(), 2);
    // The refused changes above must have left the process where it was.
    EXPECT_EQ(fs::current_path(), fs::path(dir.path() + "/pics"));
}

TEST_F(PathTest, FindFilesMatchesWithoutCaseAndReturnsRealNames) {
    auto names = platform::findFiles(dosUpper(dir.path()) + "\\PICS", "picture.*");
    std::sort(names.begin(), names.end());
    // Upper case sorts before lower case, so Picture.22 comes first.
    EXPECT_EQ(names, (std::vector<std::string>{"Picture.22", "picture.1"}));  // not the directory
    EXPECT_TRUE(platform::findFiles(dir.path() + "/missing", "*").empty());
}

TEST_F(PathTest, SavingReplacesTheFileOfAnotherCase) {
    ASSERT_TRUE(platform::writeFileReplacing(dosUpper(dir.path()) + "\\PICS\\PICTURE.22", {1, 2, 0xFF}));
    EXPECT_EQ(testutil::readText(dir.file("pics/Picture.22")), std::string("\x01\x02\xFF"));
    EXPECT_FALSE(fs::exists(dir.file("pics/PICTURE.22")));
    // Neither the spelling saved to nor the one on disk: reading ignores case as well.
    auto bytes = platform::readFile(dir.file("pics/picture.22"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{1, 2, 0xFF}));
}

TEST_F(PathTest, AFailedWriteLeavesTheOldFile) {
    std::string error;
    EXPECT_FALSE(platform::writeFileReplacing(dir.file("pics/picture.dir"), {1}, &error));
    EXPECT_EQ(error, "is a directory");
    EXPECT_FALSE(platform::writeFileReplacing(dir.file("missing/picture.1"), {1}, &error));
    // A full disk: the write fails and the old content stays.
    if (fs::exists("/dev/full")) {
        fs::create_symlink("/dev/full", dir.file("pics/full"));
        EXPECT_FALSE(platform::writeFileReplacing(dir.file("pics/full"), std::vector<std::uint8_t>(100, 1), &error));
        // Renaming a finished temporary file over the link would succeed and put a regular file in
        // its place. The link must survive, with the write going to the device and failing there.
        EXPECT_TRUE(fs::is_symlink(dir.file("pics/full")));
    }
    EXPECT_EQ(testutil::readText(dir.file("pics/picture.1")), "a");
    for (auto& entry : fs::directory_iterator(dir.path() + "/pics"))
        EXPECT_EQ(entry.path().filename().string().rfind(".tandrel-", 0), std::string::npos) << entry.path();
}

// A new file takes the process's mask, and saving never changes the mask,
// not even for a moment: another thread creating a file meanwhile (a batch
// render) gets the mask too.
TEST_F(PathTest, SavesKeepTheFileModeMaskForEveryThread) {
    // With mask 027 a file created with 0666 gets 0666 & ~027 = 0640, the mode both threads check
    // for.
    const mode_t old = umask(027);
    EXPECT_EQ(platform::fileModeMask(), 027u);
    std::atomic<bool> saving{true};
    std::atomic<int> unmasked{0};
    std::thread other([&] {
        const std::string probe = dir.file("probe");
        while (saving) {
            // O_EXCL insists on a new file, because the mask is applied only at creation; an
            // existing probe would keep its old mode.
            const int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
            if (fd < 0) continue;
            struct stat st{};
            // The mask belongs to the process, not the thread. If a save set it to 0 even briefly,
            // a probe created then would come out as 0666.
            if (fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0640) ++unmasked;
            ::close(fd);
            ::unlink(probe.c_str());
        }
    });
    // Many rounds of both kinds of save give the probing thread many chances to hit a short change
    // of the mask.
    for (int i = 0; i < 300; ++i) {
        const std::string name = "pics/new." + std::to_string(i);
        ASSERT_TRUE(platform::writeFileReplacing(dir.file(name), {1}));
        ASSERT_TRUE(platform::writeFileExact(dir.file(name + ".png"), {1}));
        struct stat st{};
        ASSERT_EQ(stat(dir.file(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << name;
    }
    saving = false;
    // The thread has to be finished before the count is final and before the mask is put back.
    other.join();
    EXPECT_EQ(unmasked, 0);
    EXPECT_EQ(platform::fileModeMask(), 027u);
    // Later tests in this process would otherwise create their files under 027.
    umask(old);
}

// With 0 as visible, the counter goes from -1 after the reset to 0, stays 0 on the second show,
// then takes -1, -2, -1 and 0. Had the second show counted to 1, a single hide would leave the
// pointer visible.
TEST(MouseTest, HideShowCounterNests) {
    testutil::resetAll();
    EXPECT_EQ(screen::initMouse(), -1);
    EXPECT_FALSE(platform::mouseVisible());  // a reset leaves the pointer hidden
    screen::showCursor();
    EXPECT_TRUE(platform::mouseVisible());
    screen::showCursor();  // never above 0
    screen::hideCursor();
    EXPECT_FALSE(platform::mouseVisible());
    screen::hideCursor();
    screen::showCursor();
    EXPECT_FALSE(platform::mouseVisible());  // the caller's hide still holds
    screen::showCursor();
    EXPECT_TRUE(platform::mouseVisible());
    platform::state.mousePresent = false;
    EXPECT_EQ(screen::initMouse(), 0);
}

TEST(MouseTest, GetPositionHalvesDriverX) {
    testutil::resetAll();
    // Driver x, driver y and the expected x. The driver counts 640 columns for 320 pixels, so x is
    // halved and rounded down: 321 gives 160 and 1 gives 0. y passes unchanged.
    const int cases[][3] = {{639, 199, 319}, {0, 0, 0}, {1, 5, 0}, {2, 5, 1}, {321, 100, 160}};
    for (const auto& c : cases) {
        platform::state.mouseX = c[0];
        platform::state.mouseY = c[1];
        platform::state.mouseButtons = 3;
        int buttons = 0, x = 0, y = 0;
        screen::getPosition(&buttons, &x, &y);
        EXPECT_EQ(x, c[2]);
        EXPECT_EQ(y, c[1]);
        EXPECT_EQ(buttons, 3);
    }
    // The state still holds buttons 3 from the loop, so the 0 must come from the missing mouse.
    platform::state.mousePresent = false;  // without a mouse no button is reported
    int buttons = 0, x = 0, y = 0;
    screen::getPosition(&buttons, &x, &y);
    EXPECT_EQ(buttons, 0);
}

TEST(ScreenTest, GraphicsModeResetsThePalette) {
    testutil::resetAll();
    platform::Rgb6 grey{9, 9, 9};
    // Spoils entry 16, so that finding it black below proves the mode change reloaded it.
    platform::setPalette(16, 1, &grey);
    platform::graphicsMode();
    // A reference to the live palette: the checks after the second setPalette see the new values
    // through it.
    const auto& p = platform::state.palette;
    EXPECT_EQ(p[0], (platform::Rgb6{0, 0, 0}));
    EXPECT_EQ(p[1], (platform::Rgb6{0, 0, 42}));
    // Entry 6 is brown: its green is 21, where plain dark yellow would have 42.
    EXPECT_EQ(p[6], (platform::Rgb6{42, 21, 0}));
    EXPECT_EQ(p[8], (platform::Rgb6{21, 21, 21}));
    EXPECT_EQ(p[14], (platform::Rgb6{63, 63, 21}));
    EXPECT_EQ(p[15], (platform::Rgb6{63, 63, 63}));
    EXPECT_EQ(p[16], (platform::Rgb6{0, 0, 0}));
    EXPECT_EQ(p[31], (platform::Rgb6{63, 63, 63}));
    EXPECT_EQ(p[40], (platform::Rgb6{63, 0, 0}));
    std::vector<platform::Rgb6> entries(240, platform::Rgb6{70, 1, 2});  // loaded in one call, 6 bits kept
    // 16 + 240 = 256, so the load ends exactly at entry 255 and entry 15 keeps its white. Of the
    // red value 70 the low 6 bits remain: 70 - 64 = 6.
    platform::setPalette(16, 240, entries.data());
    EXPECT_EQ(p[255], (platform::Rgb6{6, 1, 2}));
    EXPECT_EQ(p[15], (platform::Rgb6{63, 63, 63}));
}

TEST(ScreenTest, TextPrintBreaksLinesAndScrolls) {
    testutil::resetAll();
    platform::textMode();
    platform::textPrint("AB\nC");
    EXPECT_EQ(platform::state.textChars[0], 'A');
    EXPECT_EQ(platform::state.textChars[1], 'B');
    // Cells are stored row by row, 80 to a row, so index 80 is the start of row 1.
    EXPECT_EQ(platform::state.textChars[80], 'C');
    EXPECT_EQ(platform::state.cursorRow, 1);
    EXPECT_EQ(platform::state.cursorColumn, 1);
    // From row 1, 23 line breaks reach row 24, the last one. The 24th scrolls, which moves the C
    // from row 1 to row 0.
    for (int i = 0; i < 24; ++i) platform::textPrint("\n");
    EXPECT_EQ(platform::state.cursorRow, 24);
    EXPECT_EQ(platform::state.textChars[0], 'C');  // scrolled up by one line
    // The last cell of the screen. Attribute 0x1E holds the background 1, blue, in its high digit
    // and the foreground 0xE, yellow, in its low one.
    platform::textPutCell(24, 79, 0xDB, 0x1E);
    EXPECT_EQ(platform::state.textAttrs[24 * 80 + 79], 0x1E);
    platform::textHideCursor();
    EXPECT_FALSE(platform::state.textCursorVisible);

    const platform::ScreenImage image = platform::composeScreen();
    // 80 columns of 8 pixels make 640, and 25 rows of 16 make 400.
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    // The full block in yellow on blue: every pixel of its cell is yellow.
    EXPECT_EQ(image.pixels[(24 * 16 + 5) * 640 + 79 * 8 + 3], 0x0E);
    EXPECT_EQ(image.pixels[0], 0);  // 'C' row 0 is blank: black background
}

}  // namespace

// Files that are too big or no files, and saves under limits and signals:
// reading decides on the opened file, never waits and never reads past its
// limit; a save that cannot finish leaves nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "picture/agicode.h"
#include "platform/platform.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testutil::readBytes;
using testutil::quote;

// Builds files in a temporary directory, reads or saves them through the platform layer, and
// checks the result, the exact error text and what is left in the directory. The read tests walk
// tables of paths and limits. The save tests that set limits or raise signals do so in a forked
// child, because either could end the test runner, and the parent then judges the wait status and
// the directory. File-level variables carry data into hooks and handlers, which capture nothing.
// The last test drives the whole editor with a script.
void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// directory_iterator gives names in no fixed order, so they are sorted before tests compare whole
// lists. Names with a leading dot are listed too, which is how a forgotten temporary file shows
// up.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReadFileTest, OnlyRegularFilesUpToTheLimit) {
    testutil::TempDir dir;
    writeBytes(dir.file("five"), {1, 2, 3, 4, 5});
    fs::create_directory(dir.file("sub"));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // The link itself is no device but its target is, and the target has to decide.
    fs::create_symlink("/dev/null", dir.file("null-link"));
    {
        // A sparse file far larger than any memory: refused before a byte of
        // it is read.
        std::ofstream(dir.file("huge"));
        // 64 << 30 is 2^36 bytes, or 64 GiB. The cast comes before the shift because a 32-bit int
        // cannot hold that.
        fs::resize_file(dir.file("huge"), std::uintmax_t(64) << 30);
    }
    struct Case {
        std::string path;
        // The largest size still accepted: the five bytes pass at 5 and are refused at 4.
        std::size_t limit;
        std::string error;  // empty: read whole
    };
    // /dev/null would read as an empty file and /dev/zero would go on without end, so the kind of
    // file has to decide, not its content.
    const Case cases[] = {
        {dir.file("five"), platform::noLimit, ""},
        {dir.file("five"), 5, ""},
        {dir.file("five"), 4, "larger than 4 bytes"},
        {dir.file("huge"), std::size_t(1) << 20, "larger than 1 MiB"},
        {dir.file("sub"), platform::noLimit, "is a directory"},
        {dir.file("fifo"), platform::noLimit, "not a regular file"},  // no writer: must not wait for one
        {"/dev/null", platform::noLimit, "not a regular file"},
        {"/dev/zero", std::size_t(1) << 20, "not a regular file"},
        {dir.file("null-link"), platform::noLimit, "not a regular file"},
        {dir.file("missing"), platform::noLimit, "No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto bytes = platform::readFile(c.path, &error, c.limit);
        EXPECT_EQ(bytes.has_value(), c.error.empty()) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        if (bytes) {
            EXPECT_EQ(*bytes, Bytes({1, 2, 3, 4, 5}));
        }
        // Cleared so that readFileExact has to set the message itself; the text left by readFile
        // would otherwise pass for it.
        error.clear();
        EXPECT_EQ(platform::readFileExact(c.path, &error, c.limit).has_value(), c.error.empty()) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

TEST(ReadFileTest, AFileLongerThanItsSizeIsCutAtTheLimit) {
    // The system makes this file up as it is read; its size says 0.
    const std::string environ = "/proc/self/environ";
    struct stat st{};
    auto whole = platform::readFile(environ);
    // Without /proc, or with a real size reported, there is nothing to test. The check for an
    // empty result also keeps size() - 1 below from wrapping round to a huge limit.
    if (!whole || whole->empty() || stat(environ.c_str(), &st) != 0 || st.st_size != 0)
        GTEST_SKIP() << "no made-up file here";
    std::string error;
    // The reported size of 0 fits under this limit, so only counting the bytes as they arrive can
    // refuse the file. With 3000 bytes of environment the limit is 2999.
    EXPECT_FALSE(platform::readFile(environ, &error, whole->size() - 1));
    EXPECT_EQ(error, "larger than " + platform::sizeText(whole->size() - 1));
    EXPECT_EQ(platform::readFile(environ, &error, whole->size()), whole);
}

// A whole number of MiB or KiB takes that unit: 64 << 10 is 65536 bytes, 64 KiB. 1000 is no
// multiple of 1024 and stays in bytes.
TEST(ReadFileTest, SizeText) {
    EXPECT_EQ(platform::sizeText(1 << 20), "1 MiB");
    EXPECT_EQ(platform::sizeText(64 << 10), "64 KiB");
    EXPECT_EQ(platform::sizeText(1000), "1000 bytes");
    EXPECT_EQ(platform::sizeText(1), "1 byte");
}

TEST(ReadFileTest, PictureFilesStopAtOneMebibyte) {
    testutil::TempDir dir;
    struct Case {
        std::size_t size;
        bool read;
    };
    for (const Case c : {Case{picture::maxPictureFileSize, true}, Case{picture::maxPictureFileSize + 1, false}}) {
        writeBytes(dir.file("PICTURE.1"), Bytes(c.size, 0xF1));
        std::string error;
        auto codes = picture::readPicture(dir.file("PICTURE.1"), &error);
        EXPECT_EQ(codes.has_value(), c.read) << c.size;
        EXPECT_EQ(error, c.read ? "" : "larger than 1 MiB");
        if (codes) {
            EXPECT_EQ(codes->size(), c.size);
        }
    }
}

// The program with files that are no pictures or scripts: a message at
// once, never a wait. `timeout` only guards the run against a hang.
TEST(ReadFileTest, TheProgramRefusesWhatIsNoRegularFile) {
    testutil::TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    writeBytes(dir.file("big"), Bytes(picture::maxPictureFileSize + 1, 0xF1));
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const std::string out = " --output " + quote(dir.file("out.png"));
    const Case cases[] = {
        {"--render /dev/zero" + out, 1, "tandrel: cannot read picture /dev/zero: not a regular file\n"},
        {"--render " + quote(dir.file("fifo")) + out, 1,
         "tandrel: cannot read picture " + dir.file("fifo") + ": not a regular file\n"},
        {"--render " + quote(dir.file("big")) + out, 1,
         "tandrel: cannot read picture " + dir.file("big") + ": larger than 1 MiB\n"},
        {"--play /dev/zero", 1, "tandrel: /dev/zero: not a regular file\n"},
        {"--play " + quote(dir.file("fifo")), 1, "tandrel: " + dir.file("fifo") + ": not a regular file\n"},
    };
    for (const Case& c : cases) {
        // timeout hands on the program's own exit status and gives 124 when the 20 seconds run
        // out, so a hang fails the comparison with 1.
        auto r = testutil::run("timeout 20 " + testutil::tandrel() + " " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.output, c.message) << c.args;
        EXPECT_FALSE(fs::exists(dir.file("out.png")));
    }
}

// ---- saves -----------------------------------------------------------------

// Runs `body` in a child process; its wait status.
int inChild(const std::function<int()>& body) {
    // fork copies unwritten stdio buffers; flushing first leaves the child no old output to write
    // a second time.
    std::fflush(nullptr);
    const pid_t pid = fork();
    // _exit skips exit handlers and stdio flushing, and keeps the child from running on into the
    // remaining tests. Only the low 8 bits of the body's result reach the parent.
    if (pid == 0) _exit(body());
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Set before the fork, so that the child inherits it.
int hookSignal = 0;
// Worth checking only after a hook that ran in this process: a forked child fills its own copy.
std::vector<std::string> seenByHook;
std::string hookDir;

class SaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeBytes(dir.file("PICTURE.1"), old);
        hookDir = dir.path();
    }
    // A hook set in the test's own process would otherwise run in the saves of later tests.
    void TearDown() override { platform::saveHook = nullptr; }
    testutil::TempDir dir;
    const Bytes old{0xF0, 1, 0xFF};
};

TEST_F(SaveTest, TheFileSizeLimitFailsTheSaveLikeAFullDisk) {
    const int status = inChild([&] {
        rlimit limit{100, 100};
        // A write past this limit raises SIGXFSZ, which by default ends the process. The write
        // reports "File too large" only if that signal is ignored, blocked or handled, hence the
        // check below that the child exited normally.
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const bool saved = platform::writeFileReplacing(dir.file("PICTURE.1"), Bytes(1000, 0xF1), &error);
        // The exit code tells the outcomes apart: 10 is a save that got through despite the limit,
        // 11 a failure with another message.
        return saved ? 10 : error == "File too large" ? 0 : 11;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"PICTURE.1"});  // no temporary file
    EXPECT_EQ(readBytes(dir.file("PICTURE.1")), old);
}

TEST_F(SaveTest, ASignalThatEndsTheProgramRemovesTheTemporaryFile) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        hookSignal = sig;
        const int status = inChild([&] {
            // An ignored signal stays ignored across fork and exec, as SIGHUP does under nohup, so
            // the default action is set explicitly.
            signal(hookSignal, SIG_DFL);
            platform::saveHook = [] {
                seenByHook = entries(hookDir);
                raise(hookSignal);
            };
            platform::writeFileReplacing(dir.file("PICTURE.1"), Bytes(1000, 0xF1));
            return 20;  // never reached
        });
        // The child has to die of the signal itself. Cleaning up and then exiting normally would
        // hide from the parent why it ended.
        ASSERT_TRUE(WIFSIGNALED(status)) << sig;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"PICTURE.1"}) << sig;
        EXPECT_EQ(readBytes(dir.file("PICTURE.1")), old);
    }
}

std::atomic<int> handled{0};

TEST_F(SaveTest, AProgramThatHandlesTheSignalItselfSeesTheSaveThrough) {
    const int status = inChild([&] {
        struct sigaction action{};
        action.sa_handler = [](int) { handled = 1; };
        sigaction(SIGTERM, &action, nullptr);
        platform::saveHook = [] { raise(SIGTERM); };
        const bool saved = platform::writeFileReplacing(dir.file("PICTURE.1"), Bytes(10, 0xF1));
        // Read in the child, where the handler ran; the parent's copy of handled stays 0.
        return saved && handled ? 0 : 30;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"PICTURE.1"});
    EXPECT_EQ(readBytes(dir.file("PICTURE.1")), Bytes(10, 0xF1));
}

TEST_F(SaveTest, LeftoverTemporaryFilesAreRecognisedAndRemovedWhenOld) {
    // One left by a kill two minutes ago, one of a save running now.
    writeBytes(dir.file(".tandrel-save-Ab12Cd"), {1});
    writeBytes(dir.file(".tandrel-save-Ef34Gh"), {2});
    // SetUp has just written PICTURE.1, so its time stands for now, already in the file system's
    // own clock.
    const auto twoMinutesAgo = fs::last_write_time(dir.file("PICTURE.1")) - std::chrono::minutes(2);
    fs::last_write_time(dir.file(".tandrel-save-Ab12Cd"), twoMinutesAgo);
    EXPECT_EQ(platform::findFiles(dir.path(), "*"), std::vector<std::string>{"PICTURE.1"});

    platform::saveHook = [] { seenByHook = entries(hookDir); };
    ASSERT_TRUE(platform::writeFileReplacing(dir.file("PICTURE.2"), {0xFF}));
    // The save's own temporary file is named the same way.
    ASSERT_EQ(seenByHook.size(), 3u);
    EXPECT_EQ(std::count_if(seenByHook.begin(), seenByHook.end(),
                            [](const std::string& n) { return n.rfind(".tandrel-save-", 0) == 0; }),
              2);
    // The recent leftover stays, since a save still running may need it.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{".tandrel-save-Ef34Gh", "PICTURE.1", "PICTURE.2"}));
}

// The editor itself under `ulimit -f`: the save fails with a message, the
// editor goes on and ends normally, and nothing is left behind.
TEST(SaveProgramTest, TheFileSizeLimitDoesNotEndTheEditor) {
    testutil::TempDir dir;
    Bytes big{0xF0, 1};
    // Makes 2 + 1500 * 2 + 1 = 3003 bytes, well over the one block of ulimit -f 1, which is 512 or
    // 1024 bytes depending on the shell.
    for (int i = 0; i < 1500; ++i) big.insert(big.end(), {0xF0, 2});
    big.push_back(0xFF);
    writeBytes(dir.file("PICTURE.1"), big);
    testutil::writeText(dir.file("s.txt"),
                        "menu File \"Load Picture\"\n"
                        "key Enter\nkey Enter\n"                              // here, PICTURE.1
                        "menu File \"Save Picture\"\n"
                        "key Enter\nkey Tab\ntype 2\nkey Enter\n"             // as PICTURE.2
                        "key Enter\n");                                      // the message
    auto r = testutil::run("cd " + quote(dir.path()) + " && ulimit -f 1 && " + testutil::tandrel() + " --play s.txt");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"PICTURE.1", "s.txt"}));
}

}  // namespace

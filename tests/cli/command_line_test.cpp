// The program's command line: --help and --version, files told apart by
// their content, output files used exactly as named, no display, scripts
// that end early, lines too long or quoted in messages, and keys sent
// while a button is held.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "platform/headless/headless.h"
#include "platform/pngio.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using testutil::quote;
using testutil::run;
using testutil::tandrel;

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += char(v);
    return s;
}

TEST(CommandLineTest, HelpListsEveryModeOptionAndKeyAndVersionPrintsTheVersion) {
    const auto help = run(tandrel() + " --help");
    EXPECT_EQ(help.status, 0);
    const char* items[] = {"--play SCRIPT", "--render PICFILE", "--help", "--version", "--screenshot FILE.png",
                           "--output OUT.png", "--priority", "--stretch", "--dither", "a picture file", "an image", "a directory",
                           "L or F1", "P or F2", "S or F3", "F or F4", "B or F5", "TAB", "F10", "Home, End",
                           "Left, Right", "Del", "Esc", "PgUp, PgDn", "F9", "F12", "F11, Alt+Enter", "E ",
                           "Shift+Left/Right", "Ctrl+X/C/V", "Ctrl+arrows"};
    for (const char* item : items) {
        const std::size_t at = help.output.find("\n  " + std::string(item));
        EXPECT_NE(at, std::string::npos) << item << " is not listed on a line of its own";
    }
    const auto version = run(tandrel() + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "tandrel " TANDREL_VERSION "\n");
}

// Without a display the editor ends at once with status 1 and says what
// to do; it never opens an invisible window instead.
TEST(CommandLineTest, NoDisplayEndsAtOnce) {
    const char* environments[] = {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
                                  "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:9999",
                                  "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY="};
    for (const char* environment : environments) {
        const auto r = run(std::string(environment) + " timeout 20 " + tandrel());
        EXPECT_EQ(r.status, 1) << environment << "\n" << r.output;
        EXPECT_NE(r.output.find("no display: the editor needs a window"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("--play and --render work without one"), std::string::npos) << r.output;
    }
}

// Files given to the program are told apart by their content. A session
// with the scripted back end shows what became of them.
class StartFilesTest : public testutil::EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        fs::create_directory(dir.file("pics"));
        testutil::writeText(dir.file("pics/PICTURE.3"), bytes({0xF0, 4, 0xF6, 0, 0, 159, 0, 0xFF}));
        testutil::writeText(dir.file("trace.pcx"), testutil::pcxImage(8, 4, 9));
    }
    struct Seen {
        int status = -1;
        std::string directory;  // the working directory while the editor ran
        std::vector<std::uint8_t> codes;
        std::string currentFile;
        bool backAvail = false;
        std::uint8_t backgroundPixel = 0;
    };
    Seen startWith(const std::vector<std::string>& args) {
        Seen seen;
        auto parsed = headless::parseScript("key Tab\n");
        headless::Backend backend(std::move(parsed.commands));
        editor::dispatchTrace = [&](const std::string&) {
            seen.directory = fs::current_path().string();
            seen.codes = testutil::listCodes();
            seen.currentFile = editor::state.marks.currentFile;
            seen.backAvail = editor::state.view.tracing.has_value();
            if (editor::state.view.tracing) seen.backgroundPixel = editor::state.view.tracing->pixels[0];
        };
        platform::setBackend(&backend);
        seen.status = editor::editorMain(args);
        platform::setBackend(nullptr);
        editor::dispatchTrace = nullptr;
        return seen;
    }

    testutil::TempDir dir;
};

TEST_F(StartFilesTest, APictureAnImageAndADirectoryInAnyOrder) {
    const std::vector<std::uint8_t> picture{0xF0, 4, 0xF6, 0, 0, 159, 0};
    const struct {
        std::vector<std::string> args;
        bool hasPicture, hasImage;
        std::string directory;
    } cases[] = {
        {{dir.file("pics/PICTURE.3")}, true, false, dir.file("pics")},
        {{dir.file("pics/PICTURE.3"), dir.file("trace.pcx")}, true, true, dir.file("pics")},
        {{dir.file("trace.pcx"), dir.file("pics/PICTURE.3")}, true, true, dir.file("pics")},
        {{dir.file("trace.pcx")}, false, true, start.string()},
        {{dir.file("pics")}, false, false, dir.file("pics")},
        {{dir.file("pics"), dir.file("trace.pcx")}, false, true, dir.file("pics")},
    };
    for (const auto& c : cases) {
        const std::string name = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        const Seen seen = startWith(c.args);
        EXPECT_EQ(seen.status, 0) << name;
        EXPECT_EQ(seen.directory, c.directory) << name;
        EXPECT_EQ(seen.codes, c.hasPicture ? picture : std::vector<std::uint8_t>{}) << name;
        EXPECT_EQ(seen.currentFile, c.hasPicture ? "PICTURE.3" : "") << name;
        EXPECT_EQ(seen.backAvail, c.hasImage) << name;
        if (c.hasImage) {
            EXPECT_EQ(seen.backgroundPixel, 9 + 16) << name;
        }
        EXPECT_EQ(fs::current_path(), start) << name;  // back where it started
    }
}

// The lists of the file dialogs start on the picture opened.
TEST_F(StartFilesTest, TheLoadListStartsOnThePictureOpened) {
    testutil::writeText(dir.file("pics/PICTURE.1"), bytes({0xFF}));
    testutil::writeText(dir.file("pics/PICTURE.3"), bytes({0xF0, 2, 0xFF}));
    testutil::writeText(dir.file("pics/PICTURE.2"), bytes({0xFF}));
    // File, Load Picture, the directory as preset, Enter on the list.
    auto parsed = testutil::parseScript("menu File \"Load Picture\"\nkey Enter\nkey Enter\n");
    headless::Backend backend(std::move(parsed.commands));
    platform::setBackend(&backend);
    std::vector<std::uint8_t> loaded;
    editor::dispatchTrace = [&](const std::string& what) {
        if (what == "quit") loaded = testutil::listCodes();
    };
    EXPECT_EQ(editor::editorMain({dir.file("pics/PICTURE.3")}), 0);
    platform::setBackend(nullptr);
    EXPECT_EQ(loaded, (std::vector<std::uint8_t>{0xF0, 2}));
}

TEST_F(StartFilesTest, AnythingElseIsRefusedNamingTheFile) {
    testutil::writeText(dir.file("empty"), "");
    testutil::writeText(dir.file("notes.txt"), "hello\n");
    testutil::writeText(dir.file("damaged"), bytes({0xF0, 4, 0xFC, 0xFF}));
    testutil::writeText(dir.file("PICTURE.4"), bytes({0xF1, 0xFF}));
    testutil::writeText(dir.file("bad.pcx"), std::string(1, '\x0a') + std::string(2000, '\0'));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const std::string picture = dir.file("pics/PICTURE.3");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{dir.file("missing")}, dir.file("missing") + ": No such file or directory"},
        {{dir.file("empty")}, dir.file("empty") + ": the file is empty; expected a picture file"},
        {{dir.file("notes.txt")}, dir.file("notes.txt") + ": not a picture file nor an image (no image signature)"},
        {{dir.file("damaged")},
         dir.file("damaged") + ": a damaged picture file: unknown picture code 0xFC at byte offset 2"},
        {{dir.file("fifo")}, dir.file("fifo") + ": not a regular file"},
        {{picture, dir.file("PICTURE.4")}, dir.file("PICTURE.4") + ": a second picture file"},
        {{dir.file("trace.pcx"), dir.file("trace.pcx")}, dir.file("trace.pcx") + ": a second image"},
        {{picture, dir.path()}, dir.path() + ": a directory as well as a picture file"},
        {{dir.file("bad.pcx")}, "An error occured loading the background picture:\n" + dir.file("bad.pcx") +
                                     "\n(not run-length encoded (uncompressed PCX))"},
    };
    for (const auto& c : cases) {
        const std::string script = dir.file("s.play");
        testutil::writeText(script, "key Tab\n");
        std::string command = "timeout 20 " + tandrel() + " --play " + quote(script);
        for (const auto& a : c.args) command += " " + quote(a);
        const auto r = run(command);
        EXPECT_EQ(r.status, 1) << c.message << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

// Output files are written under the name given, whatever files of
// another case the directory holds.
TEST(OutputFilesTest, NamesAreUsedExactlyAsGiven) {
    testutil::TempDir dir;
    testutil::writeText(dir.file("p.pic"), bytes({0xF0, 1, 0xF6, 0, 0, 10, 10, 0xFF}));
    testutil::writeText(dir.file("s.play"), "screenshot OUT.png\n");
    const struct {
        std::string command;
        const char* given;
        const char* other;
    } cases[] = {
        {"--play s.play --screenshot SHOT.png", "SHOT.png", "shot.png"},
        {"--render p.pic --output PIC.png", "PIC.png", "pic.png"},
        {"--play s.play", "OUT.png", "out.png"},
    };
    for (const auto& c : cases) {
        testutil::writeText(dir.file(c.other), "keep me");
        const auto r = run("cd " + quote(dir.path()) + " && " + tandrel() + " " + c.command);
        EXPECT_EQ(r.status, 0) << c.command << "\n" << r.output;
        EXPECT_EQ(testutil::readText(dir.file(c.other)), "keep me") << c.command;
        EXPECT_TRUE(platform::readRgb(dir.file(c.given))) << c.command;
    }
}

// A Quit in the middle of a script: the rest is reported with its line,
// the final screenshot is still written with the last screen, the status
// is the editor's.
TEST(PlayEndTest, CommandsAfterQuitAreReported) {
    testutil::TempDir dir;
    const std::string quit = "key Tab\nkey Esc\nkey Right\nkey Down\nkey Down\nkey Down\nkey Enter\n";
    const struct {
        std::string script;
        const char* report;
    } cases[] = {
        {quit + "# then\nkey Tab\ntype abc\n", "the editor ended before line 9; the rest of the script was not run\n"},
        {quit + "type abc\nkey Tab\n", "the editor ended before line 8; the rest of the script was not run\n"},
        {quit, nullptr},
    };
    for (const auto& c : cases) {
        testutil::writeText(dir.file("s.play"), c.script);
        fs::remove(dir.file("end.png"));
        const auto r = run("cd " + quote(dir.path()) + " && " + tandrel() + " --play s.play --screenshot end.png");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, c.report ? "tandrel: s.play: " + std::string(c.report) : "") << c.script;
        auto image = platform::readRgb(dir.file("end.png"));
        ASSERT_TRUE(image) << c.script;
        ASSERT_EQ(image->width, 320);
        // The priority screen (red) as it stood when the editor ended.
        const std::uint8_t* p = &image->rgb[std::size_t(9 * 320) * 3];
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{170, 0, 0})) << c.script;
    }
}

// Keys sent while a button is held wait in the keyboard buffer; the release
// behind them is seen, and the keys are read after it.
TEST(PlayEndTest, AKeyWhileAButtonIsHeldIsReadAfterTheRelease) {
    testutil::resetAll();
    auto r = headless::parseScript("press\nkey A\ntype bc\nrelease\nkey D\n");
    ASSERT_EQ(r.error, "");
    headless::Backend backend(std::move(r.commands));
    platform::setBackend(&backend);
    int buttons = 0, x = 0, y = 0;
    platform::mouseRead(buttons, x, y);
    EXPECT_EQ(buttons, 1);
    platform::mouseRead(buttons, x, y);
    EXPECT_EQ(buttons, 0);
    std::string read;
    for (int i = 0; i < 4; ++i) read += char(platform::readKey());
    EXPECT_EQ(read, "AbcD");
    EXPECT_THROW(platform::readKey(), platform::QuitRequest);
    platform::setBackend(nullptr);

    // The whole editor: a click held on the picture area, then P, then the
    // release: the run goes on and the Pen tool is chosen.
    testutil::resetAll();
    r = headless::parseScript("move 100 100\npress\nkey P\nrelease\nmove 120 120\n");
    headless::Backend editorBackend(std::move(r.commands));
    platform::setBackend(&editorBackend);
    std::string tool;
    editor::dispatchTrace = [&](const std::string& what) {
        if (what == "quit") tool = editor::state.marks.tool;
    };
    EXPECT_EQ(editor::editorMain({}), 0);
    EXPECT_EQ(tool, "Pen");
    testutil::resetAll();
}

TEST(ScriptLimitsTest, LongLinesAreRefusedAndTypeStaysOneCommand) {
    const std::string longest(headless::maxLineLength - 5, 'x');
    auto ok = headless::parseScript("key Tab\ntype " + longest + "\r\n");
    ASSERT_EQ(ok.error, "");
    ASSERT_EQ(ok.commands.size(), 2u);  // not one command a character
    EXPECT_EQ(ok.commands[1].file.size(), longest.size());

    const struct {
        std::string line;
    } cases[] = {{"type " + longest + "y"}, {"key " + std::string(200000, 'k')}, {std::string(70000, '#')}};
    for (const auto& c : cases) {
        auto r = headless::parseScript("key Tab\n\n" + c.line + "\nkey Tab\n");
        EXPECT_EQ(r.error.rfind("line 3: longer than 65536 bytes: ", 0), 0u) << r.error.substr(0, 100);
        EXPECT_LE(r.error.size(), 40u + headless::quotedLength + 3);
        EXPECT_TRUE(r.commands.empty());
    }
}

TEST(ScriptLimitsTest, MessagesQuoteAtMostEightyCharactersEscaped) {
    const struct {
        std::string line, quoted;
    } cases[] = {
        {"jump \x1b[31mred", "jump \\x1B[31mred"},
        {"key \x07\x7f", "key \\x07\\x7F"},
        {"move 1 2 3\t4", "move 1 2 3\\x094"},
        {"key caf\xc3\xa9", "key caf\\xC3\\xA9"},
        {"jump " + std::string(200, 'z'), "jump " + std::string(75, 'z') + "..."},
    };
    for (const auto& c : cases) {
        auto r = headless::parseScript(c.line + "\n");
        ASSERT_NE(r.error, "") << c.quoted;
        const std::size_t colon = r.error.rfind(": ");
        EXPECT_EQ(r.error.substr(colon + 2), c.quoted) << r.error;
    }
}

}  // namespace

namespace {

// A script too big for the memory the program may take: a message and
// status 1, never an abort.
TEST(MemoryTest, RunningOutOfMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#else
    testutil::TempDir dir;
    {
        std::ofstream script(dir.file("big.play"));
        for (int i = 0; i < 2000000; ++i) script << "key A\n";
    }
    const auto r = run("ulimit -v 120000 && " + tandrel() + " --play " + quote(dir.file("big.play")));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output, "tandrel: not enough memory\n");
#endif
}

}  // namespace

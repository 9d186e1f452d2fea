// Helpers shared by the tests: temporary directories, running the program,
// resetting the editor's state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

namespace testutil {

// A fresh directory under the system's temporary directory, removed with
// its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readBytes(const std::string& path);
// Picture codes with the end code after them.
std::vector<std::uint8_t> withEnd(std::vector<std::uint8_t> codes);

struct Run {
    int status = -1;     // exit status, or -1 when the program did not exit normally
    std::string output;  // stdout and stderr together
};
// Runs a shell command line.
Run run(const std::string& command);

std::string tandrel();  // the program's path

// A PCX image fit for tracing: 8 bits in one plane, run-length encoded,
// every pixel the literal `colour` (below 0xC0), a palette of zeros.
std::string pcxImage(int width, int height, std::uint8_t colour);
std::string quote(const std::string& s);

// A script parsed as --play parses it: `menu TITLE ENTRY` lines become the
// keys that choose the entry from the editor's menus.
headless::ParseResult parseScript(const std::string& text);

// Resets every module's state to that of a freshly started program.
void resetAll();

// The fixture of every test that touches the editor's state: every module's
// state reset before and after, the working directory put back after. A
// fixture with more to set up derives from it and calls its SetUp first.
class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resetAll();
        start = std::filesystem::current_path();
    }
    void TearDown() override {
        std::filesystem::current_path(start);
        resetAll();
    }
    std::filesystem::path start;  // the working directory before the test
};

// A test of the editor run in a fresh directory of its own.
class InTempDirTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        std::filesystem::current_path(dir.path());
    }
    TempDir dir;
};

// Compares a screenshot with tests/golden/NAME pixel for pixel. Run the
// tests with GOLDEN_UPDATE=1 to write the golden screens anew, then look at
// every one of them before committing it.
void expectGolden(const std::string& shot, const std::string& name);

// The codes of the picture code list, in order; and those stored since
// `before` was taken.
std::vector<std::uint8_t> listCodes();
std::vector<std::uint8_t> storedSince(const std::vector<std::uint8_t>& before);

// What rendering `codes` gives as a picture of their own (a list holding
// just them, the cursor at the end, nothing enabled), the editor's list and
// drawing state put back untouched.
struct Rendered {
    std::vector<std::uint8_t> picture, priority;  // the rasters' bytes in use
    std::uint8_t picColour = 0, priColour = 0;
    bool picDrawEnabled = false, priDrawEnabled = false;
    bool unknownCode = false;
};
Rendered renderAlone(const std::vector<std::uint8_t>& codes);

// A 320x168 PCX image of 8x8 squares in varied colours, with a palette block.
std::string tracingImage();

// The screen as start-up leaves it: graphics mode, the editor screen with the
// empty picture, the pointer reset and shown.
void startEditorScreen();

// Whether the 8x8 cell with its top left pixel at (x, y) shows character ch
// in `fore` on `back`, looking at its first `columns` columns.
bool cellShows(std::uint8_t ch, int x, int y, int fore, int back, int columns = 8);
// True when the frame shows `text` in those colours with its first cell at
// (x, y): drawing it there again changes nothing.
bool shows(const decltype(platform::state.frame)& frame, int x, int y, const std::string& text, int fore = 0,
           int back = 15);
// The text shown in `count` cells from (x, y); `unknown` for a cell that
// shows no printable character in these colours.
std::string textAt(int x, int y, int count, int fore, int back, char unknown = '?');
// The status line's first `count` characters: black on white, or lit white
// on red (the field of a screen drawn on but not shown).
std::string statusText(int count = 40, char unknown = '?');

// The scripted back end, keeping the screen as it stood each time the
// editor waited for a key; `onWait` runs then with the number of the wait
// (from 0). With `polling` set a look for a key that finds none counts as a
// wait too: the menus look for keys and clicks in turn instead of blocking.
class Recorder : public headless::Backend {
public:
    using headless::Backend::Backend;
    void pollKeyboard(bool wait, platform::MayWait) override;
    std::vector<decltype(platform::state.frame)> frames;
    std::function<void(int)> onWait;
    bool polling = false;
};

}  // namespace testutil

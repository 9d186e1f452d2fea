// The note of a save: every save that went well (Ctrl+S, the Save dialog,
// Y to a question before unsaved work is discarded, a save into a game)
// shows one line at the foot of the picture area, white on blue, for two
// seconds of the back end's clock (a script's clock passes only by its
// `wait` lines); a failed save shows its message box and no note. Special >
// Export Animation writes the picture drawing itself as an animated GIF.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "animation_helpers.h"
#include "editor/editor.h"
#include "game_helpers.h"
#include "platform/headless/headless.h"
#include "screen/colours.h"
#include "screen/layout.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testutil::writeBytes;
using testutil::readBytes;
using Frame = decltype(platform::state.frame);

const Bytes kPicture = {0xF0, 0x01, 0xF6, 10, 10, 100, 80, 0xF0, 0x02, 0xF8, 5, 100};
// A click on the palette's red: the picture changes (0xF0 4 is added).
const std::string kRed = "click 42 193\n";

// The scripted back end, keeping the screen each time the editor settles
// (at its settled point, or blocked for a key) with a screenshot or a wait
// next in the script: the script's `mark` lines (screenshots) say where.
class Marks : public headless::Backend {
public:
    using headless::Backend::Backend;
    void idle(platform::MayWait) override {
        if (outputNext()) frames.push_back(platform::state.frame);
        headless::Backend::idle({});
    }
    void pollKeyboard(bool wait, platform::MayWait) override {
        if (wait && outputNext() && platform::state.keys.empty()) frames.push_back(platform::state.frame);
        headless::Backend::pollKeyboard(wait, {});
    }
    std::vector<Frame> frames;
};

constexpr int kNoteRow = screen::pictureBottom - 7;  // the note's 8 rows end with the area

// The text of the note's row: 40 cells, white on blue ('?' where a cell
// shows something else).
std::string noteText(const Frame& frame) {
    const auto saved = platform::state.frame;
    platform::state.frame = frame;
    std::string text = testutil::textAt(0, kNoteRow, 40, screen::colour::white, screen::colour::blue);
    platform::state.frame = saved;
    return text;
}

// Where two screens differ first, for messages.
std::string firstDifference(const Frame& a, const Frame& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return "(" + std::to_string(i % 320) + ", " + std::to_string(i / 320) + ")";
    return "nowhere";
}

bool sameRows(const Frame& a, const Frame& b, int top, int bottom) {
    return std::equal(a.begin() + top * 320, a.begin() + (bottom + 1) * 320, b.begin() + top * 320);
}

class SaveNoteTest : public testutil::InTempDirTest {
protected:
    // Runs the editor on `args`; a `mark` in the script keeps the screen
    // there (frames[i] for the i-th mark).
    int play(std::string script, std::vector<std::string> args) {
        for (std::size_t at; (at = script.find("mark\n")) != std::string::npos;)
            script.replace(at, 5, "screenshot " + dir.file("mark.png") + "\n");
        auto parsed = testutil::parseScript(script);
        EXPECT_EQ(parsed.error, "") << script;
        Marks backend(std::move(parsed.commands));
        platform::setBackend(&backend);
        const int status = editor::editorMain(args);
        frames = backend.frames;
        platform::setBackend(nullptr);
        testutil::resetAll();
        return status;
    }
    std::string folder(const std::string& name) {
        std::string dos = "C:" + fs::absolute(name).lexically_normal().string();
        std::replace(dos.begin(), dos.end(), '/', '\\');
        return dos;
    }
    std::vector<Frame> frames;
};

// The note's text, cut as the note cuts a place too long for its line.
std::string expectedNote(const std::string& before, std::string place, const std::string& after = "") {
    if (before.size() + place.size() + after.size() > 38)
        place = "..." + place.substr(place.size() - (38 - before.size() - after.size() - 3));
    std::string text = " " + before + place + after + " ";
    text.resize(40, '?');
    return text;
}

TEST_F(SaveNoteTest, EverySaveShowsItsNoteForTwoSeconds) {
    struct Case {
        const char* name;
        std::string script;  // the picture changed, then saved
        std::string note;    // "Saved ..." before the place
        const char* file;    // the file written
    };
    fs::create_directory("pics");
    const Case cases[] = {
        {"Ctrl+S", "code 19\n", "Saved PICTURE.3 in ", "pics/PICTURE.3"},
        {"the Save dialog, a new name", "menu File \"Save Picture\"\nkey Enter\nkey Tab\ntype 8\nkey Enter\n",
         "Saved PICTURE.8 in ", "pics/PICTURE.8"},
        {"Y before New Picture", "code 14\nkey y\n", "Saved PICTURE.3 in ", "pics/PICTURE.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("pics");
        fs::create_directory("pics");
        writeBytes("pics/PICTURE.3", [] { Bytes b = kPicture; b.push_back(0xFF); return b; }());
        play(kRed + "mark\n" + c.script + "mark\nwait 1999\nmark\nwait 1\nmark\n", {"pics/PICTURE.3"});
        ASSERT_EQ(frames.size(), 4u);
        // Before: no note. Right after the save and 1999 ms later: the note;
        // at 2000 ms it is gone and the area's foot is as it was.
        const std::string note = expectedNote(c.note, folder("pics"));
        EXPECT_EQ(noteText(frames[1]), note);
        EXPECT_EQ(noteText(frames[2]), note);
        EXPECT_TRUE(testutil::shows(frames[1], 0, kNoteRow, note.substr(0, note.find('?')), screen::colour::white,
                                    screen::colour::blue));
        EXPECT_NE(noteText(frames[3]), note);
        if (std::string(c.name) != "Y before New Picture") {
            EXPECT_TRUE(sameRows(frames[3], frames[0], 9, 176)) << firstDifference(frames[3], frames[0]);  // the picture as before
        }
        // The status line is never covered.
        EXPECT_TRUE(sameRows(frames[1], frames[3], 0, 8));
        EXPECT_EQ(readBytes(c.file), [] { Bytes b = kPicture; b.insert(b.end(), {0xF0, 4, 0xFF}); return b; }());
    }
}

TEST_F(SaveNoteTest, ASaveIntoAGameNamesTheGame) {
    fs::create_directory("KQ1");
    gametest::GameBuilder g;
    g.plain(game::ResourceType::Logic, 0, 0, gametest::bytes("logic"));
    g.plain(game::ResourceType::Picture, 3, 0, [] { Bytes b = kPicture; b.push_back(0xFF); return b; }());
    g.write("KQ1");
    play("menu File \"Load Picture\"\nkey Enter\nkey Enter\n" + kRed + "mark\ncode 19\nmark\nwait 2000\nmark\n",
         {"KQ1"});
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(noteText(frames[1]), expectedNote("Saved PICTURE.3 into ", "KQ1", " (v2 game)"));
    EXPECT_TRUE(frames[2] == frames[0]) << firstDifference(frames[2], frames[0]);
}

TEST_F(SaveNoteTest, AFailedSaveShowsItsBoxAndNoNote) {
    // PICTURE.5 is a directory: the save fails and says so.
    fs::create_directory("PICTURE.5");
    play(kRed + "mark\nmenu File \"Save Picture\"\nkey Enter\nkey Tab\ntype 5\nkey Enter\nmark\nkey Enter\nmark\n", {});
    ASSERT_EQ(frames.size(), 3u);
    const auto saved = platform::state.frame;
    platform::state.frame = frames[1];
    EXPECT_EQ(testutil::textAt(8, 73, 20, 0, 15), "Error saving picture");
    platform::state.frame = saved;
    EXPECT_TRUE(sameRows(frames[2], frames[0], 9, 176)) << firstDifference(frames[2], frames[0]);  // the box gone, no note
}

TEST_F(SaveNoteTest, ExportAnimationWritesThePictureDrawingItself) {
    fs::create_directory("pics");
    writeBytes("pics/PICTURE.3", [] { Bytes b = kPicture; b.push_back(0xFF); return b; }());
    const std::string exportIt = "menu Special \"Export Animation\"\nkey Enter\n";
    // The name offered is the picture's with .GIF; the picture as edited.
    play(kRed + "mark\n" + exportIt + "key Enter\nmark\n", {"pics/PICTURE.3"});
    ASSERT_TRUE(fs::exists("pics/PICTURE.3.GIF"));
    Bytes edited = kPicture;
    edited.insert(edited.end(), {0xF0, 4});
    animtest::expectAnimation("pics/PICTURE.3.GIF", edited, false, 10);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(sameRows(frames[1], frames[0], 9, 176)) << firstDifference(frames[1], frames[0]);  // no note: nothing saved

    // An existing file is replaced only after Y; N leaves it.
    writeBytes("pics/PICTURE.3.GIF", {'o', 'l', 'd'});
    play(exportIt + "key Enter\nkey n\n", {"pics/PICTURE.3"});
    EXPECT_EQ(readBytes("pics/PICTURE.3.GIF"), (Bytes{'o', 'l', 'd'}));
    play(exportIt + "key Enter\nkey y\n", {"pics/PICTURE.3"});
    animtest::expectAnimation("pics/PICTURE.3.GIF", kPicture, false, 10);

    // A name that cannot be written (under the GIF, a file): its message
    // box, and no file.
    play(exportIt + "type /X\nkey Enter\nmark\nkey Enter\n", {"pics/PICTURE.3"});
    ASSERT_EQ(frames.size(), 1u);
    const auto saved = platform::state.frame;
    platform::state.frame = frames[0];
    EXPECT_EQ(testutil::textAt(8, 73, 13, 0, 15), "Error writing");
    platform::state.frame = saved;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator("pics")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"PICTURE.3", "PICTURE.3.GIF"}));
}

}  // namespace

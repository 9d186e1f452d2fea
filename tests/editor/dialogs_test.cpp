// The picture file dialogs: the fields, the directory step, the list of
// picture files, loading and saving with everything that can go wrong, and
// whole sessions through the event loop and the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "alloc_fault.h"
#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "platform/headless/headless.h"
#include "platform/pngio.h"
#include "screen/graphics.h"
#include "screen/layout.h"
#include "screen/mouse.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using Frame = decltype(platform::state.frame);
using Bytes = std::vector<std::uint8_t>;
using testutil::readBytes;

using testutil::expectGolden;

using testutil::Recorder;

using testutil::shows;

// The field at column 40 of row y shows exactly `text` (cursor mark and
// blanks included).
bool fieldShows(const Frame& frame, int y, const std::string& text) {
    EXPECT_EQ(text.size(), 30u) << text;
    return shows(frame, 40, y, text, 7, 0);
}

const std::string arrow = "\x1a";

void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

using testutil::listCodes;

// The picture files of a directory, all named PICTURE.<n> in some case, as
// the list shows them: upper-cased, in numeric order.
std::vector<std::string> listOrder(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (e.is_regular_file() && name.rfind("PICTURE.", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::stoi(a.substr(8)) < std::stoi(b.substr(8));
    });
    return names;
}

// "n" Backspaces, to clear a field.
std::string backspaces(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "key Backspace\n";
    return s;
}

// A picture that is easy to tell apart: a fill in `colour` and a line.
Bytes picture(std::uint8_t colour) { return {0xF0, colour, 0xF8, 0, 0, 0xF0, 14, 0xF6, 0, 0, 159, 167}; }

class DialogTest : public testutil::InTempDirTest {
protected:
    void SetUp() override {
        InTempDirTest::SetUp();
        editor::initAGIScreen();
        editor::drawEditorScreen();
        screen::initMouse();
        screen::showCursor();
        setPicture(picture(9));
    }
    void TearDown() override {
        InTempDirTest::TearDown();
        if (!mounted.empty()) testutil::run("umount " + testutil::quote(mounted));
    }

    static void setPicture(const Bytes& codes) {
        ASSERT_TRUE(picture::storePicture(codes));
        editor::canvas.picDrawEnabled = editor::canvas.priDrawEnabled = false;
        editor::drawPicture();
        editor::updateScreen();
    }

    // Runs `body` with the script's keys; true when it returned before the
    // script ran out.
    bool play(const std::string& script, const std::function<void()>& body,
              const std::function<void(int)>& onWait = {}) {
        auto parsed = testutil::parseScript(script);
        EXPECT_EQ(parsed.error, "") << script;
        recorder = std::make_unique<Recorder>(std::move(parsed.commands));
        recorder->polling = true;  // the lists look for keys and the mouse in turn
        recorder->onWait = onWait;
        platform::setBackend(recorder.get());
        bool returned = false;
        try {
            body();
            returned = true;
        } catch (const platform::QuitRequest&) {
        }
        platform::setBackend(nullptr);
        return returned;
    }
    const Frame& wait(std::size_t i) const { return recorder->frames.at(i); }

    // The preset of the path field: the current drive and directory.
    static std::string preset() { return "C:\\" + platform::currentDirectory(2).value(); }

    // A small tmpfs at `path`; false when mounting is impossible here.
    bool mountSmallDisk(const std::string& path) {
        fs::create_directory(path);
        if (geteuid() != 0) return false;
        if (testutil::run("mount -t tmpfs -o size=64k tmpfs " + testutil::quote(path)).status != 0) return false;
        mounted = path;
        return true;
    }

    testutil::TempDir shots;
    std::unique_ptr<Recorder> recorder;
    std::string mounted;
};

TEST_F(DialogTest, PictureNames) {
    // Only bare names of the list's form, in any case.
    for (const char* good : {"PICTURE.0", "PICTURE.999", "PICTURE.007", "picture.5", "Picture.12"})
        EXPECT_EQ(editor::validPicName(good), 1) << good;
    for (const char* bad : {"PICTURE.", "PICTURE.1000", "PICTURE.12A", "PICT.1", "B:PICTURE.", "PICTURE.1 ",
                            "PICTURE.-1", "PICTURE", "PICTURE.PICTURE.5", "", "B:\\PICS\\PICTURE.5", "C:PICTURE.12",
                            "XPICTURE.1", "MY PICTURE.5", "../PICTURE.1", "..\\PICTURE.1", "/ABS/PICTURE.4",
                            "\\ABS\\PICTURE.4", "SUB/PICTURE.3", "NOTES.TXT PICTURE.7", " PICTURE.1", "PICTURE.+1"})
        EXPECT_EQ(editor::validPicName(bad), 0) << bad;
}

TEST_F(DialogTest, FieldKeys) {
    struct Case {
        bool nameField;
        std::string text, keys, result;  // an empty result: left with ESC
        int beeps;
    };
    const Case cases[] = {
        {true, "PICTURE.", "type 12\nkey Enter\n", "PICTURE.12", 0},
        {true, "PICTURE.", "type ab:\\x~\ncode 225\nkey Enter\n", "PICTURE.AB:\\X~\xe1", 0},  // a-z upper-cased
        {true, "PICTURE.", "key Backspace\nkey Backspace\ntype 5\nkey Enter\n", "PICTUR5", 0},
        {true, "AB", "key Backspace\nkey Backspace\nkey Backspace\ntype c\nkey Enter\n", "C", 1},
        {true, "PICTURE.", "type 3\nkey Esc\n", "", 0},  // cancelled
        // TAB and extended keys do nothing; their scan codes are no letters.
        {true, "PICTURE.", "key Tab\nkey F1\nkey Up\nkey Del\nkey Left\ntype 4\nkey Enter\n", "PICTURE.4", 0},
        {false, "C:\\", "type pics\nkey Esc\nkey Enter\n", "", 0},  // ESC leaves the path field too
        {false, "", "key Backspace\ntype b:\nkey Enter\n", "B:", 1},
        {true, std::string(197, 'A'), "type BC\nkey Enter\n", std::string(197, 'A') + "B", 1},
        {false, std::string(297, 'A'), "type BCD\nkey Enter\n", std::string(297, 'A') + "B", 2},
    };
    for (const Case& c : cases) {
        std::string value = c.text;
        EXPECT_TRUE(play(c.keys, [&] {
            if (c.nameField)
                editor::getFileName(value, 150);
            else
                EXPECT_EQ(editor::getPath(value), !c.result.empty());
        })) << c.keys;
        EXPECT_EQ(value, c.result) << c.keys;
        EXPECT_EQ(recorder->beeps(), c.beeps) << c.keys;
    }
}

TEST_F(DialogTest, FieldShowsTheEndOfALongText) {
    std::string path = "C:\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";  // 39 characters
    play(backspaces(10) + "key Enter\n", [&] { editor::getPath(path); });
    // The last 29 characters and the cursor mark, until the text fits.
    EXPECT_TRUE(fieldShows(wait(0), 125, "HIJKLMNOPQRSTUVWXYZ0123456789_"));
    EXPECT_TRUE(fieldShows(wait(9), 125, ":\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0_"));
    EXPECT_TRUE(fieldShows(wait(10), 125, "C:\\ABCDEFGHIJKLMNOPQRSTUVWXYZ_"));

    std::string name = "PICTURE.";
    play("key Enter\n", [&] { editor::getFileName(name, 100); });
    EXPECT_TRUE(fieldShows(wait(0), 100, "PICTURE._                     "));
}

TEST_F(DialogTest, DirectoryStep) {
    fs::create_directories(dir.file("pics"));
    fs::create_directories(dir.file("empty"));
    writeBytes(dir.file("pics/picture.4"), picture(4));
    writeBytes(dir.file("PICTURE.1"), picture(1));
    const std::string typedOver = backspaces(preset().size());
    const std::string nope = (preset() + "\\NOPE").substr(0, 24);

    struct Text {
        int x, y;
        std::string text;
    };
    struct Case {
        std::string keys;
        std::string cwd;  // relative to the test's directory
        std::vector<Text> texts;  // on the screen after the path was entered
    };
    // Every folder but the root lists "..\" after its pictures. In pics,
    // PICTURE.4 and "..\": the box's top row is 57, the slots' 105 and 113.
    // The test's folder has subfolders: they follow its picture, ".." first
    // (four entries: the box from row 49, the slots from row 97).
    const std::vector<Text> listed4{
        {24, 105, arrow}, {32, 105, "-"}, {40, 105, "PICTURE.4  "}, {32, 113, "-"}, {40, 113, "..\\  "}};
    const std::vector<Text> listed1{{24, 97, arrow}, {32, 97, "-"}, {40, 97, "PICTURE.1  "}, {40, 105, "..\\  "},
                                    {40, 113, "EMPTY\\  "}, {40, 121, "PICS\\  "}, {32, 121, "-"}};
    // The root lists its subfolders only: the first one (upper-cased, cut
    // to 18 characters) in the first slot, with the arrow.
    const auto rootListed = [] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator("/")) {
            std::error_code ec;
            std::string name = e.path().filename().string();
            if (name[0] != '.' && e.is_directory(ec)) names.push_back(name);
        }
        for (std::string& name : names)
            for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        std::sort(names.begin(), names.end());
        const int count = int(names.size());
        const int top = count <= 10 ? (168 - (8 * count + 56)) / 2 + 9 : 25;
        return std::vector<Text>{{24, top + 48, arrow}, {40, top + 48, names.at(0).substr(0, 18) + "\\"}};
    };
    const Case cases[] = {
        {"type \\PICS\n", "pics", listed4},        // typed in upper case, entered all the same
        {typedOver + "type pics\n", "pics", listed4},  // no colon: a directory of the current drive
        {typedOver + "type C:\n", "", listed1},        // a drive alone: its current directory
        {typedOver + "type C:/\n", "/", rootListed()},  // no "..\": the first entry a subfolder
        {"type \\NOPE\n", "", {{48, 73, "There is no directory named"}, {48, 89, nope},
                               {48, 105, "Press ENTER to continue."}}},
        {typedOver + "type B:\n", "", {{48, 73, "There is no directory named"}, {48, 89, "B:"}}},
        {typedOver + "type 1:\n", "", {{48, 73, "There is no directory named"}, {48, 89, "1:"}}},
        // No pictures: "..\" alone, the way up, where there used to be a box
        // saying there is nothing to load (only a bare root has it now).
        {"type \\EMPTY\n", "empty", {{24, 109, arrow}, {32, 109, "-"}, {40, 109, "..\\  "}}},
    };
    const Frame before = platform::state.frame;
    for (const Case& c : cases) {
        fs::current_path(dir.path());
        EXPECT_TRUE(play(c.keys + "key Enter\nkey Esc\n", [] { editor::loadPicHandler(); })) << c.keys;
        const fs::path want = c.cwd == "/" ? fs::path("/") : fs::path(dir.path()) / c.cwd;
        EXPECT_EQ(fs::current_path(), fs::canonical(want)) << c.keys;
        for (const Text& t : c.texts)
            EXPECT_TRUE(shows(recorder->frames.back(), t.x, t.y, t.text)) << c.keys << ": " << t.text;
        EXPECT_FALSE(editor::state.files.badPath);
        EXPECT_TRUE(platform::mouseVisible());
        EXPECT_EQ(listCodes(), picture(9));
        EXPECT_TRUE(platform::state.frame == before) << c.keys;
    }
}

TEST_F(DialogTest, TheChosenDirectoryStaysCurrent) {
    // A directory name long enough that the field shows only its end.
    const std::string sub = "pictures-of-the-castle-and-its-garden";
    fs::create_directories(dir.file(sub));
    writeBytes(dir.file(sub + "/PICTURE.2"), picture(2));
    play("type \\PICTURES-OF-THE-CASTLE-AND-ITS-GARDEN\nkey Enter\nkey Esc\n", [] { editor::loadPicHandler(); });
    EXPECT_EQ(fs::current_path(), fs::path(dir.file(sub)));

    // The next dialog starts from it.
    EXPECT_TRUE(play("screenshot " + shots.file("path.png") + "\nkey Enter\nkey Esc\n",
                     [] { editor::savePicHandler(); }));
    expectGolden(shots.file("path.png"), "dialog_save_path.png");
    EXPECT_TRUE(shows(wait(0), 114, 53, "SAVE PICTURE"));
    EXPECT_TRUE(fieldShows(wait(0), 125, "-of-the-castle-and-its-garden_"));
    // The list: PICTURE.2, then "..\".
    EXPECT_TRUE(shows(wait(1), 56, 97, "PICTURE.2  "));
    EXPECT_TRUE(shows(wait(1), 56, 105, "..\\  "));
}

// The tracing image's dialog keeps a folder of its own: the picture
// dialogs (Save, Load) stay where they were, and the next image dialog
// starts where the last one was.
TEST_F(DialogTest, TheImageDialogKeepsItsOwnFolder) {
    fs::create_directories(dir.file("images"));
    testutil::writeText(dir.file("images/a.pcx"), testutil::pcxImage(320, 168, 5));
    testutil::writeText(dir.file("images/b.pcx"), testutil::pcxImage(320, 168, 6));
    play("type \\IMAGES\nkey Enter\nkey Enter\n", [] { editor::loadBackHandler(); });
    ASSERT_TRUE(editor::state.view.tracing.has_value());
    const std::uint8_t first = editor::state.view.tracing->pixels[0];
    EXPECT_EQ(fs::current_path(), fs::path(dir.path()));

    // Save proposes the picture's folder: a new name goes there.
    play("key Enter\ntype 5\nkey Enter\n", [] { editor::savePicHandler(); });
    EXPECT_TRUE(fs::exists(dir.file("PICTURE.5")));
    EXPECT_FALSE(fs::exists(dir.file("images/PICTURE.5")));

    // The image dialog starts in the images' folder again.
    std::string proposed;
    play("key Enter\nkey Down\nkey Enter\n", [] { editor::loadBackHandler(); },
         [&](int wait) {
             if (wait == 0) proposed = preset();
         });
    EXPECT_EQ(proposed, preset() + "\\images");
    EXPECT_NE(editor::state.view.tracing->pixels[0], first);
    EXPECT_EQ(fs::current_path(), fs::path(dir.path()));
}

TEST_F(DialogTest, LoadListScrollsAndWraps) {
    for (int k = 0; k < 11; ++k)
        writeBytes(dir.file((k == 10 ? "picture." : "PICTURE.") + std::to_string(k)), picture(std::uint8_t(k)));
    writeBytes(dir.file("notes.txt"), {1});
    const std::vector<std::string> order = listOrder(dir.path());
    ASSERT_EQ(order.size(), 11u);
    ASSERT_EQ(order[10], "PICTURE.10");  // numeric order: the lower-case name last
    // The entries: the pictures, then "..\".
    std::vector<std::string> entries = order;
    entries.push_back("..\\");

    editor::state.view.priorityScreen = true;
    std::string keys = "key Enter\n";
    for (int i = 0; i < 12; ++i) keys += "key Down\n";
    keys += "key Up\nkey Up\nkey Up\nkey Enter\n";
    EXPECT_TRUE(play(keys, [] { editor::loadPicHandler(); }));

    // Twelve entries: a box of 136 rows from row 25, ten slots from row 73.
    const Frame& first = wait(1);
    EXPECT_TRUE(shows(first, 24, 33, "Use the arrow keys to select the"));
    EXPECT_TRUE(shows(first, 24, 41, "picture which you wish to load."));
    EXPECT_TRUE(shows(first, 24, 49, "Press ENTER to load the picture,"));
    EXPECT_TRUE(shows(first, 24, 57, "ESC to not load the picture."));
    EXPECT_EQ(first[25 * 320 + 16], 15);
    EXPECT_EQ(first[26 * 320 + 18], 4);
    EXPECT_EQ(first[160 * 320 + 300], 4);
    EXPECT_EQ(first[161 * 320 + 303], 15);
    EXPECT_EQ(first[162 * 320 + 303], 4);  // the priority screen around it
    EXPECT_EQ(first[25 * 320 + 15], 4);

    // What each wait shows: the first entry shown and the arrow's slot.
    struct View {
        int wait, firstShown, arrowSlot;
    };
    const View views[] = {
        {1, 0, 0}, {2, 0, 1}, {10, 0, 9},
        {11, 1, 9},   // the eleventh entry scrolls into the last slot
        {12, 2, 9},   // "..\", the twelfth, after the pictures
        {13, 0, 0},   // Down on the last entry: the first, the list from the top
        {14, 2, 9},   // Up on the first entry: the last, scrolled to it
        {15, 1, 9},   // one up: the eleventh entry
        {16, 0, 9},   // one more: the tenth entry, the list from the top again
    };
    for (const View& v : views) {
        for (int slot = 0; slot < 10; ++slot) {
            const int row = 73 + 8 * slot;
            EXPECT_TRUE(shows(wait(v.wait), 40, row, entries[std::size_t(v.firstShown + slot)] + "  "))
                << v.wait << " " << slot;
            EXPECT_TRUE(shows(wait(v.wait), 32, row, "-"));
            EXPECT_TRUE(shows(wait(v.wait), 24, row, arrow, slot == v.arrowSlot ? 0 : 15, 15)) << v.wait << " " << slot;
        }
    }

    // ENTER loaded the tenth entry: its codes, rendered, the visual screen shown.
    const int colour = std::stoi(order[9].substr(8));
    EXPECT_EQ(listCodes(), picture(std::uint8_t(colour)));
    EXPECT_EQ(picture::state.picPos, nullptr);
    EXPECT_EQ(picture::state.bufPos, 12);
    EXPECT_FALSE(editor::state.view.priorityScreen);
    EXPECT_EQ(platform::state.frame[20 * 320 + 300], colour);  // the fill
    EXPECT_EQ(platform::state.frame[9 * 320], 14);            // the line's first point
    EXPECT_TRUE(editor::canvas.picDrawEnabled);                // the state the codes left
    EXPECT_EQ(editor::canvas.picColour, 14);
    EXPECT_FALSE(editor::canvas.priDrawEnabled);
    EXPECT_TRUE(platform::mouseVisible());
}

TEST_F(DialogTest, MoreThanThreeHundredPicturesAreAllListed) {
    for (int k = 0; k < 301; ++k)
        writeBytes(dir.file("PICTURE." + std::to_string(k)), {0xF0, std::uint8_t(k % 16), 0xFF});
    const std::vector<std::string> order = listOrder(dir.path());
    ASSERT_EQ(order.size(), 301u);
    EXPECT_TRUE(play("key Enter\nkey Up\nkey Up\nkey Enter\n", [] { editor::loadPicHandler(); }));
    // Up on the first entry: the last one, "..\" after the pictures, in the
    // last slot; one more Up, the last picture.
    EXPECT_TRUE(shows(wait(2), 40, 137, order[300] + "  "));
    EXPECT_TRUE(shows(wait(2), 40, 145, "..\\  "));
    EXPECT_TRUE(shows(wait(2), 24, 145, arrow));
    EXPECT_TRUE(shows(wait(3), 40, 145, order[300] + "  "));
    EXPECT_TRUE(shows(wait(3), 24, 145, arrow));
    EXPECT_EQ(listCodes(), Bytes({0xF0, std::uint8_t(std::stoi(order[300].substr(8)) % 16)}));
}

TEST_F(DialogTest, ALoadThatFailsKeepsThePicture) {
    struct Case {
        Bytes file;
        std::function<void()> atList;  // done while the list is shown
        std::string keys;
        std::vector<std::string> lines;  // the message, then "Press ENTER to continue."
    };
    const std::string name = dir.file("PICTURE.1");
    // Large pictures for running out of memory: 400,000 codes.
    Bytes large;
    for (int i = 0; i < 200000; ++i) large.insert(large.end(), {0xF0, 2});
    std::unique_ptr<allocfault::Armed> fault;
    auto outOfMemory = [&](allocfault::Fault f) {
        return [&fault, f] { fault = std::make_unique<allocfault::Armed>(f); };
    };
    const std::vector<std::string> noMemory{"Error loading picture : PICTURE.1.", "(not enough memory)",
                                            "The picture was not loaded."};
    const Case cases[] = {
        {{0xF0, 2, 0xF8, 16, 16, 0xFB, 1, 0xFF}, {}, "screenshot " + shots.file("error.png") + "\nkey x\n",
         {"Unknown picture code : FB", "The picture was not loaded."}},
        {{5, 0xF0, 1}, {}, "ext 59\n", {"Unknown picture code : 5", "The picture was not loaded."}},
        {picture(3), [&] { fs::remove(name); }, "key Enter\n",
         {"Error loading picture : PICTURE.1.", "(No such file or directory)", "The picture was not loaded."}},
        {picture(3), [&] { fs::remove(name); fs::create_directory(name); }, "key Enter\n",
         {"Error loading picture : PICTURE.1.", "(is a directory)", "The picture was not loaded."}},
        {picture(3), {}, "", {}},  // ESC in the list
        // Too large, refused before it is read.
        {Bytes(picture::maxPictureFileSize + 1, 0xF1), {}, "key Enter\n",
         {"Error loading picture : PICTURE.1.", "(larger than 1 MiB)", "The picture was not loaded."}},
        // No longer a file once the list was drawn: refused at once, never
        // waiting for a writer.
        {picture(3), [&] { fs::remove(name); ASSERT_EQ(mkfifo(name.c_str(), 0600), 0); }, "key Enter\n",
         {"Error loading picture : PICTURE.1.", "(not a regular file)", "The picture was not loaded."}},
        {picture(3), [&] { fs::remove(name); fs::create_symlink("/dev/zero", name); }, "key Enter\n",
         {"Error loading picture : PICTURE.1.", "(not a regular file)", "The picture was not loaded."}},
        // Memory running out while the file is read, while its codes are
        // checked, while they are stored.
        {large, outOfMemory({300000, 0, 0}), "key Enter\n", noMemory},
        {large, outOfMemory({1000000, 0, 0}), "key Enter\n", noMemory},
        // The list is one block of nodes, as large as the check's own copy
        // of the codes, which is made first.
        {large, outOfMemory({0, 200000 * 2 * sizeof(picCodeNode), 1}), "key Enter\n", noMemory},
    };
    // The picture with the cursor inside it, on the priority screen.
    picture::state.picPos = picture::state.picStart->next->next->next->next->next;
    picture::state.bufPos = 5;
    editor::state.view.priorityScreen = true;
    editor::drawPicture();
    editor::updateScreen();
    const Frame before = platform::state.frame;
    const auto picture0 = editor::canvas.picture;
    const auto priority0 = editor::canvas.priority;
    const picCodeNode* cursor = picture::state.picPos;

    for (const Case& c : cases) {
        fs::remove_all(name);
        writeBytes(name, c.file);
        const std::string keys = c.lines.empty() ? "key Enter\nkey Esc\n" : "key Enter\nkey Enter\n" + c.keys;
        EXPECT_TRUE(play(keys, [] { editor::loadPicHandler(); }, [&](int w) {
            if (w == 1 && c.atList) c.atList();
        })) << keys;
        if (fault) {
            EXPECT_EQ(allocfault::refused(), 1) << "the allocation failure was never met";
            fault.reset();
        }
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_TRUE(shows(recorder->frames.back(), 8, 73 + 8 * int(i), c.lines[i])) << c.lines[i];
        if (!c.lines.empty()) {
            EXPECT_TRUE(shows(recorder->frames.back(), 8, 81 + 8 * int(c.lines.size()), "Press ENTER to continue."));
        }
        EXPECT_EQ(recorder->frames.size(), c.lines.empty() ? 2u : 3u);
        EXPECT_TRUE(platform::state.keys.empty());  // an extended key is read whole
        EXPECT_EQ(listCodes(), picture(9));
        EXPECT_EQ(picture::state.picPos, cursor);
        EXPECT_EQ(picture::state.bufPos, 5);
        EXPECT_TRUE(editor::state.view.priorityScreen);
        EXPECT_TRUE(editor::canvas.picture == picture0);
        EXPECT_TRUE(editor::canvas.priority == priority0);
        EXPECT_TRUE(platform::state.frame == before);
        EXPECT_TRUE(platform::mouseVisible());
    }
    expectGolden(shots.file("error.png"), "dialog_load_error.png");
}

TEST_F(DialogTest, Saving) {
    const Bytes old{0xF0, 3, 0xFF}, saved = [] {
        Bytes b = picture(9);
        b.push_back(0xFF);
        return b;
    }();
    struct Entry {
        std::string name;
        Bytes bytes;  // empty: a directory
    };
    struct Text {
        int x, y;
        std::string text;
    };
    struct Case {
        std::vector<Entry> before;
        std::string keys;
        std::vector<Entry> after;  // every entry of the directory afterwards
        std::vector<Text> texts;   // on the screen at the last key
    };
    const std::vector<Text> sorry{{48, 77, "Sorry, the picture name you "}, {48, 85, "specified is not acceptable."},
                                  {48, 93, "The name must be PICTURE and"}, {48, 101, "the extension from 0 - 999."}};
    const Case cases[] = {
        // A new name: TAB from the list (the picture, then "..\") to the
        // name field.
        {{{"PICTURE.1", old}},
         "key Tab\ntype 7\nscreenshot " + shots.file("savelist.png") + "\nkey Enter\n",
         {{"PICTURE.1", old}, {"PICTURE.7", saved}},
         {{40, 57, "Use the arrow keys and ENTER"}, {40, 65, "to overwrite, or press TAB to"},
          {40, 73, "specify a new picture name."}, {40, 81, "ESC to not save the picture."},
          {48, 97, "-"}, {56, 97, "PICTURE.1  "}, {48, 105, "-"}, {56, 105, "..\\  "}}},
        // Overwriting the name picked in the list, once the user says so.
        {{{"PICTURE.1", old}}, "key Enter\nkey y\n", {{"PICTURE.1", saved}},
         {{48, 73, "PICTURE.1 exists."}, {48, 81, "Overwrite it?"}, {48, 97, "Y yes  N no"}}},
        {{{"PICTURE.1", old}}, "key Enter\nkey n\n", {{"PICTURE.1", old}}, {}},
        // The listed upper-case name replaces the file of another case: no twin.
        {{{"picture.3", old}}, "key Enter\nkey y\n", {{"picture.3", saved}}, {}},
        // No picture files: the name field at once, "..\" or not.
        {{}, "type 5\nkey Enter\n", {{"PICTURE.5", saved}},
         {{40, 83, "Specify a new picture name."}, {40, 91, "ESC to not save the picture."}}},
        // Refused names save nothing, typed or picked.
        {{{"PICTURE.1", old}}, "key Tab\ntype 1000\nkey Enter\nscreenshot " + shots.file("sorry.png") + "\nkey x\n",
         {{"PICTURE.1", old}}, sorry},
        {{{"PICTURE.TXT", old}}, "key Enter\nkey Enter\n", {{"PICTURE.TXT", old}}, sorry},
        {{}, backspaces(8) + "type PICT.1\nkey Enter\nkey Enter\n", {}, sorry},
        // ESC in the list or in the name field saves nothing.
        {{{"PICTURE.1", old}}, "key Esc\n", {{"PICTURE.1", old}}, {}},
        {{{"PICTURE.1", old}}, "key Tab\ntype 2\nkey Esc\n", {{"PICTURE.1", old}}, {}},
        // A save that fails says so.
        {{{"PICTURE.8", {}}}, "type 8\nkey Enter\nkey Enter\n", {{"PICTURE.8", {}}},
         {{8, 73, "Error saving picture : PICTURE.8."}, {8, 81, "(is a directory)"},
          {8, 89, "The picture was not saved."}, {8, 105, "Press ENTER to continue."}}},
        // Only bare picture names: nothing goes to another directory, and
        // no name is saved that the list would not show.
        {{}, backspaces(8) + "type B:\\PICTURE.5\nkey Enter\nkey Enter\n", {}, sorry},
        {{{"SUB", {}}}, backspaces(8) + "type SUB/PICTURE.3\nkey Enter\nkey Enter\n", {{"SUB", {}}}, sorry},
        {{{"SUB", {}}}, backspaces(8) + "type SUB\\PICTURE.3\nkey Enter\nkey Enter\n", {{"SUB", {}}}, sorry},
        {{}, backspaces(8) + "type ../PICTURE.1\nkey Enter\nkey Enter\n", {}, sorry},
        {{}, backspaces(8) + "type " + dir.path() + "/PICTURE.4\nkey Enter\nkey Enter\n", {}, sorry},
        {{}, backspaces(8) + "type MY PICTURE.5\nkey Enter\nkey Enter\n", {}, sorry},
        {{}, backspaces(8) + "type XPICTURE.5\nkey Enter\nkey Enter\n", {}, sorry},
        {{}, backspaces(8) + "type NOTES.TXT PICTURE.7\nkey Enter\nkey Enter\n", {}, sorry},
    };
    const Frame before = platform::state.frame;
    for (const Case& c : cases) {
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        editor::state.view.saveNote = {};  // the note of the save before (no loop here takes it away)
        for (const Entry& e : c.before) {
            if (e.bytes.empty())
                fs::create_directory(dir.file(e.name));
            else
                writeBytes(dir.file(e.name), e.bytes);
        }
        EXPECT_TRUE(play("key Enter\n" + c.keys, [] { editor::savePicHandler(); })) << c.keys;
        std::size_t entries = 0;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            (void)e;
            ++entries;
        }
        EXPECT_EQ(entries, c.after.size()) << c.keys;
        for (const Entry& e : c.after) {
            if (e.bytes.empty())
                EXPECT_TRUE(fs::is_directory(dir.file(e.name))) << c.keys;
            else
                EXPECT_EQ(readBytes(dir.file(e.name)), e.bytes) << c.keys << ": " << e.name;
        }
        for (const Text& t : c.texts)
            EXPECT_TRUE(shows(recorder->frames.back(), t.x, t.y, t.text)) << c.keys << ": " << t.text;
        EXPECT_EQ(listCodes(), picture(9));
        // As before, but for the note a save leaves at the foot of the picture.
        const int note = screen::pictureBottom - 7, below = screen::pictureBottom + 1;
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + note * 320, platform::state.frame.begin()) &&
                    std::equal(before.begin() + below * 320, before.end(), platform::state.frame.begin() + below * 320))
            << c.keys;
        EXPECT_TRUE(platform::mouseVisible());
    }
    expectGolden(shots.file("savelist.png"), "dialog_save_list.png");
    expectGolden(shots.file("sorry.png"), "dialog_sorry.png");
}

TEST_F(DialogTest, TheSaveListAndItsNameField) {
    writeBytes(dir.file("PICTURE.1"), {0xFF});
    writeBytes(dir.file("PICTURE.2"), {0xFF});
    const std::vector<std::string> order = listOrder(dir.path());
    play("key Enter\nkey Down\nkey Tab\nkey Enter\n", [] { editor::savePicHandler(); });
    // Two names and "..\": a box of 96 rows from row 45; the slots at rows
    // 93, 101 and 109, the name field at row 125.
    for (int w : {1, 2, 3}) {
        EXPECT_TRUE(shows(wait(w), 40, 53, "Use the arrow keys and ENTER"));
        EXPECT_TRUE(shows(wait(w), 56, 93, order[0] + "  "));
        EXPECT_TRUE(shows(wait(w), 56, 101, order[1] + "  "));
        EXPECT_TRUE(shows(wait(w), 56, 109, "..\\  "));
    }
    EXPECT_EQ(wait(1)[45 * 320 + 32], 15);
    EXPECT_EQ(wait(1)[46 * 320 + 34], 4);
    EXPECT_EQ(wait(1)[141 * 320 + 287], 15);
    EXPECT_EQ(wait(1)[142 * 320 + 287], 9);
    EXPECT_TRUE(fieldShows(wait(1), 125, std::string(30, ' ')));
    EXPECT_TRUE(shows(wait(1), 40, 93, arrow));
    EXPECT_TRUE(shows(wait(2), 40, 101, arrow));
    EXPECT_TRUE(shows(wait(2), 40, 93, arrow, 15, 15));
    // TAB took the arrow away and opened the field.
    EXPECT_TRUE(shows(wait(3), 40, 101, arrow, 15, 15));
    EXPECT_TRUE(fieldShows(wait(3), 125, "PICTURE._                     "));
}

TEST_F(DialogTest, AFailedOverwriteKeepsTheOldFile) {
    const std::string disk = dir.file("ro");
    if (!mountSmallDisk(disk)) GTEST_SKIP() << "cannot mount a tmpfs here";
    const Bytes old{0xF0, 4, 0xF8, 1, 1, 0xFF};
    writeBytes(disk + "/PICTURE.5", old);
    ASSERT_EQ(testutil::run("mount -o remount,ro " + testutil::quote(disk)).status, 0);
    EXPECT_TRUE(play("type \\RO\nkey Enter\nkey Enter\nkey y\nkey x\n", [] { editor::savePicHandler(); }));
    EXPECT_TRUE(shows(recorder->frames.back(), 8, 73, "Error saving picture : PICTURE.5."));
    EXPECT_TRUE(shows(recorder->frames.back(), 8, 81, "(Read-only file system)"));
    EXPECT_TRUE(shows(recorder->frames.back(), 8, 89, "The picture was not saved."));
    EXPECT_EQ(readBytes(disk + "/PICTURE.5"), old);
}

TEST_F(DialogTest, TheListIsInNumericOrderAndKeepsCaseTwinsApart) {
    writeBytes(dir.file("PICTURE.10"), picture(10));
    writeBytes(dir.file("PICTURE.2"), picture(2));
    writeBytes(dir.file("picture.5"), picture(5));
    writeBytes(dir.file("PICTURE.5"), picture(6));
    writeBytes(dir.file("Picture.007"), picture(7));
    writeBytes(dir.file("PICTURE.TXT"), picture(1));
    // Twins keep their own case so that they can be told apart.
    const std::vector<std::string> shown{"PICTURE.2", "PICTURE.5", "picture.5", "PICTURE.007", "PICTURE.10",
                                         "PICTURE.TXT"};
    play("key Enter\nkey Esc\n", [] { editor::loadPicHandler(); });
    // Seven entries (the last "..\"): the slots from row 85.
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_TRUE(shows(wait(1), 40, 85 + 8 * int(i), shown[i] + "  ")) << shown[i];
    EXPECT_TRUE(shows(wait(1), 40, 85 + 8 * 6, "..\\  "));

    // Each twin opens its own file...
    struct Load {
        std::string keys;
        Bytes codes;
    };
    for (const Load& l : {Load{"key Down\n", picture(6)}, Load{"key Down\nkey Down\n", picture(5)}}) {
        play("key Enter\n" + l.keys + "key Enter\n", [] { editor::loadPicHandler(); });
        EXPECT_EQ(listCodes(), l.codes) << l.keys;
    }
    // ...and is overwritten alone.
    setPicture({0xF0, 12});
    play("key Enter\nkey Down\nkey Down\nkey Enter\nkey y\n", [] { editor::savePicHandler(); });
    EXPECT_EQ(readBytes(dir.file("picture.5")), Bytes({0xF0, 12, 0xFF}));
    EXPECT_EQ(readBytes(dir.file("PICTURE.5")), picture(6));
    setPicture({0xF0, 13});
    play("key Enter\nkey Down\nkey Enter\nkey y\n", [] { editor::savePicHandler(); });
    EXPECT_EQ(readBytes(dir.file("PICTURE.5")), Bytes({0xF0, 13, 0xFF}));
    EXPECT_EQ(readBytes(dir.file("picture.5")), Bytes({0xF0, 12, 0xFF}));
}

TEST_F(DialogTest, EveryShownNameCoversTheLongerOneBefore) {
    for (int k = 0; k < 10; ++k) writeBytes(dir.file("PICTURE." + std::to_string(k)), picture(std::uint8_t(k)));
    writeBytes(dir.file("PICTURE.OF-THE-CASTLE-GATE"), picture(1));  // listed last, cut to 19 characters
    // Down to the long name (the list scrolls), Down again: "..\" (after
    // the pictures) where the long name stood; Down once more: the list from
    // the top, PICTURE.9 there.
    std::string keys = "key Enter\n";
    for (int i = 0; i < 12; ++i) keys += "key Down\n";
    play(keys + "key Esc\n", [] { editor::loadPicHandler(); });
    const int lastSlot = 73 + 8 * 9;
    auto lastSlotAt = [&](int w) {
        const Frame now = platform::state.frame;
        platform::state.frame = wait(w);
        const std::string text = testutil::textAt(40, lastSlot, 21, 0, 15, '?');
        platform::state.frame = now;
        return text;
    };
    EXPECT_EQ(lastSlotAt(11), "PICTURE.OF-THE-CAST  ");
    EXPECT_EQ(lastSlotAt(12), "..\\                  ");
    EXPECT_EQ(lastSlotAt(13), "PICTURE.9            ");
}

TEST_F(DialogTest, AListedNameOpensAsItStands) {
    // A backslash is no separator in a name the directory gave.
    writeBytes(dir.file("PICTURE.1"), picture(1));
    writeBytes(dir.file("PICTURE.\\1"), picture(4));
    play("key Enter\nkey Down\nkey Enter\n", [] { editor::loadPicHandler(); });
    EXPECT_TRUE(shows(wait(1), 40, 109, "PICTURE.\\1  "));  // the second of three entries
    EXPECT_EQ(listCodes(), picture(4));
}

TEST_F(DialogTest, MessagesBreakBetweenWords) {
    const std::string name = "picture.castle-gate at night";
    writeBytes(dir.file(name), picture(3));
    play("key Enter\nkey Enter\nkey Enter\n", [] { editor::loadPicHandler(); }, [&](int w) {
        if (w == 1) {
            fs::remove(dir.file(name));
            fs::create_directory(dir.file(name));
        }
    });
    const Frame& box = recorder->frames.back();
    EXPECT_TRUE(shows(box, 8, 73, "Error loading picture :"));
    EXPECT_TRUE(shows(box, 8, 81, "picture.castle-gate at night."));
    EXPECT_TRUE(shows(box, 8, 89, "(is a directory)"));
    EXPECT_TRUE(shows(box, 8, 97, "The picture was not loaded."));
    EXPECT_TRUE(shows(box, 8, 113, "Press ENTER to continue."));
}

TEST_F(DialogTest, EscInThePathFieldLeavesTheDialog) {
    fs::create_directory(dir.file("pics"));
    writeBytes(dir.file("pics/PICTURE.1"), picture(1));
    const Frame before = platform::state.frame;
    for (auto handler : {editor::loadPicHandler, editor::savePicHandler}) {
        // Returned before the script ran out: no list, no message waited.
        EXPECT_TRUE(play("type \\PICS\nkey Esc\n", handler));
        EXPECT_EQ(fs::current_path(), fs::path(dir.path()));
        EXPECT_EQ(listCodes(), picture(9));
        EXPECT_FALSE(fs::exists(dir.file("pics/PICTURE.2")));
        EXPECT_TRUE(platform::state.frame == before);
        EXPECT_TRUE(platform::mouseVisible());
    }
}

TEST_F(DialogTest, ARemovedDirectoryOffersTheHomeDirectory) {
    fs::create_directories(dir.file("home/me"));
    writeBytes(dir.file("home/me/PICTURE.3"), picture(3));
    fs::create_directory(dir.file("gone"));
    fs::current_path(dir.file("gone"));
    fs::remove(dir.file("gone"));
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", dir.file("home/me").c_str(), 1);
    std::string home = "C:" + dir.file("home/me");
    for (char& c : home) c = c == '/' ? '\\' : c;
    // The message, then the path field with the home directory, then its list.
    EXPECT_TRUE(play("key Enter\nkey Enter\nkey Enter\n", [] { editor::loadPicHandler(); }));
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    EXPECT_TRUE(shows(wait(0), 8, 73, "The current directory is gone."));
    EXPECT_TRUE(shows(wait(0), 8, 81, "The home directory is offered instead."));
    const std::string field = home.size() <= 29 ? home + "_" + std::string(29 - home.size(), ' ')
                                                : home.substr(home.size() - 29) + "_";
    EXPECT_TRUE(fieldShows(wait(1), 125, field));
    EXPECT_EQ(fs::current_path(), fs::path(dir.file("home/me")));
    EXPECT_EQ(listCodes(), picture(3));
}

// Whole sessions through the event loop.
class DialogSessionTest : public testutil::InTempDirTest {};

TEST_F(DialogSessionTest, SaveNewLoadBack) {
    const Bytes drawn = picture(12), other = picture(2);
    writeBytes(dir.file("PICTURE.1"), other);
    std::vector<Frame> shots;
    editor::dispatchTrace = [&](const std::string& what) {
        if (what == "ext 72") {  // Up does nothing in the editor: draw, or look
            if (shots.empty()) {
                for (std::uint8_t code : drawn) editor::addCode(code);
                editor::drawPicture();
                editor::updateScreen();
            }
            shots.push_back(platform::state.frame);
        }
        if (what == "menu 0x12") {
            // Pick PICTURE.7 in the list, wherever the directory puts it.
            const auto order = listOrder(dir.path());
            const auto at = std::find(order.begin(), order.end(), "PICTURE.7") - order.begin();
            platform::state.keys.push_back(13);
            for (auto i = 0; i < at; ++i) platform::state.keys.insert(platform::state.keys.end(), {0, 80});
            platform::state.keys.push_back(13);
        }
    };
    auto parsed = testutil::parseScript(
        "key Up\n"
        "menu File \"Save Picture\"\n"
        "key Enter\nkey Tab\ntype 7\nkey Enter\n"    // here, a new name
        "wait 2000\n"                                // the note of the save goes
        "menu File \"New Picture\"\n"
        "key Up\n"
        "menu File \"Load Picture\"\n"
        "key Up\n");
    ASSERT_EQ(parsed.error, "");
    headless::Backend backend(std::move(parsed.commands));
    platform::setBackend(&backend);
    EXPECT_EQ(editor::editorMain({}), 0);
    platform::setBackend(nullptr);

    Bytes file = drawn;
    file.push_back(0xFF);
    EXPECT_EQ(readBytes(dir.file("PICTURE.7")), file);
    EXPECT_EQ(readBytes(dir.file("PICTURE.1")), other);
    ASSERT_EQ(shots.size(), 3u);
    auto pictureArea = [](const Frame& f) { return Bytes(f.begin() + 9 * 320, f.begin() + 177 * 320); };
    EXPECT_EQ(pictureArea(shots[1]), Bytes(168 * 320, 15));  // the new picture is blank
    EXPECT_EQ(pictureArea(shots[2]), pictureArea(shots[0]));  // the loaded one as drawn
    EXPECT_EQ(fs::current_path(), fs::path(dir.path()));
}

// The program itself: load a picture, save it elsewhere, start anew, load
// the copy; the screen shows what the renderer makes of the file.
TEST(DialogPlayTest, LoadSaveLoadThroughTheProgram) {
    testutil::TempDir dir;
    const Bytes codes{0xF0, 4, 0xF6, 10, 10, 150, 10, 150, 150, 10, 150, 10, 10, 0xF0, 2, 0xF8, 80, 80,
                      0xF2, 7, 0xF8, 5, 5, 0xF0, 14, 0xF9, 0x13, 0xFA, 0x20, 30, 40, 0xFF};
    writeBytes(dir.file("PICTURE.1"), codes);
    fs::create_directory(dir.file("out"));
    testutil::writeText(dir.file("s.txt"),
                        "menu File \"Load Picture\"\n"
                        "key Enter\nkey Enter\n"                              // here, PICTURE.1
                        "menu File \"Save Picture\"\n"
                        "type \\OUT\nkey Enter\ntype 2\nkey Enter\n"          // no pictures there: a name
                        "wait 2000\n"                                        // the note of the save goes
                        "menu File \"New Picture\"\n"
                        "menu File \"Load Picture\"\n"
                        "key Enter\nkey Enter\n");                           // OUT is current
    auto r = testutil::run("cd " + testutil::quote(dir.path()) + " && " + testutil::tandrel() +
                           " --play s.txt --screenshot end.png");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(readBytes(dir.file("out/PICTURE.2")), codes);

    r = testutil::run(testutil::tandrel() + " --render " + testutil::quote(dir.file("out/PICTURE.2")) +
                      " --output " + testutil::quote(dir.file("render.png")));
    ASSERT_EQ(r.status, 0) << r.output;
    auto screen = platform::readRgb(dir.file("end.png"));
    auto render = platform::readRgb(dir.file("render.png"));
    ASSERT_TRUE(screen && render);
    ASSERT_EQ(render->rgb.size(), std::size_t(320 * 168 * 3));
    EXPECT_TRUE(std::equal(render->rgb.begin(), render->rgb.end(), screen->rgb.begin() + 9 * 320 * 3));
    EXPECT_NE(render->rgb, std::vector<std::uint8_t>(render->rgb.size(), 255));  // not a blank picture
}

}  // namespace

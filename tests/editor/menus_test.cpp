// The menu bar: the keys, the values it returns, what it draws and what the
// event loop restores afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>

#include "editor/commands.h"
#include "editor/editor.h"
#include "picture/agicode.h"
#include "platform/headless/headless.h"
#include "platform/pngio.h"
#include "screen/graphics.h"
#include "image_samples.h"
#include "test_util.h"

namespace {

using Frame = decltype(platform::state.frame);

using testutil::expectGolden;

using testutil::Recorder;

using testutil::shows;

// The entry the menu answered, by its place: menu x 16 + entry, 0xFF for none.
int place(const editor::Command* command) {
    if (!command) return 0xFF;
    const auto [menu, row] = editor::menuPosition(*command);
    return menu * 16 + row;
}

struct Area {
    int left, top, right, bottom;
};

// True when the two frames agree everywhere outside the areas.
bool sameOutside(const Frame& a, const Frame& b, std::initializer_list<Area> areas) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            bool inside = false;
            for (const Area& r : areas) inside = inside || (r.left <= x && x <= r.right && r.top <= y && y <= r.bottom);
            if (!inside && a[y * 320 + x] != b[y * 320 + x]) return false;
        }
    return true;
}

class MenuTest : public testutil::EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        editor::initAGIScreen();
        editor::drawEditorScreen();
        // A picture that no pull-down colour matches: light blue, a yellow line.
        std::vector<std::uint8_t> codes{0xF0, 9, 0xF8, 0, 0, 0xF0, 14, 0xF6, 0, 0, 159, 167};
        ASSERT_TRUE(picture::storePicture(codes));
        editor::drawPicture();
        editor::updateScreen();
    }

    // Runs the menu with the script's keys: the values it returned, in order,
    // until the script ran out.
    std::vector<int> choices(const std::string& script) {
        auto parsed = headless::parseScript(script);
        EXPECT_EQ(parsed.error, "");
        recorder = std::make_unique<Recorder>(std::move(parsed.commands));
        recorder->polling = true;
        platform::setBackend(recorder.get());
        std::vector<int> values;
        try {
            for (;;) values.push_back(place(editor::menuSystem()));
        } catch (const platform::QuitRequest&) {
        }
        platform::setBackend(nullptr);
        return values;
    }

    std::unique_ptr<Recorder> recorder;
    testutil::TempDir dir;
};

TEST_F(MenuTest, KeysMoveAndChoose) {
    struct Case {
        const char* keys;
        int value;
    };
    const Case cases[] = {
        {"key Enter", 0x00},
        {"key Down\nkey Enter", 0x01},
        {"key Up\nkey Enter", 0x01},              // from the first item to the last
        {"key Down\nkey Down\nkey Enter", 0x00},  // and back round
        {"key Right\nkey Enter", 0x10},
        {"key Right\nkey Down\nkey Enter", 0x11},
        {"key Right\nkey Down\nkey Down\nkey Enter", 0x12},
        {"key Right\nkey Up\nkey Enter", 0x15},  // up from New Picture: the last, Previous Picture
        {"key Right\nkey Up\nkey Down\nkey Enter", 0x10},  // Down on the last: New Picture
        {"key Right\nkey Right\nkey Enter", 0x20},
        {"key Right\nkey Right\nkey Up\nkey Down\nkey Down\nkey Enter", 0x21},  // round its entries
        {"key Left\nkey Enter", 0x40},                                          // Info round to Edit: Undo
        {"key Left\nkey Down\nkey Enter", 0x41},                               // Redo
        {"key Left\nkey Up\nkey Enter", 0x46},                                 // its last item, Delete
        {"key Left\nkey Left\nkey Enter", 0x30},                               // Special
        {"key Left\nkey Left\nkey Up\nkey Enter", 0x33},  // up from the first entry: the last, Export Animation
        {"key Left\nkey Right\nkey Enter", 0x00},  // Edit round to Info
        {"key Right\nkey Right\nkey Right\nkey Right\nkey Right\nkey Down\nkey Enter", 0x01},
        {"key Down\nkey Right\nkey Left\nkey Enter", 0x00},  // a new menu starts on its first item
        {"key Esc", 0xFF},
        {"key Right\nkey Down\nkey Down\nkey Esc", 0xFF},
        // Letters, function keys, other extended keys, and the ordinary codes
        // that equal the arrows' scan codes do nothing.
        {"key a\nkey Q\nkey Tab\nkey Backspace\nkey F1\nkey F10\nkey Del\nkey Home\nkey PgDn\n"
         "code 72\ncode 80\ncode 75\ncode 77\nkey Enter",
         0x00},
    };
    for (const Case& c : cases) EXPECT_EQ(choices(c.keys), std::vector<int>{c.value}) << c.keys;
}

// Every entry of the table is reached by the keys menuKeys gives, and the
// menu answers its command.
TEST_F(MenuTest, EveryEntryIsChosenByItsKeys) {
    int entries = 0;
    for (const editor::Command& c : editor::commands()) {
        if (!c.menu) continue;
        ++entries;
        std::vector<platform::KeyEvent> keys;
        std::string error;
        ASSERT_TRUE(editor::menuKeys(c.menu, c.entry, &keys, &error)) << c.name << ": " << error;
        ASSERT_EQ(keys.front().code, platform::key::esc);  // opens the menu; here it is open
        std::string script;
        for (std::size_t i = 1; i < keys.size(); ++i)
            script += (keys[i].extended ? "ext " : "code ") + std::to_string(keys[i].code) + "\n";
        const auto [menu, row] = editor::menuPosition(c);
        EXPECT_EQ(choices(script), std::vector<int>{menu * 16 + row}) << c.name;
        EXPECT_EQ(editor::menuCommand(c.menu, c.entry), &c);
    }
    EXPECT_EQ(entries, 22);
}

// A key or a button runs one command: no two commands share one.
TEST_F(MenuTest, EveryKeyAndButtonBelongsToOneCommand) {
    for (const editor::Command& c : editor::commands()) {
        for (const platform::KeyEvent& k : c.keys) EXPECT_EQ(editor::keyCommand(k), &c) << c.name;
        for (const editor::Button& b : c.buttons)
            for (const editor::Command& other : editor::commands())
                for (const editor::Button& o : other.buttons)
                    if (&o != &b) {
                        EXPECT_FALSE(o.area == b.area && o.mouseButton == b.mouseButton) << c.name;
                    }
    }
}

// A command that is not enabled does not run, from any place.
TEST_F(MenuTest, ADisabledCommandDoesNotRun) {
    static int runs = 0;
    static bool enabled = false;
    editor::Command c{"test", nullptr, nullptr, {}, {}, false, [] { return enabled; }, nullptr,
                      [](editor::Invocation&, platform::MayWait) { ++runs; }};
    editor::Invocation at;
    EXPECT_FALSE(editor::runCommand(c, at));
    EXPECT_EQ(runs, 0);
    enabled = true;
    EXPECT_TRUE(editor::runCommand(c, at));
    EXPECT_EQ(runs, 1);
}

TEST_F(MenuTest, EveryOpeningStartsOnAbout) {
    EXPECT_EQ(choices("key Right\nkey Down\nkey Enter\nkey Enter\nkey Left\nkey Esc\nkey Enter\n"),
              (std::vector<int>{0x11, 0x00, 0xFF, 0x00}));
}

TEST_F(MenuTest, BarAndPullDowns) {
    const Frame before = platform::state.frame;
    choices("screenshot " + dir.file("info.png") + "\nkey Right\nkey Down\nkey Down\nscreenshot " +
            dir.file("file.png") + "\nkey Right\nkey Esc\n");
    expectGolden(dir.file("info.png"), "menu_info.png");
    expectGolden(dir.file("file.png"), "menu_file.png");

    const auto& f = recorder->frames;
    ASSERT_EQ(f.size(), 6u);
    // Each screen differs from the editor's only in the bar and the one
    // pull-down: Right takes the one before away.
    const Area bar{0, 0, 319, 7};
    EXPECT_TRUE(sameOutside(f[0], before, {bar, {0, 8, 55, 39}}));
    EXPECT_FALSE(sameOutside(f[0], before, {bar, {0, 8, 55, 38}}));
    // File grows to hold its entries with their keys.
    EXPECT_TRUE(sameOutside(f[1], before, {bar, {40, 8, 271, 71}}));
    EXPECT_FALSE(sameOutside(f[1], before, {bar, {40, 8, 270, 71}}));
    EXPECT_TRUE(sameOutside(f[3], before, {bar, {40, 8, 271, 71}}));
    EXPECT_TRUE(shows(f[3], 48, 16, "New Picture          Ctrl+N", 0, 15));
    EXPECT_TRUE(shows(f[3], 48, 40, "Quit                 Ctrl+Q", 0, 15));
    EXPECT_TRUE(shows(f[3], 48, 48, "Next Picture      Ctrl+PgDn", 0, 15));
    EXPECT_TRUE(shows(f[3], 48, 56, "Previous Picture  Ctrl+PgUp", 0, 15));
    EXPECT_TRUE(sameOutside(f[4], before, {bar, {80, 8, 223, 47}}));
    // The bar, with the current title inverted, and the current item.
    EXPECT_TRUE(shows(f[0], 0, 0, " ", 0, 15));
    EXPECT_TRUE(shows(f[0], 8, 0, "Info", 15, 0));
    EXPECT_TRUE(shows(f[0], 40, 0, " File View Special Edit            ", 0, 15));
    EXPECT_TRUE(shows(f[0], 8, 16, "About", 15, 0));
    EXPECT_TRUE(shows(f[0], 8, 24, "Help", 0, 15));
    EXPECT_TRUE(shows(f[3], 0, 0, " Info ", 0, 15));
    EXPECT_TRUE(shows(f[3], 48, 0, "File", 15, 0));
    EXPECT_TRUE(shows(f[3], 48, 24, "Save Picture", 0, 15));
    EXPECT_TRUE(shows(f[3], 48, 32, "Load Picture", 15, 0));
    EXPECT_TRUE(shows(f[4], 88, 0, "View", 15, 0));
    EXPECT_TRUE(shows(f[4], 88, 16, "View Data", 15, 0));
}

TEST_F(MenuTest, TheBulletMarksAShownBackground) {
    // The bullet's cell, left of "Background".
    auto bulletCell = [](const Frame& f) {
        std::vector<std::uint8_t> cell;
        for (int y = 16; y < 24; ++y)
            for (int x = 127; x < 135; ++x) cell.push_back(f[y * 320 + x]);
        return cell;
    };
    choices("key Left\nkey Left\nkey Esc\n");
    EXPECT_EQ(bulletCell(recorder->frames.at(2)), std::vector<std::uint8_t>(64, 15));
    EXPECT_TRUE(shows(recorder->frames.at(2), 136, 16, "Background", 15, 0));

    editor::state.view.backEnabled = true;
    choices("key Left\nkey Left\nscreenshot " + dir.file("special.png") + "\nkey Esc\n");
    expectGolden(dir.file("special.png"), "menu_special.png");
    EXPECT_TRUE(shows(recorder->frames.at(2), 119 + 8, 16, "\x07", 4, 15));
}

TEST_F(MenuTest, TheEditMenuRightOfSpecialMarksEditMode) {
    auto bulletCell = [](const Frame& f) {
        std::vector<std::uint8_t> cell;
        for (int y = 32; y < 40; ++y)
            for (int x = 191; x < 199; ++x) cell.push_back(f[y * 320 + x]);
        return cell;
    };
    const Frame before = platform::state.frame;
    choices("key Left\nkey Esc\n");
    const Frame& f = recorder->frames.at(1);
    EXPECT_EQ(bulletCell(f), std::vector<std::uint8_t>(64, 15));
    const Area bar{0, 0, 319, 7};
    EXPECT_TRUE(sameOutside(f, before, {bar, {184, 8, 311, 79}}));
    EXPECT_FALSE(sameOutside(f, before, {bar, {184, 8, 311, 78}}));
    EXPECT_TRUE(shows(f, 0, 0, " Info File View Special ", 0, 15));
    EXPECT_TRUE(shows(f, 192, 0, "Edit", 15, 0));
    // Every key right-aligned on the widest entry, Paste's.
    EXPECT_TRUE(shows(f, 200, 16, "Undo   Ctrl+Z", 15, 0));
    EXPECT_TRUE(shows(f, 200, 24, "Redo   Ctrl+Y", 0, 15));
    EXPECT_TRUE(shows(f, 200, 32, "Edit Mode   E", 0, 15));
    EXPECT_TRUE(shows(f, 200, 56, "Paste  Ctrl+V", 0, 15));

    editor::state.editing.editMode = true;
    choices("key Left\nkey Down\nkey Down\nkey Down\nscreenshot " + dir.file("edit.png") + "\nkey Esc\n");
    expectGolden(dir.file("edit.png"), "menu_edit.png");
    const Frame& g = recorder->frames.at(4);
    EXPECT_TRUE(shows(g, 191, 32, "\x07", 4, 15));
    EXPECT_TRUE(shows(g, 200, 40, "Cut", 15, 0));
    for (const auto& [y, label] : {std::pair{48, "Copy"}, {56, "Paste"}, {64, "Delete"}})
        EXPECT_TRUE(shows(g, 200, y, label, 0, 15)) << label;
}

// Clicks in the open menu, alone and mixed with the keys. The titles are
// their text in the bar's row; an entry is its row across the pull-down.
TEST_F(MenuTest, ClicksChoose) {
    struct Case {
        const char* script;
        int value;
    };
    const Case cases[] = {
        {"click 20 16", 0x00},                   // About
        {"click 20 24", 0x01},                   // Help
        {"click 0 31", 0x01},                    // the entry's row reaches the pull-down's edges
        {"click 55 24", 0x01},
        {"click 56 24", 0xFF},                   // right of the pull-down: outside
        {"click 20 32\nkey Enter", 0x00},        // the pull-down below the entries: nothing
        {"click 20 8\nkey Enter", 0x00},         // and above them
        {"click 200 100", 0xFF},                 // the picture area: the menu closes
        {"click 10 193", 0xFF},                  // the palette
        {"click 44 3", 0xFF},                    // the bar between two titles
        {"click 319 0", 0xFF},                   // the bar right of the titles
        {"key Down\nclick 20 3\nkey Enter", 0x01},  // the open menu's own title: nothing
        // Another title switches to its menu, at its first entry.
        {"click 48 7\nkey Enter", 0x10},
        {"click 79 0\nkey Enter", 0x10},
        {"click 80 0", 0xFF},
        {"click 100 3\nclick 100 16", 0x20},     // View Data
        {"click 140 3\nclick 200 20", 0x30},     // Background
        {"click 183 3\nclick 130 27", 0x31},     // Load Background
        {"click 200 3\nclick 300 24", 0x41},     // Redo
        {"click 60 3\nclick 100 44", 0x13},      // Quit
        {"click 60 3\nclick 100 16\n", 0x10},
        {"click 200 3\nclick 20 3\nclick 20 24", 0x01},
        {"click 100 3\nclick 100 49", 0xFF},     // below View's pull-down
        {"click 100 3\nclick 100 28", 0x21},               // Test Object
        {"click 100 3\nclick 100 20", 0x20},
        // Keys and clicks mixed.
        {"key Right\nkey Right\nclick 100 16", 0x20},
        {"click 60 3\nkey Down\nkey Enter", 0x11},
        {"click 140 3\nkey Left\nkey Enter", 0x20},
        {"key Down\nkey Down\nkey Down\nclick 60 3\nkey Up\nkey Enter", 0x15},
        {"click 200 3\nkey Esc", 0xFF},
        {"key Left\nclick 250 24", 0x41},
        // Only a press counts: a release alone, a right click, a move do nothing.
        {"move 20 24\nrelease\nkey Enter", 0x00},
        {"click 20 24 right\nmove 100 100\nkey Enter", 0x00},
        {"move 20 24\npress\nrelease", 0x01},
        {"press\nrelease", 0x01},  // a press where the pointer already is (below)
    };
    for (const Case& c : cases) {
        platform::state.mouseButtons = 0;
        platform::state.mouseX = 2 * 20;  // on Help
        platform::state.mouseY = 24;
        EXPECT_EQ(choices(c.script), std::vector<int>{c.value}) << c.script;
    }
}

TEST_F(MenuTest, AClickTakesEffectAtItsPress) {
    // Keeps the screen while a button is held.
    struct Watch : Recorder {
        using Recorder::Recorder;
        void pollMouse(platform::MayWait) override {
            if (platform::state.mouseButtons) held = platform::state.frame;
            alwaysVisible = alwaysVisible && platform::mouseVisible();
            Recorder::pollMouse({});
        }
        Frame held{};
        bool alwaysVisible = true;
    };
    std::vector<std::unique_ptr<Watch>> kept;
    auto run = [&kept](const std::string& script, Watch** watch) {
        auto w = std::make_unique<Watch>(headless::parseScript(script).commands);
        w->polling = true;
        *watch = w.get();
        platform::setBackend(w.get());
        int value = -1;
        try {
            value = place(editor::menuSystem());
        } catch (const platform::QuitRequest&) {
        }
        platform::setBackend(nullptr);
        kept.push_back(std::move(w));
        return value;
    };
    // The entry shows as current while the button is held; the menu answers
    // once it is let go, so that nothing under the menu sees the click.
    Watch* watch = nullptr;
    EXPECT_EQ(run("move 20 24\npress\nkey a\nkey b\nrelease\nkey c\n", &watch), 0x01);
    EXPECT_TRUE(shows(watch->held, 8, 16, "About", 0, 15));
    EXPECT_TRUE(shows(watch->held, 8, 24, "Help", 15, 0));
    EXPECT_EQ(platform::state.keys.size(), 2u);  // the keys typed meanwhile wait for the editor
    EXPECT_TRUE(watch->alwaysVisible);            // the pointer shows while the menu waits
    EXPECT_FALSE(platform::mouseVisible());       // and is hidden again when it closes
    // A button held when the menu opens (the click that opened it) counts
    // only when it is pressed again.
    platform::state.keys.clear();
    platform::state.mouseButtons = 1;
    EXPECT_EQ(run("move 20 24\nrelease\nmove 20 16\npress\nrelease", &watch), 0x00);
}

// A title clicked shows its menu as the keys show it.
TEST_F(MenuTest, ClickedTitlesShowTheirMenus) {
    const Frame before = platform::state.frame;
    choices("click 200 3\nscreenshot " + dir.file("edit.png") + "\nclick 20 3\nscreenshot " + dir.file("info.png") +
            "\nclick 60 3\nkey Down\nkey Down\nscreenshot " + dir.file("file.png") + "\nclick 100 100\n");
    choices("key Left\nscreenshot " + dir.file("edit-by-keys.png") + "\nkey Esc\n");
    EXPECT_EQ(testutil::readText(dir.file("edit.png")), testutil::readText(dir.file("edit-by-keys.png")));
    expectGolden(dir.file("info.png"), "menu_info.png");
    expectGolden(dir.file("file.png"), "menu_file.png");

    editor::state.view.backEnabled = true;
    choices("click 130 5\nscreenshot " + dir.file("special.png") + "\nkey Esc\n");
    expectGolden(dir.file("special.png"), "menu_special.png");

    // The menu opened at a title, as the status line's click opens it.
    for (int menu = 0; menu < 5; ++menu) {
        const int x = std::vector<int>{8, 48, 88, 128, 192}[menu];
        for (int dx : {0, 31}) EXPECT_EQ(editor::menuTitleAt(x + dx, 0), menu) << x + dx;
        EXPECT_EQ(editor::menuTitleAt(x + 10, 7), menu);
        EXPECT_EQ(editor::menuTitleAt(x + 10, 8), -1);
        EXPECT_EQ(editor::menuTitleAt(x - 1, 0), -1);
    }
    EXPECT_EQ(editor::menuTitleAt(128 + 55, 0), 3);  // Special is seven letters wide
    EXPECT_EQ(editor::menuTitleAt(128 + 56, 0), -1);
    EXPECT_EQ(editor::menuTitleAt(300, 0), -1);
    EXPECT_EQ(editor::menuTitleAt(20, -1), -1);

    auto opened = [&](int firstMenu, const std::string& keys) {
        platform::state.frame = before;
        auto parsed = headless::parseScript(keys);
        recorder = std::make_unique<Recorder>(std::move(parsed.commands));
        recorder->polling = true;
        platform::setBackend(recorder.get());
        std::uint8_t value = 0;
        try {
            value = std::uint8_t(place(editor::menuSystem(firstMenu)));
        } catch (const platform::QuitRequest&) {
        }
        platform::setBackend(nullptr);
        return std::make_pair(int(value), recorder->frames.at(0));
    };
    const char* const byKeys[] = {"", "key Right\n", "key Right\nkey Right\n", "key Left\nkey Left\n", "key Left\n"};
    for (int menu = 0; menu < 5; ++menu) {
        // The first screen of a menu opened there is the screen the keys
        // lead to, and Enter runs its first entry.
        platform::state.frame = before;
        choices(std::string(byKeys[menu]) + "key Esc\n");
        const Frame viaKeys = recorder->frames.at(menu == 0 ? 0 : menu == 1 || menu == 4 ? 1 : 2);
        const auto [value, first] = opened(menu, "key Enter\n");
        EXPECT_EQ(value, menu * 16) << menu;
        EXPECT_TRUE(first == viaKeys) << menu;
    }
    EXPECT_EQ(opened(-1, "key Enter\n").first, 0x00);  // no title: Info
    EXPECT_EQ(opened(5, "key Enter\n").first, 0x00);
}

// The event loop around the menu: the screen is whole again after ESC, and a
// chosen command runs.
class MenuLoopTest : public testutil::EditorFixture {
protected:

    std::vector<std::string> play(const std::string& script, const std::function<void(const std::string&)>& hook,
                                  const std::vector<std::string>& files = {}) {
        auto parsed = headless::parseScript(script);
        EXPECT_EQ(parsed.error, "");
        headless::Backend backend(std::move(parsed.commands));
        platform::setBackend(&backend);
        std::vector<std::string> trace;
        editor::dispatchTrace = [&](const std::string& what) {
            trace.push_back(what);
            hook(what);
        };
        EXPECT_EQ(editor::editorMain(files), 0);
        platform::setBackend(nullptr);
        editor::dispatchTrace = nullptr;
        return trace;
    }

    testutil::TempDir dir;
};

TEST_F(MenuLoopTest, EscLeavesTheScreenAsItWas) {
    Frame opened{}, closed{};
    bool visible = false;
    const auto trace = play("key Tab\nmove 30 20\nkey Esc\nkey Right\nkey Down\nkey Esc\nkey Tab\n",
                            [&](const std::string& what) {
                                if (what == "key 27") opened = platform::state.frame;
                                if (what == "menu 0xFF") {
                                    closed = platform::state.frame;
                                    visible = platform::mouseVisible();
                                }
                            });
    EXPECT_EQ(trace, (std::vector<std::string>{"key 9", "key 27", "menu 0xFF", "key 9", "quit"}));
    EXPECT_TRUE(opened == closed);
    EXPECT_TRUE(visible);
    // The priority screen was shown and came back: red under the pull-down.
    EXPECT_EQ(closed[20 * 320 + 60], 4);
}

TEST_F(MenuLoopTest, ChosenCommandsRun) {
    const auto trace = play("key Esc\nkey Right\nkey Down\nkey Down\nkey Down\nkey Enter\nkey Tab\n", [](const std::string&) {});
    // Quit ends the loop: the Tab after it is never read.
    EXPECT_EQ(trace, (std::vector<std::string>{"key 27", "menu 0x13"}));
}

// The status line's click opens the menus: the title under the pointer
// chooses the menu, and the screen is the one the keys open.
TEST_F(MenuLoopTest, AClickOnTheStatusLineOpensTheMenuUnderIt) {
    struct Case {
        const char* click;
        const char* keys;  // the same menu by the keys
    };
    const Case cases[] = {
        {"click 20 3", "key Esc"},
        {"click 300 3", "key Esc"},  // no title under the pointer: Info, as before
        {"click 4 0", "key Esc"},
        {"click 60 3", "key Esc\nkey Right"},
        {"click 100 7", "key Esc\nkey Right\nkey Right"},
        {"click 150 3", "key Esc\nkey Left\nkey Left"},
        {"click 200 3", "key Esc\nkey Left"},
    };
    for (const Case& c : cases) {
        const std::string clicked = dir.file("clicked.png"), keyed = dir.file("keyed.png");
        // The click that opened the menu does nothing more: the menu is
        // still open when the script runs out.
        EXPECT_EQ(play(std::string(c.click) + "\nscreenshot " + clicked + "\n", [](const std::string&) {}),
                  (std::vector<std::string>{"left statusRect", "quit"}))
            << c.click;
        play(std::string(c.keys) + "\nscreenshot " + keyed + "\n", [](const std::string&) {});
        EXPECT_EQ(testutil::readText(clicked), testutil::readText(keyed)) << c.click;
    }
}

TEST_F(MenuLoopTest, ClickedEntriesRun) {
    struct Case {
        const char* script;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {"click 20 3\nclick 20 24\nkey Esc", {"left statusRect", "menu 0x01", "quit"}},  // Help, left with Esc
        {"click 60 3\nclick 60 44\nkey Tab", {"left statusRect", "menu 0x13"}},           // Quit
        {"key Esc\nclick 60 3\nclick 60 44\nkey Tab", {"key 27", "menu 0x13"}},
        {"click 200 3\nkey Down\nkey Enter\nkey Tab", {"left statusRect", "menu 0x41", "key 9", "quit"}},
        {"key Esc\nkey Left\nclick 250 24\nkey Tab", {"key 27", "menu 0x41", "key 9", "quit"}},
        {"click 20 3\nkey Esc\nkey Tab", {"left statusRect", "menu 0xFF", "key 9", "quit"}},
    };
    for (const Case& c : cases) EXPECT_EQ(play(c.script, [](const std::string&) {}), c.trace) << c.script;

    // View Data by a click shows the page that the keys show.
    const std::vector<std::uint8_t> codes{0xF0, 9, 0xF8, 0, 0, 0xF0, 14, 0xF6, 0, 0, 159, 167, 0xFF};
    testutil::writeText(dir.file("PICTURE.1"), std::string(codes.begin(), codes.end()));
    const std::string clicked = dir.file("clicked.png"), keyed = dir.file("keyed.png");
    EXPECT_EQ(play("click 100 3\nclick 100 16\nscreenshot " + clicked + "\nkey Esc\n", [](const std::string&) {},
                   {dir.file("PICTURE.1")}),
              (std::vector<std::string>{"left statusRect", "menu 0x20", "quit"}));
    play("key Esc\nkey Right\nkey Right\nkey Enter\nscreenshot " + keyed + "\nkey Esc\n",
         [](const std::string&) {}, {dir.file("PICTURE.1")});
    EXPECT_EQ(testutil::readText(clicked), testutil::readText(keyed));
}

TEST_F(MenuLoopTest, ClickedBackgroundShowsTheImage) {
    const auto image = samples::png(samples::blocks(160, 168, 2, 2, {0xFF0000FF, 0x00FF00FF}));
    testutil::writeText(dir.file("trace.png"), samples::text(image));
    bool shown = false;
    EXPECT_EQ(play("click 140 3\nclick 140 20\nkey Tab", [&](const std::string& what) {
                  if (what == "key 9") shown = editor::state.view.backEnabled;
              }, {dir.file("trace.png")}),
              (std::vector<std::string>{"left statusRect", "menu 0x30", "key 9", "quit"}));
    EXPECT_TRUE(shown);
}

// A click outside the open menu closes it and does nothing else: the
// picture, the palette and the buttons under it never see it.
TEST_F(MenuLoopTest, AClickOutsideClosesTheMenu) {
    const char* const outside[] = {"click 100 100", "click 10 193", "click 20 183", "click 305 183", "click 44 3",
                                   // a press held and dragged
                                   "move 100 100\npress\nmove 110 110\nmove 10 193\nrelease"};
    for (const char* click : outside) {
        for (const char* open : {"click 20 3", "key Esc", "click 200 3"}) {
            Frame before{}, after{};
            std::string tool, vColour;
            bool visible = false;
            const auto trace = play(std::string("key l\nmove 30 30\n") + open + "\n" + click + "\nkey Tab\n",
                                    [&](const std::string& what) {
                                        if (what == "left statusRect" || what == "key 27")
                                            before = platform::state.frame;
                                        if (what == "menu 0xFF") {
                                            after = platform::state.frame;
                                            visible = platform::mouseVisible();
                                        }
                                        if (what == "key 9") {
                                            tool = editor::state.marks.tool;
                                            vColour = std::string(1, editor::state.marks.vColour);
                                        }
                                    });
            const std::string opening = std::string(open) == "key Esc" ? "key 27" : "left statusRect";
            EXPECT_EQ(trace, (std::vector<std::string>{"key 108", opening, "menu 0xFF", "key 9", "quit"}))
                << open << " / " << click;
            // The status line shows the pointer where it was when the menu
            // opened: for a click, on the bar.
            if (opening == "key 27")
                EXPECT_TRUE(before == after) << open << " / " << click;
            else
                EXPECT_TRUE(sameOutside(before, after, {{0, 0, 319, 7}})) << open << " / " << click;
            EXPECT_TRUE(visible);
            EXPECT_EQ(tool, "Line");
            EXPECT_EQ(vColour, "o");
        }
    }
}

}  // namespace

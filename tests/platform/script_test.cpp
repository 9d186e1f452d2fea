// The script language of the headless back end, and the order in which its
// commands reach the editor.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/headless/headless.h"
#include "test_util.h"

namespace {

using headless::Command;

TEST(ScriptTest, ParsesEveryCommand) {
    auto r = headless::parseScript(
        "# a comment\n"
        "\n"
        "key Esc\r\n"
        "key F10\n"
        "key S\n"
        "key del\n"
        "code 83\n"
        "ext 83\n"
        "type Ab 1\n"
        "move 319 199\n"
        "click 10 20 right\n"
        "press both\n"
        "release\n"
        "screenshot /tmp/x.png\n");
    ASSERT_EQ(r.error, "");
    struct Want {
        Command::Kind kind;
        bool extended;
        int code;
    };
    const Want keys[] = {{Command::Kind::key, false, 27}, {Command::Kind::key, true, 68},
                         {Command::Kind::key, false, 83}, {Command::Kind::key, true, 83},
                         {Command::Kind::key, false, 83}, {Command::Kind::key, true, 83}};
    ASSERT_EQ(r.commands.size(), 6u + 1 + 1 + 3 + 1 + 1 + 1);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(r.commands[i].kind, keys[i].kind) << i;
        EXPECT_EQ(r.commands[i].key.extended, keys[i].extended) << i;
        EXPECT_EQ(r.commands[i].key.code, keys[i].code) << i;
    }
    EXPECT_EQ(r.commands[0].line, 3);
    // A type line stays one command, typed a key at a time.
    EXPECT_EQ(r.commands[6].kind, Command::Kind::type);
    EXPECT_EQ(r.commands[6].file, "Ab 1");
    const Command& move = r.commands[7];
    EXPECT_TRUE(move.moves && !move.setsButtons && move.x == 319 && move.y == 199);
    // A click is a move, a press and a release.
    EXPECT_TRUE(r.commands[8].moves && r.commands[8].x == 10 && r.commands[8].y == 20);
    EXPECT_TRUE(r.commands[9].setsButtons && r.commands[9].buttons == 2);
    EXPECT_TRUE(r.commands[10].setsButtons && r.commands[10].buttons == 0);
    EXPECT_EQ(r.commands[11].buttons, 3);
    EXPECT_EQ(r.commands[12].buttons, 0);
    EXPECT_EQ(r.commands[13].kind, Command::Kind::screenshot);
    EXPECT_EQ(r.commands[13].file, "/tmp/x.png");
}

TEST(ScriptTest, MalformedLinesNameTheirLineNumber) {
    const char* bad[] = {"key", "key Nothing", "key Esc Esc", "code 0", "code 256", "ext x",
                         "move 320 0", "move 0 200", "move 1", "click 1 2 middle", "press up",
                         "release now", "screenshot", "jump 1 2", "move -1 5", "wheel", "wheel 0",
                         "wheel -0", "wheel 101", "wheel -101", "wheel 1 2", "wheel +1", "wheel --1",
                         "double-click 1", "double-click 1 2 middle"};
    for (const char* line : bad) {
        auto r = headless::parseScript(std::string("key Tab\n") + line + "\n");
        EXPECT_EQ(r.error.rfind("line 2: ", 0), 0u) << line << " -> " << r.error;
        EXPECT_TRUE(r.commands.empty());
    }
}

// The wheel's steps add up until the editor reads them; a double click is
// two clicks whose second press counts two.
TEST(ScriptTest, WheelAndDoubleClick) {
    testutil::resetAll();
    auto r = headless::parseScript("wheel 3\nwheel -1\ndouble-click 10 20 right\nclick 1 1\n");
    ASSERT_EQ(r.error, "");
    headless::Backend backend(std::move(r.commands));
    platform::setBackend(&backend);
    std::vector<std::vector<int>> seen;  // buttons, x, wheel, clicks after each poll
    for (int i = 0; i < 9; ++i) {
        int b = 0, x = 0, y = 0;
        platform::mouseRead(b, x, y);
        const int wheel = platform::mouseReadWheel();
        seen.push_back({b, x, wheel, platform::mouseClickCount()});
    }
    const std::vector<std::vector<int>> want = {
        {0, 0, 3, 1}, {0, 0, -1, 1},                                  // the wheel, read at once
        {0, 20, 0, 1}, {2, 20, 0, 1}, {0, 20, 0, 1}, {2, 20, 0, 2}, {0, 20, 0, 2},  // the double click
        {0, 2, 0, 2}, {1, 2, 0, 1}};                                       // a click after it counts one
    EXPECT_EQ(seen, want);
    platform::setBackend(nullptr);
}

// `menu TITLE ENTRY` becomes the keys a user types to choose the entry,
// taken from the editor's menus.
TEST(ScriptTest, MenuLinesBecomeTheKeysOfTheEntry) {
    struct Case {
        const char* line;
        std::vector<std::pair<bool, int>> keys;
    };
    const Case cases[] = {
        {"menu File \"Save Picture\"", {{false, 27}, {true, 77}, {true, 80}, {false, 13}}},
        {"menu Info About", {{false, 27}, {false, 13}}},
        {"menu file quit", {{false, 27}, {true, 77}, {true, 80}, {true, 80}, {true, 80}, {false, 13}}},
        {"menu file \"previous picture\"", {{false, 27}, {true, 77}, {true, 72}, {false, 13}}},  // up round to the last
        {"menu Edit Redo", {{false, 27}, {true, 75}, {true, 80}, {false, 13}}},      // left round from Info
        {"  menu\tSpecial   \"Load Background\"  ", {{false, 27}, {true, 75}, {true, 75}, {true, 80}, {false, 13}}},
        {"menu View \"Test Object\"", {{false, 27}, {true, 77}, {true, 77}, {true, 80}, {false, 13}}},
    };
    for (const Case& c : cases) {
        auto r = testutil::parseScript(std::string("key Tab\n") + c.line + "\n");
        ASSERT_EQ(r.error, "") << c.line;
        ASSERT_EQ(r.commands.size(), 1 + c.keys.size()) << c.line;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            const Command& k = r.commands[1 + i];
            EXPECT_EQ(k.kind, Command::Kind::key);
            EXPECT_EQ(k.line, 2);
            EXPECT_EQ(std::make_pair(k.key.extended, k.key.code), c.keys[i]) << c.line << " key " << i;
        }
    }
    const struct {
        const char* line;
        const char* error;
    } bad[] = {
        {"menu Files Quit", "line 2: no menu \"Files\" (the menus are Info, File, View, Special, Edit): menu Files Quit"},
        {"menu File Save", "line 2: no entry \"Save\" in menu File (it has New Picture, Save Picture, Load Picture, "
                           "Quit, Next Picture, Previous Picture): menu File Save"},
        {"menu File \"Save Picture", "line 2: a quote is not closed: menu File \"Save Picture"},
        {"menu File Save Picture",
         "line 2: menu takes a title and an entry (in quotes when it has a space): menu File Save Picture"},
        {"menu", "line 2: menu takes a title and an entry (in quotes when it has a space): menu"},
    };
    for (const auto& b : bad) {
        auto r = testutil::parseScript(std::string("key Tab\n") + b.line + "\n");
        EXPECT_EQ(r.error, b.error);
        EXPECT_TRUE(r.commands.empty());
    }
    // Without the editor's menus the back end knows none.
    EXPECT_EQ(headless::parseScript("menu File Quit\n").error, "line 1: menu is not known here: menu File Quit");
}

// Keys become readable in order; a mouse change waits for the keys in front
// of it and is seen by the next mouse poll; the end of the script quits.
TEST(ScriptTest, CommandsTakeEffectInOrder) {
    testutil::resetAll();
    auto r = headless::parseScript("key A\nmove 100 50\nkey F1\npress\nrelease\n");
    ASSERT_EQ(r.error, "");
    headless::Backend backend(std::move(r.commands));
    platform::setBackend(&backend);
    auto poll = [] {
        int b = 0, x = 0, y = 0;
        platform::mouseRead(b, x, y);
        return std::vector<int>{b, x, y};
    };
    platform::state.mouseX = platform::state.mouseY = 0;
    EXPECT_EQ(poll(), (std::vector<int>{0, 0, 0}));  // the key comes first
    ASSERT_TRUE(platform::keyWaiting());
    EXPECT_EQ(platform::readKey(), 'A');
    EXPECT_FALSE(platform::keyWaiting());  // the move is next
    EXPECT_EQ(poll(), (std::vector<int>{0, 200, 50}));
    ASSERT_TRUE(platform::keyWaiting());
    EXPECT_EQ(platform::readKey(), 0);
    EXPECT_EQ(platform::readKey(), 59);
    EXPECT_EQ(poll(), (std::vector<int>{1, 200, 50}));
    EXPECT_EQ(poll(), (std::vector<int>{0, 200, 50}));
    // Out of script: the editor ends where it settles, or blocks for a key.
    EXPECT_EQ(poll(), (std::vector<int>{0, 200, 50}));
    EXPECT_FALSE(platform::keyWaiting());
    EXPECT_THROW(platform::idle(), platform::QuitRequest);
    EXPECT_THROW(platform::readKey(), platform::QuitRequest);
    platform::setBackend(nullptr);
}

TEST(ScriptTest, ABlockingReadLetsTheMouseMove) {
    testutil::resetAll();
    auto r = headless::parseScript("move 5 6\nkey Enter\n");
    headless::Backend backend(std::move(r.commands));
    platform::setBackend(&backend);
    EXPECT_EQ(platform::readKey(), 13);
    EXPECT_EQ(platform::state.mouseX, 10);
    EXPECT_EQ(platform::state.mouseY, 6);
    EXPECT_THROW(platform::readKey(), platform::QuitRequest);
    platform::setBackend(nullptr);
}

}  // namespace

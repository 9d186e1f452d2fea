// The about box, the help pages and the picture data view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "platform/headless/headless.h"
#include "platform/pngio.h"
#include "test_util.h"

namespace {

using testutil::expectGolden;

class InfoScreenTest : public testutil::EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        editor::initAGIScreen();
        editor::drawEditorScreen();
        editor::showPicture();
    }

    // Runs `body` with the script's input; the script running out ends it.
    void withScript(const std::string& script, const std::function<void()>& body) {
        auto parsed = headless::parseScript(script);
        ASSERT_EQ(parsed.error, "");
        headless::Backend backend(std::move(parsed.commands));
        platform::setBackend(&backend);
        try {
            body();
        } catch (const platform::QuitRequest&) {
        }
        platform::setBackend(nullptr);
    }

    static std::string row(int r) {
        std::string s;
        for (int c = 0; c < 80; ++c) {
            const std::uint8_t ch = platform::state.textChars[r * 80 + c];
            s += ch ? char(ch) : ' ';
        }
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    static std::uint8_t attrOfGroup(int group, int cell = 0) {
        return platform::state.textAttrs[(2 + group / 20) * 80 + 4 * (group % 20) + cell];
    }
    static std::string group(int g) {
        std::string s;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t ch = platform::state.textChars[(2 + g / 20) * 80 + 4 * (g % 20) + i];
            s += ch ? char(ch) : '_';
        }
        return s;
    }
    static void codes(int n, int every = 7) {
        for (int i = 0; i < n; ++i) editor::addCode(i % every == 0 ? 0xF1 : std::uint8_t(i % 0xF0));
    }

    testutil::TempDir dir;
};

TEST_F(InfoScreenTest, AboutBoxWaitsForAnyKeyAndLeavesThePictureArea) {
    const auto before = platform::state.frame;
    bool returned = false;
    withScript("screenshot " + dir.file("about.png") + "\nkey x\n", [&] {
        editor::aboutHandler();
        returned = true;
    });
    EXPECT_TRUE(returned);
    expectGolden(dir.file("about.png"), "about.png");
    EXPECT_TRUE(platform::state.frame == before);
}

TEST_F(InfoScreenTest, HelpPagesOneKeyEachThenTheEditorScreenIsBack) {
    editor::state.view.priorityScreen = true;
    editor::updateScreen();
    const auto before = platform::state.frame;
    bool returned = false;
    withScript("screenshot " + dir.file("help1.png") + "\nkey 7\nscreenshot " + dir.file("help2.png") +
                   "\nkey F5\n",
               [&] {
                   editor::helpHandler();
                   returned = true;
               });
    EXPECT_TRUE(returned);
    expectGolden(dir.file("help1.png"), "help1.png");
    expectGolden(dir.file("help2.png"), "help2.png");
    EXPECT_EQ(platform::state.mode, platform::DisplayMode::graphics);
    // Everything but the status line, which the event loop redraws, is as
    // before, the separator below it included.
    EXPECT_TRUE(std::equal(before.begin() + 8 * 320, before.end(), platform::state.frame.begin() + 8 * 320));
}

TEST_F(InfoScreenTest, HelpPageOneNamesTheButtonsAsThePaletteUsesThem) {
    withScript("", [] { editor::helpHandler(); });  // page 1 stays up
    EXPECT_EQ(row(0), "                                TANDREL v1.2");
    EXPECT_EQ(row(5), " PALETTE");
    EXPECT_EQ(row(7), " Left click: choose colour for visual screen.");
    EXPECT_EQ(row(8), " Right click: choose colour for priority screen.");
    EXPECT_EQ(row(22), "   named on the command line or loaded with Special, Load Background.");
}

TEST_F(InfoScreenTest, DataViewOfAnEmptyListDoesNothing) {
    const auto before = platform::state.frame;
    withScript("key Esc\n", [] { editor::viewData(); });
    EXPECT_EQ(platform::state.mode, platform::DisplayMode::graphics);
    EXPECT_TRUE(platform::state.frame == before);
    EXPECT_TRUE(platform::state.keys.empty() || platform::state.keys.front() == 27);
}

TEST_F(InfoScreenTest, DataViewOfTenCodes) {
    codes(10);  // F1 01 02 03 04 05 06 F1 08 09
    picture::state.picPos = picture::state.picStart->next->next->next->next->next->next->next;  // the second F1
    picture::state.bufPos = 7;
    withScript("ext 81\nkey Down\nscreenshot " + dir.file("ten.png") + "\nkey Esc\n", [] { editor::viewData(); });
    EXPECT_EQ(row(0), "                                 PICTURE DATA");
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(row(2), "F1..01..02..03..04..05..06..F1..08..09..FF");
    EXPECT_EQ(row(3), "");
    EXPECT_EQ(attrOfGroup(0), 0x04);   // an action code
    EXPECT_EQ(attrOfGroup(1), 0x07);   // an argument
    EXPECT_EQ(attrOfGroup(1, 2), 0x08);
    EXPECT_EQ(attrOfGroup(7), 0x0D);   // the action code at the cursor
    EXPECT_EQ(attrOfGroup(10), 0x0C);  // the end marker
    EXPECT_EQ(attrOfGroup(10, 2), 0x00);
    EXPECT_EQ(group(11), "____");
    expectGolden(dir.file("ten.png"), "dataview.png");
    // Back on the editor screen after Esc.
    EXPECT_EQ(platform::state.mode, platform::DisplayMode::graphics);
}

TEST_F(InfoScreenTest, DataViewPagesAndClamps) {
    auto groupOf = [](int index, int length) {
        if (index == length) return std::string("FF  ");
        const int code = index == 0 ? 0xF1 : index % 0xF0;
        return std::string{editor::hexNumbers[code >> 4], editor::hexNumbers[code & 15], '.', '.'};
    };
    struct Case {
        int codes;
        std::string keys;
        int start;  // the index shown in group 0
    };
    const Case cases[] = {
        {439, "", 0},                          // a full page: the end marker is group 439
        {439, "ext 81\next 80\next 77\n", 0},  // nothing moves it
        {1000, "", 0},                         // codes 0 to 439, no end marker
        {1000, "ext 72\next 75\n", 0},         // Up and Left on the first page
        {1000, "ext 81\n", 440},
        {1000, "ext 81\next 81\n", 561},        // the end marker is the last group
        {1000, "ext 81\next 81\next 77\n", 561},
        {1000, "ext 77\next 77\next 80\n", 22},
        {1000, "ext 81\next 73\next 73\n", 0},
        {1000, "key x\next 59\n", 0},           // other keys do nothing
    };
    for (const Case& c : cases) {
        testutil::resetAll();
        editor::initAGIScreen();
        codes(c.codes, 1000);
        picture::state.picPos = picture::state.picStart;  // the cursor on the first page
        picture::state.bufPos = 0;
        bool done = false;
        withScript(c.keys + "key Esc\n", [&] {
            editor::viewData();
            done = true;
        });
        ASSERT_TRUE(done) << c.keys;
        // The last page shown is still in the text cells.
        for (int g : {0, 1, 219, 438, 439})
            EXPECT_EQ(group(g), groupOf(c.start + g, c.codes)) << c.codes << " " << c.keys << " group " << g;
        EXPECT_EQ(row(24), "");
    }
}

TEST_F(InfoScreenTest, DataViewOpensAtThePageOfTheCursor) {
    // 1000 codes: pages start at 0, 440 and, clamped so that the end marker
    // is the last group, 561.
    const std::pair<int, int> cases[] = {{0, 0},     {7, 0},     {439, 0},   {440, 440},
                                         {879, 440}, {880, 561}, {999, 561}, {1000, 561}};
    for (const auto& [cursor, start] : cases) {
        SCOPED_TRACE(cursor);
        testutil::resetAll();
        editor::initAGIScreen();
        codes(1000, 1000);  // F1, then code i is i mod 0xF0
        picture::state.picPos = picture::state.picStart;
        for (int i = 0; i < cursor; ++i) picture::state.picPos = picture::state.picPos->next;  // null at the end
        picture::state.bufPos = cursor;
        withScript("key Esc\n", [] { editor::viewData(); });
        for (int g : {0, 1, 439}) {
            const int index = start + g;
            const int code = index == 0 ? 0xF1 : index % 0xF0;
            const std::string want =
                index == 1000 ? "FF  " : std::string{editor::hexNumbers[code >> 4], editor::hexNumbers[code & 15], '.', '.'};
            EXPECT_EQ(group(g), want) << "group " << g;
        }
    }
}

}  // namespace

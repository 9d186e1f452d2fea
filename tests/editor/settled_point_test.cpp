// The settled point: a script's screenshot is taken once the editor has
// drawn everything its state calls for and waits for input, so that the
// screen it writes is the one a user sees (and the one the page shows when
// it reports idle).
#include <gtest/gtest.h>

#include <string>

#include "editor/editor.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/pngio.h"
#include "test_util.h"

namespace {

using Frame = decltype(platform::state.frame);

// A screenshot of the graphics screen back as palette indices of the
// standard palette (255 for a colour outside its first 16).
Frame shotFrame(const std::string& file) {
    Frame frame{};
    frame.fill(255);
    const auto png = platform::readRgb(file);
    EXPECT_TRUE(png) << file;
    if (!png || png->width != platform::screenWidth || png->height != platform::screenHeight) return frame;
    const auto& palette = platform::defaultPalette();
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const std::uint8_t* p = &png->rgb[3 * i];
        for (int c = 0; c < 16; ++c)
            if (platform::to8(palette[c].r) == p[0] && platform::to8(palette[c].g) == p[1] && platform::to8(palette[c].b) == p[2]) {
                frame[i] = std::uint8_t(c);
                break;
            }
    }
    return frame;
}

class SettledPointTest : public testutil::InTempDirTest {
protected:
    // Plays `script` in the editor started on PICTURE.1; the screenshot
    // `shot.png` it takes, as indices.
    Frame play(const std::string& script) {
        auto parsed = headless::parseScript(script + "screenshot " + dir.file("shot.png") + "\n");
        EXPECT_EQ(parsed.error, "");
        headless::Backend backend(std::move(parsed.commands));
        platform::setBackend(&backend);
        EXPECT_EQ(editor::editorMain({"PICTURE.1"}), 0);
        platform::setBackend(nullptr);
        testutil::resetAll();
        return shotFrame(dir.file("shot.png"));
    }

    // The text of the status line on a screen.
    static std::string statusLine(const Frame& frame) {
        const Frame saved = platform::state.frame;
        platform::state.frame = frame;
        std::string text = testutil::textAt(0, 0, 40, 0, 15);
        platform::state.frame = saved;
        return text;
    }
};

// The pointer moved while a menu was open: the status line tells where it
// is once the menu has closed, not where it was when the menu opened.
TEST_F(SettledPointTest, TheStatusLineAfterAMenuShowsWhereThePointerIs) {
    testutil::writeText("PICTURE.1", std::string("\xF0\x02\xF6\x0A\x0A\x32\x32\xFF"));
    const std::string cases[] = {
        "move 10 100\nkey Esc\nmove 160 90\nkey Esc\n",                           // a menu left with Esc
        "move 10 100\nkey Esc\nmove 160 90\nkey Right\nkey Right\nkey Enter\nkey Esc\n",  // View Data, left
    };
    for (const std::string& script : cases) {
        const std::string status = statusLine(play(script));
        EXPECT_NE(status.find("X=80  Y=81 "), std::string::npos) << script << "\n" << status;
    }
}

// In edit mode a handle pressed and held still is drawn filled, as it is
// while it is dragged: the screenshot does not come before the editor drew it.
TEST_F(SettledPointTest, AHandleHeldStillIsDrawnFilled) {
    // A line from picture (10, 10) to (50, 50); edit mode on its action.
    testutil::writeText("PICTURE.1", std::string("\xF0\x02\xF6\x0A\x0A\x32\x32\xFF"));
    const Frame held = play("key Home\nkey Right\nkey E\nmove 20 19\npress\n");
    // The handle: 6x5 pixels around screen (20, 19), filled in light magenta.
    for (int y = 17; y <= 21; ++y)
        for (int x = 18; x <= 23; ++x) EXPECT_EQ(held[std::size_t(y * 320 + x)], 13) << x << "," << y;
    // Let go without a move: the handle is outlined again, the inside the picture's.
    const Frame released = play("key Home\nkey Right\nkey E\nmove 20 19\npress\nrelease\n");
    EXPECT_EQ(released[std::size_t(19 * 320 + 20)], 2);
    EXPECT_EQ(released[std::size_t(17 * 320 + 18)], 13);
}

// With nothing to do the editor does not spin through its loops: it waits
// at the settled point, and a screenshot there matches the screen after
// any number of further turns.
TEST_F(SettledPointTest, AScreenshotAtTheSettledPointIsTheScreenAfterMoreTurns) {
    testutil::writeText("PICTURE.1", std::string("\xF0\x02\xF6\x0A\x0A\x32\x32\xFF"));
    const std::string script = "move 10 100\nkey Esc\nmove 160 90\nkey Esc\n";
    const Frame first = play(script);
    const Frame later = play(script + "move 160 90\nmove 160 90\n");
    EXPECT_TRUE(first == later);
}

}  // namespace

// The SDL back end's input with SDL's dummy video driver: events pushed as
// the window system would deliver them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "test_util.h"

namespace {

class SdlBackendTest : public testutil::EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string error;
        window = sdl::open(error);
        if (!window) GTEST_SKIP() << "SDL cannot start: " << error;
        platform::setBackend(window.get());
        platform::graphicsMode();  // opens the window
    }
    void TearDown() override {
        platform::setBackend(nullptr);
        window.reset();
        EditorFixture::TearDown();
    }

    static void push(Uint32 type, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_KEYDOWN) {
            e.key.keysym.sym = SDLK_ESCAPE;
        } else {
            e.button.button = button;
            e.button.x = 200;
            e.button.y = 100;
        }
        SDL_PushEvent(&e);
    }
    static int buttons() {
        int b = 0, x = 0, y = 0;
        platform::mouseRead(b, x, y);
        return b;
    }

    std::unique_ptr<platform::Backend> window;
};

TEST_F(SdlBackendTest, APressAndItsReleaseArrivingTogetherStillMakeAClick) {
    push(SDL_MOUSEBUTTONDOWN);
    push(SDL_MOUSEBUTTONUP);
    push(SDL_KEYDOWN);
    push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    push(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT);
    EXPECT_FALSE(platform::keyWaiting());  // the key waits behind the release
    EXPECT_EQ(buttons(), 1);
    EXPECT_TRUE(platform::keyWaiting());
    EXPECT_EQ(platform::readKey(), 27);
    EXPECT_EQ(buttons(), 0);
    EXPECT_EQ(buttons(), 2);
    EXPECT_EQ(buttons(), 0);
}

TEST_F(SdlBackendTest, TheWheelCountsStepsDownAndADoubleClickItsPresses) {
    auto wheel = [](int y, bool flipped) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
    };
    wheel(2, false);   // away from the user: up the list
    wheel(-5, false);
    wheel(1, true);    // a flipped wheel turned towards the user
    EXPECT_EQ(buttons(), 0);
    EXPECT_EQ(platform::mouseReadWheel(), -2 + 5 + 1);
    EXPECT_EQ(platform::mouseReadWheel(), 0);  // read once
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.clicks = 2;
    SDL_PushEvent(&press);
    EXPECT_EQ(buttons(), 1);
    EXPECT_EQ(platform::mouseClickCount(), 2);
}

TEST_F(SdlBackendTest, ClosingTheWindowAsksToQuit) {
    EXPECT_EQ(buttons(), 0);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_THROW(buttons(), platform::QuitRequest);
    EXPECT_THROW(platform::keyWaiting(), platform::QuitRequest);
}

// A machine without sound: the first beep tries the speaker (ALSA, on a card
// that is not there), and the sound library's complaints go nowhere. With
// TANDREL_SOUND_DEBUG one line says why there is no sound.
TEST_F(SdlBackendTest, AMachineWithoutSoundBeepsInSilence) {
    for (const bool debug : {false, true}) {
        TearDown();
        setenv("AUDIODEV", "hw:97", 1);  // a sound card no machine has
        if (debug) setenv("TANDREL_SOUND_DEBUG", "1", 1);
        SetUp();
        if (!window) GTEST_SKIP() << "SDL cannot start";
        setenv("SDL_AUDIODRIVER", "alsa", 1);  // read when the speaker first opens
        testutil::TempDir dir;
        const std::string log = dir.file("stderr");
        std::fflush(stderr);
        const int saved = dup(2);
        const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(file, 0);
        dup2(file, 2);
        close(file);
        platform::beep();
        platform::beep();  // tried once only
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        unsetenv("AUDIODEV");
        unsetenv("TANDREL_SOUND_DEBUG");
        const std::string written = testutil::readText(log);
        if (!debug) {
            EXPECT_EQ(written, "");
        } else {
            EXPECT_EQ(written.rfind("tandrel: no sound: ", 0), 0u) << written;
            EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
        }
    }
}

}  // namespace

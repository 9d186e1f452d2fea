// The SDL keys that type no character, as DOS key codes.
#include <gtest/gtest.h>

#include "platform/sdl/keymap.h"

namespace {

TEST(KeymapTest, MapsSpecialKeys) {
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        bool extended;
        int code;
    };
    const Case cases[] = {
        {SDLK_ESCAPE, 0, false, 27},   {SDLK_RETURN, 0, false, 13},  {SDLK_KP_ENTER, 0, false, 13},
        {SDLK_TAB, 0, false, 9},       {SDLK_BACKSPACE, 0, false, 8}, {SDLK_F1, 0, true, 59},
        {SDLK_F2, 0, true, 60},        {SDLK_F3, 0, true, 61},        {SDLK_F4, 0, true, 62},
        {SDLK_F5, 0, true, 63},        {SDLK_F10, 0, true, 68},       {SDLK_HOME, 0, true, 71},
        {SDLK_UP, 0, true, 72},        {SDLK_PAGEUP, 0, true, 73},    {SDLK_LEFT, 0, true, 75},
        {SDLK_RIGHT, 0, true, 77},     {SDLK_END, 0, true, 79},       {SDLK_DOWN, 0, true, 80},
        {SDLK_PAGEDOWN, 0, true, 81},  {SDLK_DELETE, 0, true, 83},    {SDLK_KP_4, 0, true, 75},
        {SDLK_KP_PERIOD, 0, true, 83},
        // Ctrl with a letter: its control code (Ctrl+S, Ctrl+Y, Ctrl+Z).
        {SDLK_s, KMOD_LCTRL, false, 19}, {SDLK_y, KMOD_RCTRL, false, 25}, {SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, false, 26},
        {SDLK_a, KMOD_LCTRL, false, 1},
        // Shift and Ctrl with the arrows, Ctrl with letters.
        {SDLK_LEFT, KMOD_LSHIFT, true, 200},  {SDLK_RIGHT, KMOD_RSHIFT, true, 201},
        {SDLK_LEFT, KMOD_LCTRL, true, 115},   {SDLK_RIGHT, KMOD_RCTRL, true, 116},
        {SDLK_UP, KMOD_LCTRL, true, 141},     {SDLK_DOWN, KMOD_LCTRL, true, 145},
        {SDLK_UP, KMOD_LSHIFT, true, 72},     {SDLK_c, KMOD_LCTRL, false, 3},
        {SDLK_v, KMOD_RCTRL, false, 22},      {SDLK_x, KMOD_LCTRL, false, 24},
    };
    for (const Case& c : cases) {
        auto k = sdlback::mapKey(c.sym, c.mod);
        ASSERT_TRUE(k) << c.sym;
        EXPECT_EQ(k->extended, c.extended) << c.sym;
        EXPECT_EQ(k->code, c.code) << c.sym;
    }
}

TEST(KeymapTest, CharacterKeysComeFromTextInput) {
    // Letters, digits and the keypad with Num Lock type characters: the text
    // events carry them, in the user's layout and case.
    for (SDL_Keycode sym : {SDL_Keycode(SDLK_a), SDL_Keycode(SDLK_s), SDL_Keycode(SDLK_1), SDL_Keycode(SDLK_SPACE)})
        EXPECT_FALSE(sdlback::mapKey(sym, 0)) << sym;
    EXPECT_FALSE(sdlback::mapKey(SDLK_KP_4, KMOD_NUM));
    EXPECT_FALSE(sdlback::mapKey(SDLK_z, KMOD_LCTRL | KMOD_LALT));  // AltGr is Ctrl+Alt on some layouts
    EXPECT_EQ(sdlback::mapText(U'S'), 83);
    EXPECT_EQ(sdlback::mapText(U's'), 115);
    EXPECT_EQ(sdlback::mapText(U'~'), 126);
    EXPECT_FALSE(sdlback::mapText(U'\u00e9'));
    EXPECT_FALSE(sdlback::mapText(U'\x7f'));
}

}  // namespace

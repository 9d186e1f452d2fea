// The SDL keys that type no character, as DOS key codes: the same events as
// the script language's keys, no two keys alike, the modifiers changing only
// what they must.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/sdl/keymap.h"

namespace {

// A key event, or none, as text: "none", "ordinary 27", "extended 59".
std::string show(const std::optional<platform::KeyEvent>& k) {
    if (!k) return "none";
    return std::string(k->extended ? "extended " : "ordinary ") + std::to_string(k->code);
}

std::string keyName(SDL_Keycode sym) { return SDL_GetKeyName(sym); }

bool onKeypad(SDL_Keycode sym) {
    return keyName(sym).rfind("Keypad", 0) == 0;
}

// Every SDL key: the characters of ASCII and every key named by a scan code.
std::vector<SDL_Keycode> allKeys() {
    std::vector<SDL_Keycode> keys;
    for (int c = 1; c < 128; ++c) keys.push_back(SDL_Keycode(c));
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s)
        if (SDL_GetScancodeName(SDL_Scancode(s))[0]) keys.push_back(SDL_SCANCODE_TO_KEYCODE(s));
    return keys;
}

bool arrow(SDL_Keycode sym) { return sym == SDLK_LEFT || sym == SDLK_RIGHT || sym == SDLK_UP || sym == SDLK_DOWN; }
bool letter(SDL_Keycode sym) { return sym >= SDLK_a && sym <= SDLK_z; }
bool page(SDL_Keycode sym) { return sym == SDLK_PAGEUP || sym == SDLK_PAGEDOWN; }

TEST(KeymapTest, MapsSpecialKeys) {
    const std::vector<SDL_Keycode> keys = allKeys();
    ASSERT_GT(keys.size(), 300u);

    // The window types what a script types: each key the script language
    // names, pressed in the window with its modifiers, gives the same event.
    // SDL spells a few of the names out.
    const std::map<std::string, std::string> sdlSpelling{
        {"Esc", "Escape"}, {"Enter", "Return"}, {"PgUp", "PageUp"}, {"PgDn", "PageDown"}, {"Del", "Delete"}};
    const char* scriptKeys[] = {"Esc", "Enter", "Tab", "Backspace", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
                                "F9", "F10", "Home", "End", "PgUp", "PgDn", "Up", "Down", "Left", "Right", "Del",
                                "Shift+Left", "Shift+Right", "Ctrl+Left", "Ctrl+Right", "Ctrl+Up", "Ctrl+Down",
                                "Ctrl+C", "Ctrl+V", "Ctrl+X", "Ctrl+PgUp", "Ctrl+PgDn"};
    for (std::string name : scriptKeys) {
        const auto parsed = headless::parseScript("key " + name + "\n");
        ASSERT_EQ(parsed.error, "") << name;
        ASSERT_EQ(parsed.commands.size(), 1u) << name;
        const platform::KeyEvent scripted = parsed.commands[0].key;
        Uint16 mod = 0;
        std::string base = name;
        for (auto [prefix, bits] : {std::pair{"Shift+", KMOD_LSHIFT}, {"Ctrl+", KMOD_LCTRL}})
            if (base.rfind(prefix, 0) == 0) base = base.substr(std::string(prefix).size()), mod = Uint16(mod | bits);
        if (sdlSpelling.count(base)) base = sdlSpelling.at(base);
        const SDL_Keycode sym = base.size() == 1 ? SDL_Keycode(std::tolower(base[0])) : SDL_GetKeyFromName(base.c_str());
        ASSERT_NE(sym, SDLK_UNKNOWN) << name;
        EXPECT_EQ(show(sdl::mapKey(sym, mod)), show(scripted)) << name;
    }

    // Outside the keypad, no two keys give the same event; a keypad key
    // gives the event of a key outside it, and with Num Lock nothing (it
    // types its digit) or the same.
    std::map<std::string, std::string> byEvent;  // event -> key
    for (SDL_Keycode sym : keys) {
        const std::string event = show(sdl::mapKey(sym, 0));
        if (event == "none" || onKeypad(sym)) continue;
        const auto [at, fresh] = byEvent.emplace(event, keyName(sym));
        EXPECT_TRUE(fresh) << keyName(sym) << " and " << at->second << " both give " << event;
    }
    int keypadKeys = 0;
    for (SDL_Keycode sym : keys) {
        if (!onKeypad(sym)) continue;
        const std::string event = show(sdl::mapKey(sym, 0)), withNum = show(sdl::mapKey(sym, KMOD_NUM));
        if (event == "none") continue;
        ++keypadKeys;
        EXPECT_TRUE(byEvent.count(event)) << keyName(sym) << " gives " << event;
        EXPECT_TRUE(withNum == "none" || withNum == event) << keyName(sym) << " with Num Lock gives " << withNum;
    }
    EXPECT_GE(keypadKeys, 10);

    const Uint16 modifiers[] = {0, KMOD_LSHIFT, KMOD_RSHIFT, KMOD_LCTRL, KMOD_RCTRL, KMOD_LCTRL | KMOD_LSHIFT,
                                KMOD_LALT, KMOD_NUM, KMOD_CAPS};
    for (SDL_Keycode sym : keys) {
        const std::string plain = show(sdl::mapKey(sym, 0));
        for (Uint16 mod : modifiers) {
            const auto k = sdl::mapKey(sym, mod);
            // An ordinary code is a control code: the characters from 32 up
            // come from text input alone, so no key is taken for one.
            if (k && !k->extended) {
                EXPECT_LT(k->code, 32) << keyName(sym) << " with " << mod;
            }
            // Shift and Ctrl change the arrows and (Ctrl) the letters and
            // PgUp and PgDn alone;
            // Num Lock changes the keypad alone; Alt and Caps Lock nothing.
            const bool changes = ((mod & KMOD_SHIFT) && arrow(sym)) ||
                                 ((mod & KMOD_CTRL) && (arrow(sym) || letter(sym) || page(sym))) ||
                                 ((mod & KMOD_NUM) && onKeypad(sym));
            if (!changes) {
                EXPECT_EQ(show(k), plain) << keyName(sym) << " with " << mod;
            }
        }
        // The left and the right modifier are the same.
        EXPECT_EQ(show(sdl::mapKey(sym, KMOD_LSHIFT)), show(sdl::mapKey(sym, KMOD_RSHIFT))) << keyName(sym);
        EXPECT_EQ(show(sdl::mapKey(sym, KMOD_LCTRL)), show(sdl::mapKey(sym, KMOD_RCTRL))) << keyName(sym);
    }

    // The arrows with Shift and Ctrl are keys of their own, but for Shift
    // with Up and Down, which the PC gives as the plain arrows.
    std::set<std::string> arrowEvents;
    for (SDL_Keycode sym : {SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN})
        for (Uint16 mod : {Uint16(0), Uint16(KMOD_LSHIFT), Uint16(KMOD_LCTRL)}) {
            const auto k = sdl::mapKey(sym, mod);
            ASSERT_TRUE(k && k->extended) << keyName(sym) << " with " << mod;
            arrowEvents.insert(show(k));
        }
    EXPECT_EQ(arrowEvents.size(), 10u);
    EXPECT_EQ(show(sdl::mapKey(SDLK_UP, KMOD_LSHIFT)), show(sdl::mapKey(SDLK_UP, 0)));

    // Ctrl with a letter gives the letter's control code whatever its case:
    // the code of the letter typed, upper or lower case, below 32.
    for (SDL_Keycode sym = SDLK_a; sym <= SDLK_z; ++sym) {
        const char lower = char(sym), upper = char(std::toupper(lower));
        for (Uint16 mod : {Uint16(KMOD_LCTRL), Uint16(KMOD_RCTRL | KMOD_LSHIFT), Uint16(KMOD_LCTRL | KMOD_CAPS)}) {
            const auto k = sdl::mapKey(sym, mod);
            ASSERT_TRUE(k && !k->extended) << lower << " with " << mod;
            EXPECT_EQ(k->code, *sdl::mapText(char32_t(lower)) & 31) << lower;
            EXPECT_EQ(k->code, *sdl::mapText(char32_t(upper)) & 31) << upper;
        }
    }
}

TEST(KeymapTest, CharacterKeysComeFromTextInput) {
    // Letters, digits and the keypad with Num Lock type characters: the text
    // events carry them, in the user's layout and case.
    for (SDL_Keycode sym : {SDL_Keycode(SDLK_a), SDL_Keycode(SDLK_s), SDL_Keycode(SDLK_1), SDL_Keycode(SDLK_SPACE)})
        EXPECT_FALSE(sdl::mapKey(sym, 0)) << sym;
    EXPECT_FALSE(sdl::mapKey(SDLK_KP_4, KMOD_NUM));
    EXPECT_FALSE(sdl::mapKey(SDLK_z, KMOD_LCTRL | KMOD_LALT));  // AltGr is Ctrl+Alt on some layouts
    EXPECT_EQ(sdl::mapText(U'S'), 83);
    EXPECT_EQ(sdl::mapText(U's'), 115);
    EXPECT_EQ(sdl::mapText(U'~'), 126);
    EXPECT_FALSE(sdl::mapText(U'\u00e9'));
    EXPECT_FALSE(sdl::mapText(U'\x7f'));
}

}  // namespace

/*
 * Turns SDL key presses and typed characters into key codes, keeping no state. mapKey tries the
 * cursor keys with their modifiers, then control letters, then fixed keys, then the keypad;
 * mapText takes characters. An empty result means no code, and the window's event handler then
 * queues nothing. That handler puts a 0 before the code of an extended key.
 */
#include "platform/sdl/keymap.h"

namespace sdl {

std::optional<platform::KeyEvent> mapKey(SDL_Keycode sym, Uint16 mod) {
    namespace key = platform::key;
    auto ordinary = [](int code) { return platform::KeyEvent{false, code}; };
    auto extended = [](int code) { return platform::KeyEvent{true, code}; };
    const bool shift = mod & KMOD_SHIFT, ctrl = mod & KMOD_CTRL;
    switch (sym) {
        // Ctrl is tested first, so Ctrl+Shift+Left gives ctrlLeft. Only Left and Right have codes
        // for Shift; the other keys here ignore it.
        case SDLK_LEFT:
            if (ctrl) return extended(key::ctrlLeft);
            if (shift) return extended(key::shiftLeft);
            return extended(key::left);
        case SDLK_RIGHT:
            if (ctrl) return extended(key::ctrlRight);
            if (shift) return extended(key::shiftRight);
            return extended(key::right);
        case SDLK_UP: return extended(ctrl ? key::ctrlUp : key::up);
        case SDLK_DOWN: return extended(ctrl ? key::ctrlDown : key::down);
        case SDLK_PAGEUP: return extended(ctrl ? key::ctrlPgUp : key::pgUp);
        case SDLK_PAGEDOWN: return extended(ctrl ? key::ctrlPgDn : key::pgDn);
        default: break;
    }
    // Ctrl with a letter types the letter's control code (Ctrl+C is 3); no
    // text input event comes for it.
    if (ctrl && !(mod & KMOD_ALT) && sym >= SDLK_a && sym <= SDLK_z) return ordinary(int(sym - SDLK_a) + 1);
    // Modifiers make no difference from here on, apart from Num Lock below: Shift+Tab gives the
    // same code as Tab.
    switch (sym) {
        case SDLK_ESCAPE: return ordinary(key::esc);
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return ordinary(key::enter);
        case SDLK_TAB: return ordinary(key::tab);
        case SDLK_BACKSPACE: return ordinary(key::backspace);
        case SDLK_F1: return extended(key::f1);
        case SDLK_F2: return extended(key::f2);
        case SDLK_F3: return extended(key::f3);
        case SDLK_F4: return extended(key::f4);
        case SDLK_F5: return extended(key::f5);
        case SDLK_F6: return extended(key::f6);
        case SDLK_F7: return extended(key::f7);
        case SDLK_F8: return extended(key::f8);
        case SDLK_F9: return extended(key::f9);
        case SDLK_F10: return extended(key::f10);
        case SDLK_HOME: return extended(key::home);
        case SDLK_END: return extended(key::end);
        case SDLK_DELETE: return extended(key::del);
        default: break;
    }
    // The keypad's second layer, when Num Lock is off.
    if (!(mod & KMOD_NUM)) {
        // With Num Lock on these keys type digits, which arrive as text input; a code from here as
        // well would enter the key twice. Ctrl is not looked at, so Ctrl with keypad 4 gives plain
        // left.
        switch (sym) {
            case SDLK_KP_7: return extended(key::home);
            case SDLK_KP_8: return extended(key::up);
            case SDLK_KP_9: return extended(key::pgUp);
            case SDLK_KP_4: return extended(key::left);
            case SDLK_KP_6: return extended(key::right);
            case SDLK_KP_1: return extended(key::end);
            case SDLK_KP_2: return extended(key::down);
            case SDLK_KP_3: return extended(key::pgDn);
            case SDLK_KP_PERIOD: return extended(key::del);
            default: break;
        }
    }
    // Plain letters and digits end here, and so does Ctrl+Alt with a letter: whatever they type
    // comes through mapText.
    return std::nullopt;
}

std::optional<int> mapText(char32_t codePoint) {
    // Printable ASCII keeps its value, so 'A' gives 65. Control characters, 127 and everything
    // above are dropped, for example U+00E9 (233).
    if (codePoint >= 32 && codePoint < 127) return int(codePoint);
    return std::nullopt;
}

}  // namespace sdl

// SDL keys to the keyboard codes the editor reads. Characters come from the
// text input events (they follow the user's keyboard layout); this table
// covers the keys that type no character.
#pragma once

#include <SDL_keyboard.h>

#include <optional>

#include "platform/platform.h"

namespace sdl {

std::optional<platform::KeyEvent> mapKey(SDL_Keycode sym, Uint16 mod);

// A character of a text input event (a Unicode code point) as an ordinary
// key code, when the keyboard of the PC has it.
std::optional<int> mapText(char32_t codePoint);

}  // namespace sdl

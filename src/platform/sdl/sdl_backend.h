// The SDL2 window: the screen scaled into a resizable window, the mouse
// pointer drawn over it, the keyboard and the speaker.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace sdl {

// Opens the window; nullptr with a message in `error` when SDL cannot start.
std::unique_ptr<platform::Backend> open(std::string& error);

}  // namespace sdl

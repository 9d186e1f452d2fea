// The sixteen colours of the graphics mode's default palette, by the
// indices the editor's screen draws with (the picture's own colours are
// the same sixteen).
#pragma once

namespace screen::colour {

inline constexpr int black = 0, blue = 1, green = 2, cyan = 3, red = 4, magenta = 5, brown = 6, lightGrey = 7,
                     darkGrey = 8, lightBlue = 9, lightGreen = 10, lightCyan = 11, lightRed = 12,
                     lightMagenta = 13, yellow = 14, white = 15;

}  // namespace screen::colour

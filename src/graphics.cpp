#include "graphics.h"

#include <algorithm>

#include "platform/platform.h"

namespace graphics {

using platform::screenHeight;
using platform::screenWidth;

void putpix(int x, int y, int c) {
    if (x < 0 || x >= screenWidth || y < 0 || y >= screenHeight) return;
    platform::frameBuffer()[x + screenWidth * y] = static_cast<std::uint8_t>(c);
}

void drawFilledBox(int left, int top, int right, int bottom, int c) {
    left = std::max(left, 0);
    right = std::min(right, screenWidth - 1);
    top = std::max(top, 0);
    bottom = std::min(bottom, screenHeight - 1);
    if (right < left) return;
    for (int y = top; y <= bottom; ++y)
        std::fill_n(platform::frameBuffer() + y * screenWidth + left, right - left + 1, static_cast<std::uint8_t>(c));
}

}  // namespace graphics

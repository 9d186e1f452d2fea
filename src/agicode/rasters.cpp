/*
 * Owns the one shared drawing state, fills both rasters with their blank colours (15 visual, 4
 * priority), copies either one to the screen below the top rows, and hands out the code list a
 * byte at a time.
 */
#include <algorithm>

#include "agicode/agicode.h"
#include "platform/platform.h"

namespace agicode {

State state;

void graphicsScreen() { platform::graphicsMode(); }

void initAGIScreen() {
    graphicsScreen();
    std::fill_n(state.picture.begin(), rasterBytes, 15);
    std::fill_n(state.priority.begin(), rasterBytes, 4);
}

void closeAGIScreen() { platform::textMode(); }

void showPicture() {
    std::copy_n(state.picture.begin(), rasterBytes, platform::frameBuffer() + pictureAreaOffset);
}

void showPriority() {
    std::copy_n(state.priority.begin(), rasterBytes, platform::frameBuffer() + pictureAreaOffset);
}

std::uint8_t getCode(picCodeNode** temp) {
    // Past the last node the answer is 0xFF, the end code, and the position stays null.
    if (!*temp) return 0xFF;
    std::uint8_t code = (*temp)->node;
    *temp = (*temp)->next;
    return code;
}

std::optional<UnknownCode> drawPicture() {
    std::fill_n(state.picture.begin(), rasterBytes, 15);
    std::fill_n(state.priority.begin(), rasterBytes, 4);
    return std::nullopt;
}

}  // namespace agicode

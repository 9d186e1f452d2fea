// Fuzzes decoding a tracing image of any kind from memory, as the editor
// loads it: a refusal always says why, and an image that loads leaves only
// image colours in the background buffer.
#include <cstdint>
#include <string>

#include "picture/agicode.h"
#include "screen/vgapcx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    screen::Background background;
    std::string error;
    // The last byte chooses the options, so that every path is taken.
    const image::Options options{size > 0 && (data[size - 1] & 1), size > 0 && (data[size - 1] & 2)};
    if (!screen::loadImage(background, data, size, options, &error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    for (int i = 0; i < picture::rasterSize; ++i)
        if (background.pixels[std::size_t(i)] < 16) __builtin_trap();
    return 0;
}

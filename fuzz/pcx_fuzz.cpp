// Fuzzes decoding a PCX tracing image from memory into the background
// buffer: a refusal always says why, and an image that loads leaves only
// image colours in the buffer.
#include <cstdint>
#include <string>

#include "picture/agicode.h"
#include "screen/vgapcx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    screen::Background background;
    std::string error;
    if (!screen::LoadPCX(background, 0, 0, data, size, &error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    for (int i = 0; i < picture::rasterSize; ++i)
        if (background.pixels[std::size_t(i)] < 16) __builtin_trap();
    return 0;
}

// Fuzzes decoding a PCX tracing image from memory into the background
// buffer: a refusal always says why, and an image that loads leaves only
// image colours in the buffer.
#include <cstdint>
#include <string>

#include "picture/agicode.h"
#include "screen/vgapcx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::uint8_t* background = new std::uint8_t[agicode::rasterSize];
    agicode::state.vgaScreen = background;
    std::string error;
    if (!vgapcx::LoadPCX(0, 0, data, size, &error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    for (int i = 0; i < agicode::rasterSize; ++i)
        if (background[i] < 16) __builtin_trap();
    return 0;
}

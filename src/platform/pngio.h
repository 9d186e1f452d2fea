// PNG files through libpng (pngio.cpp; the web page has none, only the inline
// colour helpers below): indexed images with a 6-bit palette, and reading
// any PNG back as 8-bit RGB.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

// Writes a width x height image of palette indices with the first
// `paletteSize` entries of the palette (components scaled from 6 to 8 bits).
// The path is used exactly as given (no matching without regard to case);
// the file is replaced only when it was written completely.
bool writeIndexed(const std::string& path, int width, int height, const std::uint8_t* pixels,
                  const platform::Rgb6* palette, int paletteSize, std::string* error = nullptr);

struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, row-major
};

std::optional<RgbImage> readRgb(const std::string& path, std::string* error = nullptr);

// A 6-bit palette component as 8 bits, the way a VGA DAC shows it.
inline std::uint8_t to8(std::uint8_t six) { return std::uint8_t((six << 2) | (six >> 4)); }

// A palette colour as a 32-bit pixel whose bytes in memory are R, G, B and
// opaque alpha on a little-endian machine (a canvas's ImageData).
inline std::uint32_t rgbaPixel(platform::Rgb6 c) {
    return 0xFF000000u | std::uint32_t(to8(c.b)) << 16 | std::uint32_t(to8(c.g)) << 8 | to8(c.r);
}

}  // namespace platform

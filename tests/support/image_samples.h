// Tracing images made for the tests: a known pattern written as PNG (with
// transparency), JPEG, BMP, GIF and 24-bit PCX, in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace samples {

using Bytes = std::vector<std::uint8_t>;

// width x height RGBA pixels, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* at(int x, int y) const { return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]; }
};

// A grid of `columns` x `rows` blocks, block k in colours[k % colours.size()]
// (RGBA, four bytes each).
Picture blocks(int width, int height, int columns, int rows, const std::vector<std::uint32_t>& colours);
// Every pixel its own colour: red across, green down, blue 128.
Picture gradient(int width, int height);

Bytes png(const Picture& p);  // RGBA
Bytes jpeg(const Picture& p, int quality = 95);
Bytes bmp(const Picture& p);  // 24-bit
Bytes gif(const Picture& p);  // at most 256 colours, alpha ignored
Bytes pcx24(const Picture& p);

std::string text(const Bytes& b);

}  // namespace samples

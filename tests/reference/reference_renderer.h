// A plain renderer of picture codes, written the straightforward way: every
// pixel set one at a time through a checked pset, lines stepped with floor
// and ceil, the fill spreading pixel by pixel breadth first from its seed,
// brushes read bit by bit from their tables. It is slow on purpose and shares
// no drawing code with the renderer: the tests compare the renderer's rasters
// with its rasters byte for byte, and the benchmark measures the renderer
// against it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "picture/agicode.h"

namespace reference {

struct Rasters {
    // The same layout as the canvas: 168 rows of 320 bytes, two a pixel.
    std::array<std::uint8_t, picture::rasterBytes> picture{};
    std::array<std::uint8_t, picture::rasterBytes> priority{};
};

// Renders the codes on cleared rasters, drawing disabled, colours 0, brush
// code and number 0. Stops at the first code it does not know and answers
// its index; nothing when the codes ran to their end or to 0xFF.
std::optional<std::size_t> render(const std::vector<std::uint8_t>& codes, Rasters& out);

// The pen of a line or a fill: the rasters drawn on and their colours.
struct Pen {
    std::uint8_t picColour = 0, priColour = 0;
    bool picOn = false, priOn = false;
};

// The line from (x1, y1) to (x2, y2), both ends included, stepped one pixel
// at a time with floor and ceil; pixels off the raster are left out.
void line(Rasters& r, const Pen& pen, int x1, int y1, int x2, int y2);
// The fill from (x, y), spreading pixel by pixel breadth first.
void fill(Rasters& r, const Pen& pen, int x, int y);
// How a line rounds its running value: with floor and ceil, by the direction
// the value runs in.
int roundRunning(float value, float dirn);

// The renderer's rasters of a canvas hold the same bytes.
bool sameRasters(const Rasters& want, const picture::Canvas& got);

}  // namespace reference

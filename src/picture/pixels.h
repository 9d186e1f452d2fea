// The pixel writes of the rasters, inline for the renderer's inner loops:
// pset, and the lines, brushes and fills that set thousands of pixels a
// picture, pixel by pixel or a run of a row at a time, all store exactly as
// it does.
#pragma once

#include <cstdint>
#include <cstring>

#include "picture/agicode.h"

namespace picture {

inline bool inRaster(int x, int y) { return x >= 0 && x < picWidth && y >= 0 && y < picHeight; }

// Both bytes of an AGI pixel hold its value; outside the raster nothing is
// stored.
inline void storePixel(std::array<std::uint8_t, rasterSize>& raster, int x, int y, std::uint8_t value) {
    if (!inRaster(x, y)) return;
    const int offset = 2 * x + 320 * y;
    raster[offset] = value;
    raster[offset + 1] = value;
}

// pset: into each enabled raster, in its colour.
inline void setPixel(Canvas& c, int x, int y) {
    if (c.picDrawEnabled) storePixel(c.picture, x, y, c.picColour);
    if (c.priDrawEnabled) storePixel(c.priority, x, y, c.priColour);
}

// setPixel for pixels x1 to x2 of row y, all inside the raster (x1 <= x2),
// stored a row at a time.
inline void setRow(Canvas& c, int x1, int x2, int y) {
    const std::size_t offset = std::size_t(2 * x1 + 320 * y), bytes = std::size_t(2 * (x2 - x1 + 1));
    if (c.picDrawEnabled) std::memset(c.picture.data() + offset, c.picColour, bytes);
    if (c.priDrawEnabled) std::memset(c.priority.data() + offset, c.priColour, bytes);
}

}  // namespace picture

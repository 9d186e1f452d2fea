// The room's own GIF89a writer, for the builds without giflib (the web
// page): a global colour table, looping forever, each frame a rectangle of
// palette indices shown for its delay and kept under the next one. Written
// into a byte vector a part at a time: gifBegin, gifFrame for each frame,
// gifEnd.
#pragma once

#include <cstdint>
#include <vector>

namespace animation {

struct GifColour {
    std::uint8_t r = 0, g = 0, b = 0;
};

// The header, the logical screen of width x height with the palette as its
// global colour table (2 to 256 entries, a power of two), and the
// NETSCAPE2.0 block that loops the animation forever.
void gifBegin(std::vector<std::uint8_t>& out, int width, int height, const std::vector<GifColour>& palette);

// One frame: its graphic control (delay in hundredths of a second, no
// transparency, not disposed) and its image, the rectangle at left, top
// (inside the screen) whose rows are width indices each, `stride` apart from
// `pixels` on; every index below paletteSize. The image data is LZW with the
// code table started afresh (a clear code) whenever it fills.
void gifFrame(std::vector<std::uint8_t>& out, int paletteSize, int left, int top, int width, int height, int delay,
              const std::uint8_t* pixels, int stride);

// The trailer.
void gifEnd(std::vector<std::uint8_t>& out);

}  // namespace animation

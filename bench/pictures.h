// Pictures generated for the benchmarks: the same codes on every run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace benchpic {

using Codes = std::vector<std::uint8_t>;

// A small linear congruential generator, so that the pictures do not depend
// on the standard library's distributions.
class Random {
public:
    explicit Random(std::uint32_t seed) : seed(seed) {}
    int below(int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % std::uint32_t(range));
    }
    int between(int low, int high) { return low + below(high - low + 1); }

private:
    std::uint32_t seed;
};

// A large picture of 20,000 codes and more that uses every action, built
// as a drawn scene is: closed outlines (star-shaped polygons of absolute
// lines, boxes of corner lines), each filled from inside at once in the
// visual and priority rasters and its priority raster filled again on its
// own now and then; pen strokes, pattern changes and brush plots of every
// shape, size and texture as detail; the colours switched on and off on the
// way; and at the end the space left between the shapes filled from seeds
// all over the picture. So the fills paint regions of every size, and many
// of their seeds find their region painted already.
// A scene of that kind from its own seed, its shapes drawn until the codes
// reach `size`, then the space between them filled.
inline Codes scenePicture(std::uint32_t seed, std::size_t size) {
    Random rnd(seed);
    Codes c;
    auto add = [&c](int code) { c.push_back(std::uint8_t(code)); };
    auto clampX = [](int x) { return std::clamp(x, 0, 159); };
    auto clampY = [](int y) { return std::clamp(y, 0, 167); };

    while (c.size() < size) {
        const int cx = rnd.between(8, 151), cy = rnd.between(8, 159), r = rnd.between(4, 30);
        add(0xF0), add(rnd.below(15)), add(0xF2), add(rnd.between(5, 15));
        if (rnd.below(2)) {
            // A star-shaped polygon round the centre, closed.
            const int corners = rnd.between(5, 14);
            add(0xF6);
            int firstX = 0, firstY = 0;
            for (int k = 0; k < corners; ++k) {
                // Corners in order round the centre: eight sectors, a point in each.
                const int sector = k * 8 / corners, d = rnd.between(r / 2, r);
                static constexpr int dirX[8] = {1, 1, 0, -1, -1, -1, 0, 1}, dirY[8] = {0, 1, 1, 1, 0, -1, -1, -1};
                const int x = clampX(cx + dirX[sector] * d + rnd.between(-2, 2) * (dirX[sector] == 0));
                const int y = clampY(cy + dirY[sector] * d + rnd.between(-2, 2) * (dirY[sector] == 0));
                if (k == 0) firstX = x, firstY = y;
                add(x), add(y);
            }
            add(firstX), add(firstY);
        } else {
            // A box of corner lines, either way round, closed.
            const int x1 = clampX(cx - r), x2 = clampX(cx + r), y1 = clampY(cy - r / 2), y2 = clampY(cy + r / 2);
            if (rnd.below(2))
                add(0xF5), add(x1), add(y1), add(x2), add(y2), add(x1), add(y1);
            else
                add(0xF4), add(x1), add(y1), add(y2), add(x2), add(y1), add(x1);
        }
        // Fill it from inside, and now and then its priority alone again.
        add(0xF0), add(rnd.below(15)), add(0xF8), add(cx), add(cy);
        if (rnd.below(3) == 0) add(0xF1), add(0xF2), add(rnd.between(5, 15)), add(0xF8), add(cx), add(cy);
        // Detail: pen strokes without the priority raster.
        add(0xF0), add(rnd.below(16)), add(0xF3);
        for (int strokes = rnd.between(1, 2); strokes > 0; --strokes) {
            int x = clampX(cx + rnd.between(-r, r)), y = clampY(cy + rnd.between(-r, r));
            add(0xF7), add(x), add(y);
            for (int n = rnd.between(6, 30); n > 0; --n) {
                int dx = rnd.between(-6, 6), dy = rnd.between(-7, 7);
                if (x + dx < 0 || x + dx > 159) dx = -dx;
                if (y + dy < 0 || y + dy > 167) dy = -dy;
                x += dx, y += dy;
                add((dx < 0 ? 0x80 + 16 * -dx : 16 * dx) + (dy < 0 ? 0x08 - dy : dy));
            }
        }
        // And brushes.
        if (rnd.below(3) == 0) {
            const int patCode = rnd.below(0x40) & ~0x08;
            add(0xF9), add(patCode), add(0xFA);
            for (int n = rnd.between(2, 12); n > 0; --n) {
                if (patCode & 0x20) add(2 * rnd.below(120));
                add(clampX(cx + rnd.between(-r, r))), add(clampY(cy + rnd.between(-r, r)));
            }
        }
    }
    // The space between the shapes: visual and priority, then priority alone.
    add(0xF0), add(3), add(0xF2), add(6), add(0xF8);
    for (int y = 2; y < 168; y += 11)
        for (int x = 3; x < 160; x += 13) add(x), add(y);
    add(0xF1), add(0xF2), add(10), add(0xF8);
    for (int y = 7; y < 168; y += 11)
        for (int x = 9; x < 160; x += 13) add(x), add(y);
    return c;
}

// The large scene itself.
inline Codes largePicture() { return scenePicture(20240, 19500); }

// The largest picture a file holds: 65,535 bytes of codes, the scene above
// grown until it nearly fills them, the last bytes a pen stroke going to and
// fro across the top rows.
inline Codes largestPicture() {
    constexpr std::size_t size = 65535;
    Codes c = scenePicture(20240, size - 1200);
    c.push_back(0xF0), c.push_back(1), c.push_back(0xF7), c.push_back(10), c.push_back(4);
    // Steps of 6 across, alternately one down and one up; 20 steps each way.
    for (std::size_t n = 0; c.size() < size; ++n) c.push_back(std::uint8_t((n / 20 % 2 ? 0xE0 : 0x60) + (n % 2 ? 0x09 : 0x01)));
    return c;
}

}  // namespace benchpic

// The classes of pictures the renderer is measured and checked on, the same
// codes on every run: brush-heavy, long lines, fill-heavy and random
// well-formed streams, made here; real pictures come from files (the tests'
// fixtures and pictures drawn with the editor) and from the large drawn
// scene of bench/pictures.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pictures.h"

namespace classes {

using Codes = std::vector<std::uint8_t>;
using benchpic::Random;

// Every size, shape and texture (every pattern number of the spray), plotted
// all over the raster and past its edges, into one raster and both.
inline std::vector<Codes> brushHeavy() {
    std::vector<Codes> pictures;
    for (int rasters = 0; rasters < 3; ++rasters) {
        Codes c;
        if (rasters != 1) c.insert(c.end(), {0xF0, std::uint8_t(1 + rasters)});
        if (rasters != 0) c.insert(c.end(), {0xF2, std::uint8_t(9 + rasters)});
        Random rnd(std::uint32_t(77 + rasters));
        for (int patCode = 0; patCode < 0x40; ++patCode) {
            if (patCode & 0x08) continue;
            c.insert(c.end(), {0xF9, std::uint8_t(patCode), 0xFA});
            for (int i = 0; i < 60; ++i) {
                if (patCode & 0x20) c.push_back(std::uint8_t(2 * ((i * 7 + patCode) % 120) + rnd.below(2)));
                c.push_back(std::uint8_t(rnd.below(4) == 0 ? rnd.below(240) : rnd.below(160)));
                c.push_back(std::uint8_t(rnd.below(4) == 0 ? rnd.below(240) : rnd.below(168)));
            }
            if (patCode % 8 == 7) c.insert(c.end(), {0xF0, std::uint8_t(rnd.below(15))});
        }
        pictures.push_back(std::move(c));
    }
    return pictures;
}

// Long lines of every kind: absolute lines across the raster at every slope
// and off its edges, corner lines of long steps, pen strokes.
inline std::vector<Codes> longLines() {
    std::vector<Codes> pictures;
    Random rnd(4242);
    Codes c{0xF0, 0x01, 0xF2, 0x05};
    c.push_back(0xF6), c.push_back(0), c.push_back(0);
    for (int i = 0; i < 600; ++i) {
        c.push_back(std::uint8_t(rnd.below(6) == 0 ? 160 + rnd.below(80) : rnd.below(160)));
        c.push_back(std::uint8_t(rnd.below(6) == 0 ? 168 + rnd.below(72) : rnd.below(168)));
    }
    // Fans from the corners: every slope.
    for (int corner = 0; corner < 4; ++corner) {
        const int cx = corner % 2 ? 159 : 0, cy = corner / 2 ? 167 : 0;
        for (int k = 0; k < 160; k += 3) c.insert(c.end(), {0xF6, std::uint8_t(cx), std::uint8_t(cy), std::uint8_t(k), std::uint8_t(167 - cy)});
        for (int k = 0; k < 168; k += 3) c.insert(c.end(), {0xF6, std::uint8_t(cx), std::uint8_t(cy), std::uint8_t(159 - cx), std::uint8_t(k)});
    }
    pictures.push_back(c);
    c = {0xF0, 0x04};
    for (int n = 0; n < 40; ++n) {
        c.insert(c.end(), {std::uint8_t(n % 2 ? 0xF4 : 0xF5), std::uint8_t(rnd.below(160)), std::uint8_t(rnd.below(168))});
        for (int i = 0; i < 30; ++i) c.push_back(std::uint8_t(rnd.below(i % 2 ? 168 : 160)));
        c.insert(c.end(), {0xF7, std::uint8_t(rnd.below(160)), std::uint8_t(rnd.below(168))});
        for (int i = 0; i < 60; ++i) c.push_back(std::uint8_t(rnd.below(0xF0)));
    }
    pictures.push_back(c);
    return pictures;
}

// Large areas and mazes: the whole raster filled in each raster; a winding
// one-pixel corridor; a grid of cells; a comb; a spiral.
inline std::vector<Codes> fillHeavy() {
    std::vector<Codes> pictures;
    pictures.push_back({0xF0, 0x02, 0xF8, 80, 84, 0xF1, 0xF2, 0x06, 0xF8, 10, 10, 0xF0, 0x0F, 0xF2, 0x04});
    pictures.push_back({0xF0, 0x03, 0xF2, 0x07, 0xF8, 0, 0});
    Codes c{0xF0, 0x00, 0xF2, 0x00};
    for (int x = 1; x < 160; x += 2) {
        const std::uint8_t top = x % 4 == 1 ? 1 : 0;
        c.insert(c.end(), {0xF6, std::uint8_t(x), top, std::uint8_t(x), std::uint8_t(top + 166)});
    }
    c.insert(c.end(), {0xF3, 0xF0, 0x01, 0xF8, 0, 0, 0xF1, 0xF2, 0x05, 0xF8, 0, 167});
    pictures.push_back(c);
    c = {0xF0, 0x00, 0xF2, 0x00};
    for (int y = 1; y < 168; y += 2) {
        const std::uint8_t left = y % 4 == 1 ? 1 : 0;
        c.insert(c.end(), {0xF6, left, std::uint8_t(y), std::uint8_t(left + 158), std::uint8_t(y)});
    }
    c.insert(c.end(), {0xF0, 0x01, 0xF2, 0x09, 0xF8, 0, 0});
    pictures.push_back(c);
    c = {0xF0, 0x00, 0xF2, 0x00};
    for (int y = 0; y < 168; y += 12) c.insert(c.end(), {0xF6, 0, std::uint8_t(y), 159, std::uint8_t(y)});
    for (int x = 0; x < 160; x += 12) c.insert(c.end(), {0xF6, std::uint8_t(x), 0, std::uint8_t(x), 167});
    c.insert(c.end(), {0xF0, 0x0C, 0xF8});
    for (int y = 6; y < 168; y += 12)
        for (int x = 6; x < 160; x += 12) c.insert(c.end(), {std::uint8_t(x), std::uint8_t(y)});
    pictures.push_back(c);
    // A square spiral of corner lines, filled from outside.
    c = {0xF0, 0x00, 0xF4, 0, 0};
    for (int d = 0; d < 40; d += 2) c.insert(c.end(), {std::uint8_t(167 - d), std::uint8_t(159 - d), std::uint8_t(d + 2), std::uint8_t(d + 2)});
    c.insert(c.end(), {0xF0, 0x0E, 0xF2, 0x03, 0xF8, 1, 1});
    pictures.push_back(c);
    return pictures;
}

// Random streams that a game could hold: every action with arguments in
// range, colours on and off, fills among lines.
inline Codes randomStream(std::uint32_t seed, int actions) {
    Random rnd(seed);
    Codes c;
    auto x = [&rnd] { return std::uint8_t(rnd.below(160)); };
    auto y = [&rnd] { return std::uint8_t(rnd.below(168)); };
    for (int a = 0; a < actions; ++a) {
        const int action = 0xF0 + rnd.below(11);
        c.push_back(std::uint8_t(action));
        switch (action) {
            case 0xF0: case 0xF2: c.push_back(std::uint8_t(rnd.below(16))); break;
            case 0xF9: c.push_back(std::uint8_t(rnd.below(0x40))); break;
            case 0xF1: case 0xF3: break;
            case 0xF4: case 0xF5: {
                c.push_back(x()), c.push_back(y());
                for (int n = rnd.below(8), i = 0; i < n; ++i) c.push_back((i % 2 == 0) == (action == 0xF4) ? y() : x());
                break;
            }
            case 0xF7:
                c.push_back(x()), c.push_back(y());
                for (int n = rnd.below(12); n > 0; --n) c.push_back(std::uint8_t(rnd.below(0xF0)));
                break;
            case 0xFA:
                // The texture byte is written whether the pattern sprays or
                // not: under a solid one it is a coordinate.
                for (int n = 1 + rnd.below(5); n > 0; --n) c.push_back(std::uint8_t(rnd.below(240))), c.push_back(x()), c.push_back(y());
                break;
            default:  // absolute lines, fills
                for (int n = 1 + rnd.below(6); n > 0; --n) c.push_back(x()), c.push_back(y());
                break;
        }
    }
    return c;
}

inline std::vector<Codes> randomStreams() {
    std::vector<Codes> pictures;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) pictures.push_back(randomStream(seed, 150));
    return pictures;
}

}  // namespace classes

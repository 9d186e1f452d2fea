// Brush patterns: solid or sprayed circles and rectangles of eight sizes,
// always kept inside the raster.
#include "picture/agicode.h"
#include "picture/args.h"
#include "picture/pixels.h"

namespace picture {

namespace {

// The circle of each size as a bit stream over its box of (p + 1) x (2p + 1)
// pixels, row by row from the top, most significant bit first.
constexpr std::uint8_t circles[8][15] = {
    {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x5F, 0xF4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x66, 0xFF, 0xF6, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x23, 0xBF, 0xFF, 0xFF, 0xEE, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x31, 0xE7, 0x9E, 0xFF, 0xFF, 0xDE, 0x79, 0xE3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x38, 0xF9, 0xF3, 0xEF, 0xFF, 0xFF, 0xFF, 0xFE, 0xF9, 0xF3, 0xE3, 0x80, 0x00, 0x00, 0x00},
    {0x18, 0x3C, 0x7E, 0x7E, 0x7E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7E, 0x7E, 0x7E, 0x3C, 0x18},
};

// The spray: 255 bits, most significant bit first; bit 255 is never used.
constexpr std::uint8_t splatterMap[32] = {
    0x20, 0x94, 0x02, 0x24, 0x90, 0x82, 0xA4, 0xA2, 0x82, 0x09, 0x0A, 0x22, 0x12, 0x10, 0x42, 0x14,
    0x91, 0x4A, 0x91, 0x11, 0x08, 0x12, 0x25, 0x10, 0x22, 0xA8, 0x14, 0x24, 0x00, 0x50, 0x24, 0x04,
};

// The first spray bit of each pattern number (0 to 119 are used).
constexpr std::uint8_t splatterStart[128] = {
    0x00, 0x18, 0x30, 0xC4, 0xDC, 0x65, 0xEB, 0x48, 0x60, 0xBD, 0x89, 0x05, 0x0A, 0xF4, 0x7D, 0x7D,
    0x85, 0xB0, 0x8E, 0x95, 0x1F, 0x22, 0x0D, 0xDF, 0x2A, 0x78, 0xD5, 0x73, 0x1C, 0xB4, 0x40, 0xA1,
    0xB9, 0x3C, 0xCA, 0x58, 0x92, 0x34, 0xCC, 0xCE, 0xD7, 0x42, 0x90, 0x0F, 0x8B, 0x7F, 0x32, 0xED,
    0x5C, 0x9D, 0xC8, 0x99, 0xAD, 0x4E, 0x56, 0xA6, 0xF7, 0x68, 0xB7, 0x25, 0x82, 0x37, 0x3A, 0x51,
    0x69, 0x26, 0x38, 0x52, 0x9E, 0x9A, 0x4F, 0xA7, 0x43, 0x10, 0x80, 0xEE, 0x3D, 0x59, 0x35, 0xCF,
    0x79, 0x74, 0xB5, 0xA2, 0xB1, 0x96, 0x23, 0xE0, 0xBE, 0x05, 0xF5, 0x6E, 0x19, 0xC5, 0x66, 0x49,
    0xF0, 0xD1, 0x54, 0xA9, 0x70, 0x4B, 0xA4, 0xE2, 0xE6, 0xE5, 0xAB, 0xE4, 0xD2, 0xAA, 0x4C, 0xE3,
    0x06, 0x6F, 0xC6, 0x4A, 0xA4, 0x75, 0x97, 0xE1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

constexpr bool bitAt(const std::uint8_t* bits, int n) { return (bits[n >> 3] >> (7 - (n & 7))) & 1; }

constexpr std::uint8_t sizeMask = 0x07;
constexpr std::uint8_t rectangleBit = 0x10;
constexpr std::uint8_t sprayBit = 0x20;

// The shapes a row at a time: for each size and row of its box, the bits of
// the circle in that row (bit k: column k from the left), and the first and
// last columns of the circle there (each row of every circle is one run).
struct CircleRows {
    std::uint8_t mask[8][15];
    std::int8_t first[8][15], last[8][15];
};

constexpr CircleRows makeCircleRows() {
    CircleRows rows{};
    for (int p = 0; p < 8; ++p)
        for (int r = 0; r <= 2 * p; ++r) {
            int mask = 0, first = -1, last = -1;
            for (int k = 0; k <= p; ++k)
                if (bitAt(circles[p], r * (p + 1) + k)) {
                    mask |= 1 << k;
                    if (first < 0) first = k;
                    last = k;
                }
            rows.mask[p][r] = std::uint8_t(mask);
            rows.first[p][r] = std::int8_t(first);
            rows.last[p][r] = std::int8_t(last);
        }
    return rows;
}

constexpr CircleRows circleRows = makeCircleRows();

constexpr bool rowsAreRuns() {
    for (int p = 0; p < 8; ++p)
        for (int r = 0; r <= 2 * p; ++r) {
            const int first = circleRows.first[p][r], last = circleRows.last[p][r];
            if (first < 0) continue;
            if (circleRows.mask[p][r] != ((1 << (last + 1)) - (1 << first))) return false;
        }
    return true;
}
static_assert(rowsAreRuns(), "a row of a circle with a gap needs plotting pixel by pixel");

// The spray bits one a byte, from bit 0 on, long enough that a pattern
// starting at any bit reads its at most 120 bits without wrapping: bit 255
// is skipped, as the plotter's bit position wraps from 254 to 0.
struct Spray {
    std::uint8_t bit[255 + 8 * 15];
};

constexpr Spray makeSpray() {
    Spray spray{};
    for (int i = 0; i < 255 + 8 * 15; ++i) spray.bit[i] = bitAt(splatterMap, i % 255);
    return spray;
}

constexpr Spray spray = makeSpray();

// The two bytes of a pixel in each enabled raster; the box is inside.
inline void storeAt(Canvas& c, int offset) {
    if (c.picDrawEnabled) c.picture[offset] = c.picture[offset + 1] = c.picColour;
    if (c.priDrawEnabled) c.priority[offset] = c.priority[offset + 1] = c.priColour;
}

}  // namespace

// The pixels are those of the plotter that visits the box pixel by pixel,
// row by row from the top, consuming a spray bit for each pixel of the
// shape; here a solid shape is stored a row run at a time, and a spray reads
// its bits from an unwrapped copy of the map.
void plotPattern(Canvas& c, std::uint8_t centreX, std::uint8_t centreY) {
    if (!c.picDrawEnabled && !c.priDrawEnabled) return;  // pset would store nothing
    const int p = c.patCode & sizeMask;
    const bool rectangle = c.patCode & rectangleBit;
    const bool sprayed = c.patCode & sprayBit;

    // Move the centre so that the whole box lies inside the raster.
    int x = centreX, y = centreY;
    const int h = p / 2;
    if (x < h + 1)
        x = h + 1;
    else if (x > picWidth - (h + 1))
        x = picWidth - (h + 1);
    if (y < p)
        y = p;
    else if (y >= picHeight - p)
        y = picHeight - 1 - p;

    const int left = x - (p + 1) / 2, top = y - p;
    if (!sprayed) {
        for (int r = 0; r <= 2 * p; ++r) {
            if (rectangle)
                setRow(c, left, left + p, top + r);
            else if (circleRows.first[p][r] >= 0)
                setRow(c, left + circleRows.first[p][r], left + circleRows.last[p][r], top + r);
        }
        return;
    }
    const std::uint8_t* bit = spray.bit + splatterStart[c.patNum & 0x7F];
    const unsigned full = (1u << (p + 1)) - 1;
    for (int r = 0; r <= 2 * p; ++r) {
        const int row = 2 * left + 320 * (top + r);
        for (unsigned mask = rectangle ? full : circleRows.mask[p][r]; mask; mask &= mask - 1) {
            if (*bit++) storeAt(c, row + 2 * __builtin_ctz(mask));
        }
    }
}

void plotBrush(Canvas& c, CodeReader& codes) {
    for (;;) {
        std::uint8_t texture, x, y;
        if (c.patCode & sprayBit) {
            if (!readArg(codes, texture)) return;
            c.patNum = (texture >> 1) & 0x7F;
        }
        if (!readArg(codes, x) || !readArg(codes, y)) return;
        plotPattern(c, x, y);
    }
}

}  // namespace picture

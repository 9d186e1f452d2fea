/*
 * Turns picture codes into two rasters, picture and priority, or draws one line or fill for a
 * caller's pen. The render loop reads an action code and hands over to a routine that consumes
 * arguments until it meets a code of 0xF0 or more, which it leaves unread as the next action. The
 * read position, colours, on/off switches and brush settings live in one Drawing, passed by
 * reference and changed along the way. Every pixel goes through pset, while fills also read the
 * rasters back to decide where to spread, so the order of actions matters.
 */
#include "reference/reference_renderer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>

namespace reference {

// A half goes the way the value is running: 2.5 becomes 3 when dirn is zero or positive and 2 when
// it is negative. The thresholds 0.499 and 0.501 keep a half that has drifted a little in float
// sums on the same side.
int roundRunning(float value, float dirn) {
    const float whole = std::floor(value);
    const float f = value - whole;
    if (dirn < 0) return int(f <= 0.501 ? whole : std::ceil(value));
    return int(f < 0.499 ? whole : std::ceil(value));
}

namespace {

constexpr int width = 160, height = 168;

// The state of one rendering.
struct Drawing {
    // Both references are borrowed, so the rasters and the codes must outlive the Drawing.
    Rasters& r;
    const std::vector<std::uint8_t>& codes;
    std::size_t at = 0;
    std::uint8_t picColour = 0, priColour = 0;
    bool picOn = false, priOn = false;
    std::uint8_t patCode = 0, patNum = 0;

    // The next code; past the end 0xFF, the position staying.
    std::uint8_t next() {
        if (at >= codes.size()) return 0xFF;
        return codes[at++];
    }
    // An argument: a code of 0xF0 or more is not one and is left unread.
    bool arg(std::uint8_t& value) {
        // Past the end next gives 0xFF, which is refused here too, so running out of codes ends an
        // argument loop just as an action does. The refused code is still stored in value.
        const std::size_t was = at;
        value = next();
        if (value < 0xF0) return true;
        at = was;
        return false;
    }

    void pset(int x, int y) {
        // Lines may run off the raster and relative positions may leave it, so this test is what
        // keeps the writes below inside the arrays.
        if (x < 0 || x >= width || y < 0 || y >= height) return;
        if (picOn) {
            r.picture[320 * y + 2 * x] = picColour;
            r.picture[320 * y + 2 * x + 1] = picColour;
        }
        if (priOn) {
            r.priority[320 * y + 2 * x] = priColour;
            r.priority[320 * y + 2 * x + 1] = priColour;
        }
    }
    // The left byte is enough, as pset writes both bytes of a pixel alike. There is no range
    // check: the caller must pass a pixel on the raster.
    std::uint8_t picAt(int x, int y) const { return r.picture[320 * y + 2 * x]; }
    std::uint8_t priAt(int x, int y) const { return r.priority[320 * y + 2 * x]; }
};

// ---- lines ----------------------------------------------------------------------

void line(Drawing& d, int x1, int y1, int x2, int y2) {
    const int h = y2 - y1, w = x2 - x1;
    float addX = h == 0 ? 0.0f : float(w) / float(std::abs(h));
    float addY = w == 0 ? 0.0f : float(h) / float(std::abs(w));
    // The longer axis moves by whole pixels and the other by a fraction; equal lengths step along
    // y. From (0,0) to (4,2) the rows are 0, 1, 1, 2, 2, but drawn back from (4,2) columns 3 and 1
    // get rows 1 and 0, so the direction of a line matters.
    if (std::abs(w) > std::abs(h)) {
        float y = float(y1);
        addX = w > 0 ? 1.0f : -1.0f;
        // Comparing floats with != is sound here: x starts whole and moves by exactly 1, so it
        // meets x2 exactly.
        for (float x = float(x1); x != float(x2); x += addX) {
            d.pset(roundRunning(x, addX), roundRunning(y, addY));
            y += addY;
        }
    } else {
        float x = float(x1);
        addY = h == 0 ? 0.0f : (h > 0 ? 1.0f : -1.0f);
        for (float y = float(y1); y != float(y2); y += addY) {
            d.pset(roundRunning(x, addX), roundRunning(y, addY));
            x += addX;
        }
    }
    // The loops stop short of the end point, and a line of zero length never enters them; this
    // draws that last pixel.
    d.pset(x2, y2);
}

// Uses next, not arg, so a code of 0xF0 or more is consumed here as a coordinate.
void lineStart(Drawing& d, std::uint8_t& x, std::uint8_t& y) {
    x = d.next();
    y = d.next();
    d.pset(x, y);
}

void corner(Drawing& d, bool downFirst) {
    std::uint8_t x1, y1, x2, y2;
    lineStart(d, x1, y1);
    // Each argument is a single coordinate, the axis alternating, and the end of one line is the
    // start of the next.
    for (bool down = downFirst;; down = !down) {
        if (down) {
            if (!d.arg(y2)) return;
            line(d, x1, y1, x1, y2);
            y1 = y2;
        } else {
            if (!d.arg(x2)) return;
            line(d, x1, y1, x2, y1);
            x1 = x2;
        }
    }
}

void absolute(Drawing& d) {
    std::uint8_t x1, y1, x2, y2;
    lineStart(d, x1, y1);
    while (d.arg(x2) && d.arg(y2)) {
        line(d, x1, y1, x2, y2);
        x1 = x2;
        y1 = y2;
    }
}

void relative(Drawing& d) {
    std::uint8_t x1, y1, disp;
    lineStart(d, x1, y1);
    while (d.arg(disp)) {
        // Bit 7 is the sign of dx and bits 4 to 6 its size; bit 3 and bits 0 to 2 do the same for
        // dy. 0x9B moves by (-1, -3). As arg refuses 0xF0 and up, dx reaches 7 but never -7.
        int dx = (disp >> 4) & 7, dy = disp & 7;
        if (disp & 0x80) dx = -dx;
        if (disp & 0x08) dy = -dy;
        line(d, x1, y1, x1 + dx, y1 + dy);
        // The position is kept in a byte and wraps: one step left of column 0 is clipped as -1,
        // and the next line starts from 255.
        x1 = std::uint8_t(x1 + dx);
        y1 = std::uint8_t(y1 + dy);
    }
}

// ---- fill -----------------------------------------------------------------------

bool okToFill(const Drawing& d, int x, int y) {
    if (!d.picOn && !d.priOn) return false;
    // Painting 15 would leave a pixel still fillable and the queue would never empty. The colour
    // counts even while the picture raster is off, so a priority-only fill then draws nothing.
    if (d.picColour == 15) return false;
    if (!d.priOn) return d.picAt(x, y) == 15;
    if (!d.picOn) return d.priAt(x, y) == 4;
    // With both rasters on, the picture alone sets the boundary and the priority is overwritten
    // along with it.
    return d.picAt(x, y) == 15;
}

void fillFrom(Drawing& d, int x, int y) {
    if (x >= width || y >= height) return;
    // The same endless fill, for priority alone: 4 is the value that okToFill takes as empty.
    if (!d.picOn && d.priOn && d.priColour == 4) return;
    std::deque<std::pair<int, int>> queue{{x, y}};
    while (!queue.empty()) {
        const auto [x1, y1] = queue.front();
        queue.pop_front();
        // Several neighbours can queue a pixel before it is painted, so it is tested again when
        // its turn comes.
        if (!okToFill(d, x1, y1)) continue;
        d.pset(x1, y1);
        if (y1 != 0 && okToFill(d, x1, y1 - 1)) queue.emplace_back(x1, y1 - 1);
        if (x1 != 0 && okToFill(d, x1 - 1, y1)) queue.emplace_back(x1 - 1, y1);
        if (x1 != width - 1 && okToFill(d, x1 + 1, y1)) queue.emplace_back(x1 + 1, y1);
        if (y1 != height - 1 && okToFill(d, x1, y1 + 1)) queue.emplace_back(x1, y1 + 1);
    }
}

// Each pair of arguments is a seed of its own.
void fill(Drawing& d) {
    std::uint8_t x, y;
    while (d.arg(x) && d.arg(y)) fillFrom(d, x, y);
}

// ---- brushes --------------------------------------------------------------------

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

constexpr std::uint8_t splatterMap[32] = {
    0x20, 0x94, 0x02, 0x24, 0x90, 0x82, 0xA4, 0xA2, 0x82, 0x09, 0x0A, 0x22, 0x12, 0x10, 0x42, 0x14,
    0x91, 0x4A, 0x91, 0x11, 0x08, 0x12, 0x25, 0x10, 0x22, 0xA8, 0x14, 0x24, 0x00, 0x50, 0x24, 0x04,
};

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

// Bits count from the top of each byte: n = 9 is bit 6 of byte 1.
bool bit(const std::uint8_t* bits, int n) { return (bits[n >> 3] >> (7 - (n & 7))) & 1; }

// Size p covers p + 1 columns and 2p + 1 rows, read from the circle table row by row without
// padding; size 7 takes 8 * 15 = 120 bits, the full 15 bytes. The centre is first moved so that
// the whole brush lies on the raster: size 7 at (0, 0) is plotted at (4, 7), covering columns 0 to
// 7 and rows 0 to 14.
void pattern(Drawing& d, int x, int y) {
    const int p = d.patCode & 7;
    int circlePos = 0;
    int bitPos = splatterStart[d.patNum];
    const int h = p / 2;
    if (x < h + 1)
        x = h + 1;
    else if (x > 160 - (h + 1))
        x = 160 - (h + 1);
    if (y < p)
        y = p;
    else if (y >= 168 - p)
        y = 167 - p;
    for (int y1 = y - p; y1 <= y + p; ++y1)
        for (int x1 = x - (p + 1) / 2; x1 <= x + p / 2; ++x1) {
            bool inShape = true;
            // The circle position advances for every cell of the box, inside the shape or not, to
            // stay in step with the table.
            if (!(d.patCode & 0x10)) inShape = bit(circles[p], circlePos++);
            if (!inShape) continue;
            if (!(d.patCode & 0x20)) {
                d.pset(x1, y1);
            } else {
                // The texture position, by contrast, advances only for cells inside the shape, so
                // a circle and a square with one texture number get different speckles.
                if (bit(splatterMap, bitPos)) d.pset(x1, y1);
                if (++bitPos == 255) bitPos = 0;
            }
        }
}

void brush(Drawing& d) {
    for (;;) {
        std::uint8_t texture, x, y;
        if (d.patCode & 0x20) {
            if (!d.arg(texture)) return;
            // Dropping bit 0 leaves 0 to 127, the range of splatterStart: 0x31 gives 24.
            d.patNum = (texture >> 1) & 0x7F;
        }
        if (!d.arg(x) || !d.arg(y)) return;
        pattern(d, x, y);
    }
}

// A drawing of no codes, with the pen's colours.
Drawing penDrawing(Rasters& r, const Pen& pen) {
    // Static because the returned Drawing keeps a reference to it; a local vector would be gone by
    // then.
    static const std::vector<std::uint8_t> none;
    Drawing d{r, none};
    d.picColour = pen.picColour;
    d.priColour = pen.priColour;
    d.picOn = pen.picOn;
    d.priOn = pen.priOn;
    return d;
}

}  // namespace

void line(Rasters& r, const Pen& pen, int x1, int y1, int x2, int y2) {
    Drawing d = penDrawing(r, pen);
    line(d, x1, y1, x2, y2);
}

void fill(Rasters& r, const Pen& pen, int x, int y) {
    Drawing d = penDrawing(r, pen);
    fillFrom(d, x, y);
}

std::optional<std::size_t> render(const std::vector<std::uint8_t>& codes, Rasters& out) {
    // Fills depend on these values: okToFill treats picture 15 and priority 4 as empty.
    std::memset(out.picture.data(), 15, out.picture.size());
    std::memset(out.priority.data(), 4, out.priority.size());
    Drawing d{out, codes};
    while (d.at < codes.size()) {
        const std::uint8_t action = d.next();
        switch (action) {
            case 0xF0: d.picColour = d.next(), d.picOn = true; break;
            case 0xF1: d.picOn = false; break;
            case 0xF2: d.priColour = d.next(), d.priOn = true; break;
            case 0xF3: d.priOn = false; break;
            case 0xF4: corner(d, true); break;
            case 0xF5: corner(d, false); break;
            case 0xF6: absolute(d); break;
            case 0xF7: relative(d); break;
            case 0xF8: fill(d); break;
            case 0xF9: d.patCode = d.next(); break;
            case 0xFA: brush(d); break;
            case 0xFF: return std::nullopt;
            // Arguments left over where an action is expected land here too: for 0xF1, 0x05 the
            // answer is 1. What was drawn before stays in the rasters.
            default: return d.at - 1;
        }
    }
    return std::nullopt;
}

bool sameRasters(const Rasters& want, const picture::Canvas& got) {
    return std::memcmp(want.picture.data(), got.picture.data(), want.picture.size()) == 0 &&
           std::memcmp(want.priority.data(), got.priority.data(), want.priority.size()) == 0;
}

}  // namespace reference

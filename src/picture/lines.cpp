// Lines in the rasters and the four line actions.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "picture/agicode.h"
#include "picture/args.h"
#include "picture/linestep.h"
#include "picture/pixels.h"

namespace picture {

namespace {

// A line along a row: every pixel from x1 to x2, as stepLine sets them (the
// running y never leaves the row), stored a run at a time.
void rowLine(Canvas& c, int x1, int x2, int y) {
    if (y < 0 || y >= picHeight) return;
    const int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), picWidth - 1);
    if (left <= right) setRow(c, left, right, y);
}

// A line along a column: every pixel from y1 to y2.
void columnLine(Canvas& c, int x, int y1, int y2) {
    for (int y = std::max(std::min(y1, y2), 0), last = std::min(std::max(y1, y2), picHeight - 1); y <= last; ++y)
        setPixel(c, x, y);
}

// The start point of a line action is taken whatever its bytes are.
void readStart(Canvas& c, CodeReader& codes, std::uint8_t& x1, std::uint8_t& y1) {
    x1 = codes.next();
    y1 = codes.next();
    pset(c, x1, y1);
}

// Where the running value of a line's shorter axis moves to the next pixel.
// round() gives k + 1 for a rising value once its fraction above k reaches
// 0.499, so a rising value steps from pixel k to k + 1 at the first float at
// or above k + 0.499; a falling one gives k once its fraction is at most
// 0.501, so it steps from k + 1 down to k at the last float at or below
// k + 0.501. (No float lies between k + 0.499 or k + 0.501 and the nearest
// double, so the double sum decides the same as the fraction does.) Tracking
// these thresholds sets exactly round()'s pixels with one compare a step.
// Line ends in pictures are bytes, and a relative step goes at most 7 past
// them; lines with ends further out are stepped with round() itself.
constexpr int thresholdLow = -64, thresholdHigh = 320;

struct Thresholds {
    float rise[thresholdHigh - thresholdLow], fall[thresholdHigh - thresholdLow];
    Thresholds() {
        for (int k = thresholdLow; k < thresholdHigh; ++k) {
            const double up = double(k) + 0.499, down = double(k) + 0.501;
            float r = float(up), f = float(down);
            if (double(r) < up) r = std::nextafter(r, 1e9f);
            if (double(f) > down) f = std::nextafter(f, -1e9f);
            rise[k - thresholdLow] = r;
            fall[k - thresholdLow] = f;
        }
    }
};
// Made on first use, so that a line drawn while the program starts finds it.
const Thresholds& thresholdTable() {
    static const Thresholds table;
    return table;
}

// The pixel of the shorter axis as the running value moves by `add` (never
// more than 1 a step, so at most one threshold is passed), rising or
// falling: `at` is the pixel, `next` the value at which it moves on.
template <bool Rising>
struct Follower {
    const Thresholds& thresholds = thresholdTable();
    float value, add, next;
    int at;
    Follower(int start, float step) : value(float(start)), add(step), at(start) {
        next = Rising ? thresholds.rise[at - thresholdLow] : thresholds.fall[at - 1 - thresholdLow];
    }
    // Advances one step; true when the pixel changed.
    bool step() {
        value += add;
        if (Rising) {
            if (value < next) return false;
            next = thresholds.rise[++at - thresholdLow];
        } else {
            if (value > next) return false;
            next = thresholds.fall[--at - 1 - thresholdLow];
        }
        return true;
    }
};

// What a line stores: both bytes of each AGI pixel, in the enabled rasters.
template <bool Pic, bool Pri>
struct Pen {
    std::uint8_t* picture;
    std::uint8_t* priority;
    std::uint8_t picColour, priColour;
    std::uint16_t picPair, priPair;  // a pixel's two bytes

    explicit Pen(Canvas& c)
        : picture(c.picture.data()), priority(c.priority.data()), picColour(c.picColour), priColour(c.priColour),
          picPair(std::uint16_t(c.picColour * 0x0101)), priPair(std::uint16_t(c.priColour * 0x0101)) {}

    void pixel(int offset) const {
        if (Pic) std::memcpy(picture + offset, &picPair, 2);
        if (Pri) std::memcpy(priority + offset, &priPair, 2);
    }
    // The pixels from x1 to x2 (x1 <= x2) of the row at `rowOffset`.
    void run(int rowOffset, int x1, int x2) const {
        if (x2 - x1 < 4) {
            for (int x = x1; x <= x2; ++x) pixel(rowOffset + 2 * x);
            return;
        }
        const std::size_t bytes = std::size_t(2 * (x2 - x1 + 1));
        if (Pic) std::memset(picture + rowOffset + 2 * x1, picColour, bytes);
        if (Pri) std::memset(priority + rowOffset + 2 * x1, priColour, bytes);
    }
};

// A line more across than down whose every pixel lies in the raster: the
// pixels of equal running y as one run of a row.
template <bool Pic, bool Pri, bool Rising>
void shallowInside(const Pen<Pic, Pri>& pen, int x1, int y1, int x2, int y2) {
    const int step = x2 > x1 ? 1 : -1;
    Follower<Rising> y(y1, float(y2 - y1) / float(std::abs(x2 - x1)));
    int runFrom = x1, runY = y1;
    const auto store = [&pen](int from, int to, int row) { pen.run(320 * row, std::min(from, to), std::max(from, to)); };
    for (int x = x1 + step; x != x2; x += step) {
        if (y.step()) {
            store(runFrom, x - step, runY);
            runFrom = x;
            runY = y.at;
        }
    }
    // The end point joins the last run when it lies on its row.
    if (runY == y2) {
        store(runFrom, x2, runY);
    } else {
        store(runFrom, x2 - step, runY);
        pen.pixel(2 * x2 + 320 * y2);
    }
}

// A line at least as much down as across whose every pixel lies in the
// raster: one pixel a row, then the end point.
template <bool Pic, bool Pri, bool Rising>
void steepInside(const Pen<Pic, Pri>& pen, int x1, int y1, int x2, int y2) {
    const int step = y2 > y1 ? 1 : -1, rowStep = 320 * step;
    Follower<Rising> x(x1, float(x2 - x1) / float(std::abs(y2 - y1)));
    constexpr int side = Rising ? 2 : -2;
    int offset = 2 * x1 + 320 * y1;
    for (int y = y1; y != y2; y += step) {
        pen.pixel(offset);
        offset += rowStep;
        if (x.step()) offset += side;
    }
    pen.pixel(2 * x2 + 320 * y2);
}

template <bool Pic, bool Pri>
void slopedInside(Canvas& c, int x1, int y1, int x2, int y2) {
    const Pen<Pic, Pri> pen(c);
    if (std::abs(x2 - x1) > std::abs(y2 - y1)) {
        if (y2 > y1)
            shallowInside<Pic, Pri, true>(pen, x1, y1, x2, y2);
        else
            shallowInside<Pic, Pri, false>(pen, x1, y1, x2, y2);
    } else {
        if (x2 > x1)
            steepInside<Pic, Pri, true>(pen, x1, y1, x2, y2);
        else
            steepInside<Pic, Pri, false>(pen, x1, y1, x2, y2);
    }
}

// The pixel from which each step of a line's shorter axis is checked and
// stored, for lines with an end outside the raster.
template <bool Rising, class Plot>
void checkedLine(int x1, int y1, int x2, int y2, Plot&& plot) {
    const int height = y2 - y1, width = x2 - x1;
    if (std::abs(width) > std::abs(height)) {
        const int step = width > 0 ? 1 : -1;
        Follower<Rising> y(y1, float(height) / float(std::abs(width)));
        int runFrom = x1, runY = y1;
        for (int x = x1 + step; x != x2; x += step) {
            if (y.step()) {
                plot(runFrom, x - step, runY);
                runFrom = x;
                runY = y.at;
            }
        }
        plot(runFrom, x2 - step, runY);
    } else {
        const int step = height > 0 ? 1 : -1;
        Follower<Rising> x(x1, float(width) / float(std::abs(height)));
        for (int y = y1; y != y2; y += step) {
            plot(x.at, x.at, y);
            x.step();
        }
    }
}

// A line that is neither a row nor a column: the pixels of stepLine, with
// the same single-precision running value of the shorter axis. The longer
// axis steps by exactly 1 from an integer, so its rounding is the value
// itself. The end point comes last in stepLine; in a line that lies inside
// the raster it is the last pixel of the last run.
void slopedLine(Canvas& c, int x1, int y1, int x2, int y2) {
    if (inRaster(x1, y1) && inRaster(x2, y2)) {
        // Every pixel lies between the ends: no checks.
        if (c.picDrawEnabled && c.priDrawEnabled)
            slopedInside<true, true>(c, x1, y1, x2, y2);
        else if (c.picDrawEnabled)
            slopedInside<true, false>(c, x1, y1, x2, y2);
        else
            slopedInside<false, true>(c, x1, y1, x2, y2);
        return;
    }
    // Ends outside the raster: each run of a row is clipped to it.
    const auto plot = [&c](int from, int to, int y) { rowLine(c, from, to, y); };
    const auto inTable = [](int v) { return v > thresholdLow && v < thresholdHigh - 1; };
    if (!inTable(x1) || !inTable(y1) || !inTable(x2) || !inTable(y2)) {
        stepLine(x1, y1, x2, y2, [&c](int x, int y) { setPixel(c, x, y); });
        return;
    }
    const bool rising = std::abs(x2 - x1) > std::abs(y2 - y1) ? y2 > y1 : x2 > x1;
    if (rising)
        checkedLine<true>(x1, y1, x2, y2, plot);
    else
        checkedLine<false>(x1, y1, x2, y2, plot);
    setPixel(c, x2, y2);
}

}  // namespace

void drawline(Canvas& c, int x1, int y1, int x2, int y2) {
    if (!c.picDrawEnabled && !c.priDrawEnabled) return;  // pset would store nothing
    // Rows and columns, the corner lines' every segment, need no stepping:
    // the running value of the other axis stays on its start.
    if (y1 == y2)
        rowLine(c, x1, x2, y1);
    else if (x1 == x2)
        columnLine(c, x1, y1, y2);
    else
        slopedLine(c, x1, y1, x2, y2);
}


void yCorner(Canvas& c, CodeReader& codes) {
    std::uint8_t x1, y1, x2, y2;
    readStart(c, codes, x1, y1);
    for (;;) {
        if (!readArg(codes, y2)) return;
        drawline(c, x1, y1, x1, y2);
        y1 = y2;
        if (!readArg(codes, x2)) return;
        drawline(c, x1, y1, x2, y1);
        x1 = x2;
    }
}

void xCorner(Canvas& c, CodeReader& codes) {
    std::uint8_t x1, y1, x2, y2;
    readStart(c, codes, x1, y1);
    for (;;) {
        if (!readArg(codes, x2)) return;
        drawline(c, x1, y1, x2, y1);
        x1 = x2;
        if (!readArg(codes, y2)) return;
        drawline(c, x1, y1, x1, y2);
        y1 = y2;
    }
}

void absoluteLine(Canvas& c, CodeReader& codes) {
    std::uint8_t x1, y1, x2, y2;
    readStart(c, codes, x1, y1);
    while (readArg(codes, x2) && readArg(codes, y2)) {
        drawline(c, x1, y1, x2, y2);
        x1 = x2;
        y1 = y2;
    }
}

void relativeDraw(Canvas& c, CodeReader& codes) {
    std::uint8_t x1, y1, disp;
    readStart(c, codes, x1, y1);
    while (readArg(codes, disp)) {
        // Each half is a sign bit and a magnitude of 0 to 7.
        int dx = disp >> 4;
        if (dx & 8) dx = -(dx & 7);
        int dy = disp & 0x0F;
        if (dy & 8) dy = -(dy & 7);
        drawline(c, x1, y1, x1 + dx, y1 + dy);
        // The pen's position is a byte: a step past 0 wraps to 256 - n.
        x1 = std::uint8_t(x1 + dx);
        y1 = std::uint8_t(y1 + dy);
    }
}

}  // namespace picture

// The flood fill: four-way from the seed, a row at a time. Each position
// taken from the queue grows into the whole run of fillable pixels of its
// row, which is painted at once; the runs of fillable pixels touching it in
// the rows above and below are queued, one position each. The pixels painted
// are exactly the four-connected region of fillable pixels that holds the
// seed, as a fill that paints pixel by pixel breadth first would paint them.
#include <cstring>

#include "picture/agicode.h"
#include "picture/args.h"
#include "picture/pixels.h"

namespace picture {

namespace {

constexpr std::uint32_t queueSlots = fillQueueSize;

std::uint32_t freeSlots(const Canvas& s) {
    return s.spos >= s.rpos ? queueSlots - 1 - (s.spos - s.rpos) : s.rpos - s.spos - 1;
}

// A position goes in whole or not at all, so x and y never lose their
// pairing. A fill queues at most one position for each pixel it paints in
// the row above and one for the row below, besides the seed, so with the
// queue's size this never refuses one.
void queuePosition(Canvas& c, int x, int y) {
    if (freeSlots(c) < 2) return;
    qstore(c, std::uint8_t(x));
    qstore(c, std::uint8_t(y));
}

// The raster whose values decide what is fillable, and the value that is.
struct Fillable {
    const std::uint8_t* raster;
    std::uint8_t unpainted;
    bool at(int x, int y) const { return raster[2 * x + 320 * y] == unpainted; }
};

// Queues one position of each run of fillable pixels of row y between
// columns x1 and x2. Four pixels are looked at a time where they are all
// alike for the scan: all fillable inside a run, none fillable outside one
// (the first byte of each pixel compared in one eight-byte word).
void queueRuns(Canvas& c, const Fillable& fillable, int x1, int x2, int y) {
    constexpr std::uint64_t firstBytes = 0x00FF00FF00FF00FFull, ones = 0x0001000100010001ull,
                            highBits = 0x8000800080008000ull;
    const std::uint64_t unpainted = fillable.unpainted * ones;
    const std::uint8_t* row = fillable.raster + 320 * y;
    bool inRun = false;
    int x = x1;
    while (x <= x2) {
        if (x + 3 <= x2) {
            std::uint64_t word;
            std::memcpy(&word, row + 2 * x, sizeof word);
            // Zero in the 16-bit lane of each fillable pixel.
            const std::uint64_t lanes = (word & firstBytes) ^ unpainted;
            if (inRun ? lanes == 0 : ((lanes - ones) & ~lanes & highBits) == 0) {
                x += 4;
                continue;
            }
        }
        const bool here = row[2 * x] == fillable.unpainted;
        if (here && !inRun) queuePosition(c, x, y);
        inRun = here;
        ++x;
    }
}

}  // namespace

void qstore(Canvas& s, std::uint8_t q) {
    if (s.spos + 1 == s.rpos || (s.spos + 1 == queueSlots && s.rpos == 0)) return;  // full
    s.buf[s.spos] = q;
    if (++s.spos == queueSlots) s.spos = 0;
}

std::uint8_t qretrieve(Canvas& s) {
    if (s.rpos == queueSlots) s.rpos = 0;
    if (s.rpos == s.spos) return 0xFF;
    const std::uint8_t q = s.buf[s.rpos];
    if (++s.rpos == queueSlots) s.rpos = 0;
    return q;
}

bool okToFill(const Canvas& s, std::uint8_t x, std::uint8_t y) {
    if (!s.picDrawEnabled && !s.priDrawEnabled) return false;
    if (s.picColour == unpaintedPicture) return false;
    if (!s.priDrawEnabled) return picGetPixel(s, x, y) == unpaintedPicture;
    if (!s.picDrawEnabled) return priGetPixel(s, x, y) == unpaintedPriority;
    return picGetPixel(s, x, y) == unpaintedPicture;  // both: the visual raster decides
}

void agiFill(Canvas& s, std::uint8_t x, std::uint8_t y) {
    if (x >= picWidth || y >= picHeight) return;
    // Painting 4 over 4 would leave every painted pixel fillable.
    if (!s.picDrawEnabled && s.priDrawEnabled && s.priColour == unpaintedPriority) return;
    s.rpos = s.spos = 0;
    if (!okToFill(s, x, y)) return;
    // okToFill in one raster read: the visual raster decides whenever it is
    // enabled. Painting makes a pixel unfillable (its colour is never the
    // unpainted value), so no pixel is painted twice.
    const Fillable fillable = s.picDrawEnabled ? Fillable{s.picture.data(), unpaintedPicture}
                                               : Fillable{s.priority.data(), unpaintedPriority};
    queuePosition(s, x, y);
    for (;;) {
        const std::uint8_t x1 = qretrieve(s);
        const std::uint8_t y1 = qretrieve(s);
        if (x1 == 0xFF || y1 == 0xFF) return;
        if (!fillable.at(x1, y1)) continue;  // its run was painted from another position
        int left = x1, right = x1;
        while (left > 0 && fillable.at(left - 1, y1)) --left;
        while (right < picWidth - 1 && fillable.at(right + 1, y1)) ++right;
        setRow(s, left, right, y1);
        if (y1 != 0) queueRuns(s, fillable, left, right, y1 - 1);
        if (y1 != picHeight - 1) queueRuns(s, fillable, left, right, y1 + 1);
    }
}

void fill(Canvas& c, CodeReader& codes) {
    std::uint8_t x, y;
    while (readArg(codes, x) && readArg(codes, y)) agiFill(c, x, y);
}

}  // namespace picture

// The flood fill: four-way, breadth first from the seed, painting each
// position as it leaves the queue.
#include "agicode/agicode.h"
#include "agicode/args.h"

namespace agicode {

namespace {

constexpr std::uint32_t queueSlots = fillQueueSize;

std::uint32_t freeSlots() {
    const State& s = state;
    return s.spos >= s.rpos ? queueSlots - 1 - (s.spos - s.rpos) : s.rpos - s.spos - 1;
}

// A position goes in whole or not at all, so x and y never lose their
// pairing. With the queue's size this never refuses one.
void queuePosition(int x, int y) {
    if (freeSlots() < 2) return;
    qstore(std::uint8_t(x));
    qstore(std::uint8_t(y));
}

}  // namespace

void qstore(std::uint8_t q) {
    State& s = state;
    if (s.spos + 1 == s.rpos || (s.spos + 1 == queueSlots && s.rpos == 0)) return;  // full
    s.buf[s.spos] = q;
    if (++s.spos == queueSlots) s.spos = 0;
}

std::uint8_t qretrieve() {
    State& s = state;
    if (s.rpos == queueSlots) s.rpos = 0;
    if (s.rpos == s.spos) return 0xFF;
    const std::uint8_t q = s.buf[s.rpos];
    if (++s.rpos == queueSlots) s.rpos = 0;
    return q;
}

bool okToFill(std::uint8_t x, std::uint8_t y) {
    const State& s = state;
    if (!s.picDrawEnabled && !s.priDrawEnabled) return false;
    if (s.picColour == unpaintedPicture) return false;
    if (!s.priDrawEnabled) return picGetPixel(x, y) == unpaintedPicture;
    if (!s.picDrawEnabled) return priGetPixel(x, y) == unpaintedPriority;
    return picGetPixel(x, y) == unpaintedPicture;  // both: the visual raster decides
}

void agiFill(std::uint8_t x, std::uint8_t y) {
    const State& s = state;
    if (x >= picWidth || y >= picHeight) return;
    // Painting 4 over 4 would leave every painted pixel fillable.
    if (!s.picDrawEnabled && s.priDrawEnabled && s.priColour == unpaintedPriority) return;
    state.rpos = state.spos = 0;
    queuePosition(x, y);
    for (;;) {
        const std::uint8_t x1 = qretrieve();
        const std::uint8_t y1 = qretrieve();
        if (x1 == 0xFF || y1 == 0xFF) return;
        if (!okToFill(x1, y1)) continue;  // queued twice: painted already
        pset(x1, y1);
        if (y1 != 0 && okToFill(x1, y1 - 1)) queuePosition(x1, y1 - 1);
        if (x1 != 0 && okToFill(x1 - 1, y1)) queuePosition(x1 - 1, y1);
        if (x1 != picWidth - 1 && okToFill(x1 + 1, y1)) queuePosition(x1 + 1, y1);
        if (y1 != picHeight - 1 && okToFill(x1, y1 + 1)) queuePosition(x1, y1 + 1);
    }
}

void fill(picCodeNode** temp) {
    std::uint8_t x, y;
    while (readArg(temp, x) && readArg(temp, y)) agiFill(x, y);
}

}  // namespace agicode

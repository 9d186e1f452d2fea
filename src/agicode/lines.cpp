// Lines in the rasters and the four line actions.
#include "agicode/agicode.h"
#include "agicode/args.h"
#include "agicode/linestep.h"

namespace agicode {

void drawline(int x1, int y1, int x2, int y2) { stepLine(x1, y1, x2, y2, pset); }

namespace {

// The start point of a line action is taken whatever its bytes are.
void readStart(picCodeNode** temp, std::uint8_t& x1, std::uint8_t& y1) {
    x1 = getCode(temp);
    y1 = getCode(temp);
    pset(x1, y1);
}

}  // namespace

void yCorner(picCodeNode** temp) {
    std::uint8_t x1, y1, x2, y2;
    readStart(temp, x1, y1);
    for (;;) {
        if (!readArg(temp, y2)) return;
        drawline(x1, y1, x1, y2);
        y1 = y2;
        if (!readArg(temp, x2)) return;
        drawline(x1, y1, x2, y1);
        x1 = x2;
    }
}

void xCorner(picCodeNode** temp) {
    std::uint8_t x1, y1, x2, y2;
    readStart(temp, x1, y1);
    for (;;) {
        if (!readArg(temp, x2)) return;
        drawline(x1, y1, x2, y1);
        x1 = x2;
        if (!readArg(temp, y2)) return;
        drawline(x1, y1, x1, y2);
        y1 = y2;
    }
}

void absoluteLine(picCodeNode** temp) {
    std::uint8_t x1, y1, x2, y2;
    readStart(temp, x1, y1);
    while (readArg(temp, x2) && readArg(temp, y2)) {
        drawline(x1, y1, x2, y2);
        x1 = x2;
        y1 = y2;
    }
}

void relativeDraw(picCodeNode** temp) {
    std::uint8_t x1, y1, disp;
    readStart(temp, x1, y1);
    while (readArg(temp, disp)) {
        // Each half is a sign bit and a magnitude of 0 to 7.
        int dx = disp >> 4;
        if (dx & 8) dx = -(dx & 7);
        int dy = disp & 0x0F;
        if (dy & 8) dy = -(dy & 7);
        drawline(x1, y1, x1 + dx, y1 + dy);
        // The pen's position is a byte: a step past 0 wraps to 256 - n.
        x1 = std::uint8_t(x1 + dx);
        y1 = std::uint8_t(y1 + dy);
    }
}

}  // namespace agicode

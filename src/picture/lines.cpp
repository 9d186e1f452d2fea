// Lines in the rasters and the four line actions.
#include <algorithm>

#include "picture/agicode.h"
#include "picture/args.h"
#include "picture/linestep.h"
#include "picture/pixels.h"

namespace agicode {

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


// A line that is neither a row nor a column: the pixels of stepLine, with
// the same single-precision running value of the shorter axis. The longer
// axis steps by exactly 1 from an integer, so its rounding is the value
// itself; along a row the pixels of equal running y are stored as one run.
void slopedLine(Canvas& c, int x1, int y1, int x2, int y2) {
    const int height = y2 - y1, width = x2 - x1;
    if (std::abs(width) > std::abs(height)) {
        const float addY = float(height) / float(std::abs(width));
        const int step = width > 0 ? 1 : -1;
        float y = float(y1);
        int runFrom = x1, runY = round(y, addY);
        for (int x = x1; x != x2; x += step) {
            const int ry = round(y, addY);
            if (ry != runY) {
                rowLine(c, runFrom, x - step, runY);
                runFrom = x;
                runY = ry;
            }
            y += addY;
        }
        rowLine(c, runFrom, x2 - step, runY);
    } else {
        const float addX = float(width) / float(std::abs(height));
        const int step = height > 0 ? 1 : -1;
        float x = float(x1);
        if (inRaster(x1, y1) && inRaster(x2, y2)) {
            // Every pixel lies between the ends: no checks.
            for (int y = y1; y != y2; y += step) {
                const int offset = 2 * round(x, addX) + 320 * y;
                if (c.picDrawEnabled) c.picture[offset] = c.picture[offset + 1] = c.picColour;
                if (c.priDrawEnabled) c.priority[offset] = c.priority[offset + 1] = c.priColour;
                x += addX;
            }
        } else {
            for (int y = y1; y != y2; y += step) {
                setPixel(c, round(x, addX), y);
                x += addX;
            }
        }
    }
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

void drawline(int x1, int y1, int x2, int y2) { drawline(state, x1, y1, x2, y2); }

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

void yCorner(picCodeNode** temp) {
    readFromNode(temp, [](CodeReader& codes) { yCorner(state, codes); });
}

void xCorner(picCodeNode** temp) {
    readFromNode(temp, [](CodeReader& codes) { xCorner(state, codes); });
}

void absoluteLine(picCodeNode** temp) {
    readFromNode(temp, [](CodeReader& codes) { absoluteLine(state, codes); });
}

void relativeDraw(picCodeNode** temp) {
    readFromNode(temp, [](CodeReader& codes) { relativeDraw(state, codes); });
}

}  // namespace agicode

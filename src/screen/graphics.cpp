/*
 * Draws pixels, lines, boxes and 8x8 text straight into the platform's frame buffer as palette
 * indices. Lines and glyphs go through putpix, which clips each pixel, while horizontal runs go
 * through hline, which clips once and fills a block, so shapes may reach past the screen.
 */
#include "screen/graphics.h"

#include <algorithm>

#include "picture/linestep.h"
#include "platform/platform.h"
#include "screen/mouse.h"

namespace screen {

using platform::screenHeight;
using platform::screenWidth;

namespace {

bool onScreen(int x, int y) { return x >= 0 && x < screenWidth && y >= 0 && y < screenHeight; }

// Row y from column left to right, clipped to the screen, as one block.
void hline(int left, int right, int y, int c) {
    if (y < 0 || y >= screenHeight) return;
    left = std::max(left, 0);
    right = std::min(right, screenWidth - 1);
    // A run wholly beyond the left or right side comes out of the clipping reversed and is dropped
    // here.
    if (right < left) return;
    std::fill_n(platform::frameBuffer() + y * screenWidth + left, right - left + 1, static_cast<std::uint8_t>(c));
}

}  // namespace

void putpix(int x, int y, int c) {
    if (!onScreen(x, y)) return;
    platform::frameBuffer()[x + screenWidth * y] = static_cast<std::uint8_t>(c);
}

void putpix2(int x, int y, int c) {
    putpix(2 * x, y, c);
    putpix(2 * x + 1, y, c);
}

std::uint8_t getpix(int x, int y) {
    screen::hideCursor();
    // The value is read between hiding and showing the cursor; off the screen it is 0.
    const std::uint8_t value = onScreen(x, y) ? platform::frameBuffer()[x + screenWidth * y] : 0;
    screen::showCursor();
    return value;
}

int round2(float aNumber, float dirn) { return picture::round(aNumber, dirn); }

void normline(int x1, int y1, int x2, int y2, int c) {
    picture::stepLine(x1, y1, x2, y2, [c](int x, int y) { putpix(x, y, c); });
}

void normline2(int x1, int y1, int x2, int y2, int c) {
    picture::stepLine(x1, y1, x2, y2, [c](int x, int y) { putpix2(x, y, c); });
}

void drawBox(int left, int top, int right, int bottom, int c) {
    // hline would skip a reversed span, but normline would still draw the two sides.
    if (right < left) return;
    hline(left, right, top, c);
    normline(right, top, right, bottom, c);
    normline(left, bottom, left, top, c);
    hline(left, right, bottom, c);
}

void drawFilledBox(int left, int top, int right, int bottom, int c) {
    for (int y = std::max(top, 0); y <= std::min(bottom, screenHeight - 1); ++y) hline(left, right, y, c);
}

void drawChar(std::uint8_t aChar, int x, int y, int foreColour, int backColour) {
    const std::uint8_t* glyph = platform::font8x8 + 8 * aChar;
    for (int r = 0; r < 8; ++r) {
        const std::uint8_t fontByte = glyph[r];
        // Bit 7 is the leftmost pixel, at column x + 8, and bit 0 lands at x + 15.
        for (int b = 7; b >= 0; --b)
            putpix(x + 8 + (7 - b), y + r, (fontByte >> b) & 1 ? foreColour : backColour);
    }
}

void drawString(std::string_view aString, int x, int y, int foreColour, int backColour) {
    aString = aString.substr(0, aString.find('\0'));
    for (std::size_t i = 0; i < aString.size(); ++i)
        drawChar(static_cast<std::uint8_t>(aString[i]), x + 8 * (int(i) - 1), y, foreColour, backColour);
}

}  // namespace screen

// Drawing on the 320x200 screen: pixels, lines, boxes and 8x8 text.
//
// Coordinates are screen pixels (x 0..319, y 0..199), except the x of
// putpix2 and normline2, which counts double-width pixels (0..159). Colours
// are palette indices; only their low 8 bits are written. Nothing is ever
// written outside the screen. Only getpix touches the mouse pointer: callers
// hide it around their drawing.
#pragma once

#include <cstdint>
#include <string_view>

namespace screen {

// Sets screen pixel (x, y) to c.
void putpix(int x, int y, int c);
// Sets the two screen pixels (2x, y) and (2x + 1, y): one picture-width pixel.
void putpix2(int x, int y, int c);
// The screen's own pixel at (x, y), read with the pointer hidden; 0 for a
// point off the screen.
std::uint8_t getpix(int x, int y);

// The lines' rounding of a running coordinate; `dirn` is the step added to it.
int round2(float aNumber, float dirn);

// The line from (x1, y1) to (x2, y2), both ends included, with exactly the
// pixels of the picture's own lines.
void normline(int x1, int y1, int x2, int y2, int c);
// The same line of double-width pixels: x1 and x2 count picture pixels.
void normline2(int x1, int y1, int x2, int y2, int c);

// The outline of the rectangle with corners (left, top) and (right, bottom),
// edges included; nothing when right < left.
void drawBox(int left, int top, int right, int bottom, int c);
// The filled rectangle, edges included; nothing when right < left or
// bottom < top.
void drawFilledBox(int left, int top, int right, int bottom, int c);

// Character aChar of the 8x8 code page 437 set, opaque, in the cell whose top
// left pixel is (x + 8, y): callers pass the cell's column minus 8.
void drawChar(std::uint8_t aChar, int x, int y, int foreColour, int backColour);
// The string with character i in the cell at columns x + 8i .. x + 8i + 7,
// rows y .. y + 7; stops at a zero byte.
void drawString(std::string_view aString, int x, int y, int foreColour, int backColour);

}  // namespace screen

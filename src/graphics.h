// Drawing on the 320x200 screen: pixels, lines, boxes and 8x8 text.
#pragma once

namespace graphics {

void putpix(int x, int y, int c);
void drawFilledBox(int left, int top, int right, int bottom, int c);

}  // namespace graphics

// The mouse driver as the editor sees it: screen coordinates (x 0..319,
// y 0..199), the button bits (1 left, 2 right, 4 middle) and a nesting
// hide/show counter for the pointer.
#pragma once

namespace screen {

int initMouse();  // -1 with a driver, 0 without; the pointer starts hidden
void showCursor();
void hideCursor();
void getPosition(int* buttonStatus, int* horizontalPos, int* verticalPos);
// The buttons as the last getPosition found them, without asking the driver
// again.
int lastButtons();

}  // namespace screen

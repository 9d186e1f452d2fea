/*
 * Thin wrappers over the platform's mouse driver: each call asks or tells the driver, and nothing
 * is stored here.
 */
#include "screen/mouse.h"

#include "platform/platform.h"

namespace screen {

int initMouse() { return platform::mouseReset(); }

void showCursor() { platform::mouseShow(); }

void hideCursor() { platform::mouseHide(); }

// Without a mouse this is 0, whatever buttons the platform state holds.
int lastButtons() { return platform::state.mousePresent ? platform::state.mouseButtons : 0; }

void getPosition(int* buttonStatus, int* horizontalPos, int* verticalPos) {
    int buttons = 0, x = 0, y = 0;
    platform::mouseRead(buttons, x, y);
    *buttonStatus = buttons;
    *horizontalPos = x >> 1;  // driver x counts two units per screen pixel
    *verticalPos = y;
}

}  // namespace screen

// The editor screen: hit rectangles, the status line and the shared routines.
#include <cstdio>

#include "agicode/agicode.h"
#include "editor/editor.h"
#include "graphics.h"
#include "mouse.h"

namespace editor {

void setRect(rect* aRect, int left, int top, int right, int bottom) {
    *aRect = {std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom)};
}

int ptInRect(int x, int y, rect testRect) {
    return testRect.left <= x && x <= testRect.right && testRect.top <= y && y <= testRect.bottom;
}

void waitForRelease() {
    int buttons = 0, x = 0, y = 0;
    do {
        mouse::getPosition(&buttons, &x, &y);
    } while (buttons != 0);
}

void drawStatusLine(const std::string& t, char vC, char pC, int x, int y) {
    state.tool = t;
    state.vColour = vC;
    state.pColour = pC;
    state.mouseX = x;
    state.mouseY = y;
}

void drawEditorScreen() {
    drawStatusLine("", 'o', 'o', 0, 0);
    graphics::drawFilledBox(0, 8, 319, 8, 1);
    agicode::showPicture();
    state.brushSize = state.brushShape = state.brushTexture = 0;
}

void updateScreen() {
    if (agicode::state.priorityScreen)
        agicode::showPriority();
    else
        agicode::showPicture();
}

}  // namespace editor

// Setting up the drawing: the visual and priority colours from the palette,
// drawing switched off, the tool, and the brush's size, shape and texture.
// Colour and off choices are drawing actions of their own: they store their
// codes and set the drawing state exactly as rendering those codes would.
#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/codes.h"
#include "screen/graphics.h"
#include "screen/mouse.h"

namespace editor {

namespace {

// The status line with a new tool or colour character, the rest kept.
void showStatus(const std::string& tool, char vC, char pC) {
    screen::hideCursor();
    drawStatusLine(tool, vC, pC, state.view.mouseX, state.view.mouseY);
    screen::showCursor();
}

// Ends the action in progress: the next click on the picture starts anew.
void resetClicks() {
    state.marks.firstClick = true;
    state.marks.numClicks = 0;
    state.marks.stepClicks = 0;
}

// After a brush setting: the panel shows it, and the next brush click
// starts a new brush action with the new pattern code.
void brushChanged() {
    updateBrushPanel();
    state.marks.numClicks = 0;
}

}  // namespace

void paletteClick(int button, int newX, int newY) {
    auto& pic = canvas;
    // Every pixel of the palette strip is the colour a click on it picks.
    const std::uint8_t colour = screen::getpix(newX, newY);
    if (button == 1) {
        pic.picColour = colour;
        addCode(picture::code::visualColour);
        addCode(colour);
        showStatus(state.marks.tool, colourDigit(colour), state.marks.pColour);
        pic.picDrawEnabled = true;
    } else {
        pic.priColour = colour;
        addCode(picture::code::priorityColour);
        addCode(colour);
        showStatus(state.marks.tool, state.marks.vColour, colourDigit(colour));
        pic.priDrawEnabled = true;
    }
    resetClicks();
    showPos();
}

void offClick(int button) {
    auto& pic = canvas;
    if (button == 1) {
        addCode(picture::code::visualOff);
        showStatus(state.marks.tool, 'o', state.marks.pColour);
        pic.picDrawEnabled = false;
    } else {
        addCode(picture::code::priorityOff);
        showStatus(state.marks.tool, state.marks.vColour, 'o');
        pic.priDrawEnabled = false;
    }
    resetClicks();
    showPos();
}

void tool_proc(const std::string& toolName) {
    showStatus(toolName, state.marks.vColour, state.marks.pColour);
    resetClicks();
}

void brushSizeSmaller() {
    if (state.marks.brushSize > 0) --state.marks.brushSize;
    brushChanged();
}

void brushSizeLarger() {
    if (state.marks.brushSize < 7) ++state.marks.brushSize;
    brushChanged();
}

void brushShapeClick(int shape) {
    state.marks.brushShape = shape;
    brushChanged();
}

void brushTextureClick(int texture) {
    state.marks.brushTexture = texture;
    brushChanged();
}

}  // namespace editor

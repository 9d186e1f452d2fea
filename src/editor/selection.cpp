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
    mouse::hideCursor();
    drawStatusLine(tool, vC, pC, state.mouseX, state.mouseY);
    mouse::showCursor();
}

// Ends the action in progress: the next click on the picture starts anew.
void resetClicks() {
    state.firstClick = true;
    state.numClicks = 0;
    state.stepClicks = 0;
}

// After a brush setting: the panel shows it, and the next brush click
// starts a new brush action with the new pattern code.
void brushChanged() {
    updateBrushPanel();
    state.numClicks = 0;
}

}  // namespace

void paletteClick(int button, int newX, int newY) {
    auto& pic = canvas;
    // Every pixel of the palette strip is the colour a click on it picks.
    const std::uint8_t colour = graphics::getpix(newX, newY);
    if (button == 1) {
        pic.picColour = colour;
        addCode(agicode::code::visualColour);
        addCode(colour);
        showStatus(state.tool, colourDigit(colour), state.pColour);
        pic.picDrawEnabled = true;
    } else {
        pic.priColour = colour;
        addCode(agicode::code::priorityColour);
        addCode(colour);
        showStatus(state.tool, state.vColour, colourDigit(colour));
        pic.priDrawEnabled = true;
    }
    resetClicks();
    showPos();
}

void offClick(int button) {
    auto& pic = canvas;
    if (button == 1) {
        addCode(agicode::code::visualOff);
        showStatus(state.tool, 'o', state.pColour);
        pic.picDrawEnabled = false;
    } else {
        addCode(agicode::code::priorityOff);
        showStatus(state.tool, state.vColour, 'o');
        pic.priDrawEnabled = false;
    }
    resetClicks();
    showPos();
}

void tool_proc(const std::string& toolName) {
    showStatus(toolName, state.vColour, state.pColour);
    resetClicks();
}

void brushSizeSmaller() {
    if (state.brushSize > 0) --state.brushSize;
    brushChanged();
}

void brushSizeLarger() {
    if (state.brushSize < 7) ++state.brushSize;
    brushChanged();
}

void brushShapeClick(int shape) {
    state.brushShape = shape;
    brushChanged();
}

void brushTextureClick(int texture) {
    state.brushTexture = texture;
    brushChanged();
}

}  // namespace editor

// The drawing tools: clicks on the picture area become picture codes, stored
// in front of the buffer position and drawn into the rasters at once with
// the renderer's own routines, so that the rasters always equal a rendering
// of the codes. While a line waits for its next point a rubber band follows
// the pointer.
#include <cstdlib>
#include <initializer_list>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/codes.h"
#include "screen/mouse.h"

namespace editor {

namespace {

// Screen to picture coordinates.
using screen::pictureX, screen::pictureY;

// The anchor, where the current line continues, in picture coordinates.
int anchorX() { return pictureX(state.marks.clickX); }
int anchorY() { return pictureY(state.marks.clickY); }

void store(std::initializer_list<int> codes) {
    for (int code : codes) addCode(std::uint8_t(code));
}

int patternCode() {
    return (state.marks.brushSize & 0x07) + (state.marks.brushShape == 1 ? 0x10 : 0) + (state.marks.brushTexture == 0 ? 0x20 : 0);
}

// A corner line's next segment runs along one axis: the first one along the
// longer distance (down on a tie), then alternating.
void bendToAxis(int stepClicks, int& dX, int& dY) {
    if (stepClicks == 1) {
        if (std::abs(dX) > std::abs(dY))
            dY = 0;
        else
            dX = 0;
    } else if (stepClicks % 2 == 1) {
        dX = 0;
    } else {
        dY = 0;
    }
}

// Moves the anchor along a segment of dX, dY picture pixels.
void moveAnchor(int dX, int dY) {
    state.marks.clickX += 2 * dX;
    state.marks.clickY += dY;
}

void lineClick(int newX, int newY) {
    const int ax = anchorX(), ay = anchorY(), px = pictureX(newX), py = pictureY(newY);
    if (state.marks.numClicks >= 1) {
        if (state.marks.numClicks == 1) store({picture::code::absoluteLine, ax, ay});
        store({px, py});
        picture::drawline(canvas, ax, ay, px, py);
    }
    state.marks.clickX = newX;
    state.marks.clickY = newY;
    ++state.marks.numClicks;
}

void penClick(int newX, int newY) {
    const int ax = anchorX(), ay = anchorY();
    state.marks.dX = pictureX(newX) - ax;
    state.marks.dY = pictureY(newY) - ay;
    adjustDisp(&state.marks.dX, &state.marks.dY);
    if (state.marks.numClicks == 0) {
        state.marks.clickX = newX;
        state.marks.clickY = newY;
    } else {
        if (state.marks.numClicks == 1) store({picture::code::relativeLine, ax, ay});
        // Bit 7 and bits 6-4: sign and distance across; bit 3 and bits 2-0:
        // sign and distance down.
        const int dX = state.marks.dX, dY = state.marks.dY;
        state.marks.disp = (dX < 0 ? 0x80 + (-dX) * 16 : dX * 16) + (dY < 0 ? 0x08 + (-dY) : dY);
        addCode(std::uint8_t(state.marks.disp & 0xFF));
        picture::drawline(canvas, ax, ay, ax + dX, ay + dY);
        moveAnchor(dX, dY);
    }
    ++state.marks.numClicks;
}

void stepClick(int newX, int newY) {
    if (state.marks.stepClicks == 0) {
        state.marks.clickX = newX;
        state.marks.clickY = newY;
        ++state.marks.stepClicks;
        return;
    }
    const int ax = anchorX(), ay = anchorY();
    state.marks.dX = pictureX(newX) - ax;
    state.marks.dY = pictureY(newY) - ay;
    const bool acrossFirst = std::abs(state.marks.dX) > std::abs(state.marks.dY);
    bendToAxis(state.marks.stepClicks, state.marks.dX, state.marks.dY);
    const int dX = state.marks.dX, dY = state.marks.dY;
    if (state.marks.stepClicks == 1) {
        if (acrossFirst) {
            // Across first: the counter skips one, so that the parity below
            // makes the next segment run down.
            ++state.marks.stepClicks;
            store({picture::code::xCorner, ax, ay, ax + dX});
        } else {
            store({picture::code::yCorner, ax, ay, ay + dY});
        }
    } else if (state.marks.stepClicks % 2 == 1) {
        store({ay + dY});
    } else {
        store({ax + dX});
    }
    picture::drawline(canvas, ax, ay, ax + dX, ay + dY);
    moveAnchor(dX, dY);
    ++state.marks.stepClicks;
}

void fillClick(int newX, int newY) {
    const int px = pictureX(newX), py = pictureY(newY);
    picture::agiFill(canvas, std::uint8_t(px), std::uint8_t(py));
    if (state.marks.firstClick) {
        addCode(picture::code::fill);
        state.marks.firstClick = false;
    }
    store({px, py});
}

void brushClick(int newX, int newY) {
    const int px = pictureX(newX), py = pictureY(newY);
    auto& pic = canvas;
    if (state.marks.numClicks == 0) {
        addCode(picture::code::brushStyle);
        addPatCode();
        addCode(picture::code::plotBrush);
    }
    ++state.marks.numClicks;
    pic.patCode = std::uint8_t(patternCode());
    // A texture number from 0 to 118, drawn at every click; a spray stores
    // it doubled, which the renderer halves again.
    const unsigned r = state.drawing.random() & 0x7FFF;
    pic.patNum = std::uint8_t(((r % 238) >> 1) & 0x7F);
    picture::plotPattern(canvas, std::uint8_t(px), std::uint8_t(py));
    if (state.marks.brushTexture == 0) addCode(std::uint8_t(pic.patNum << 1));
    store({px, py});
}

}  // namespace

void adjustDisp(int* dX, int* dY) {
    // Across at most 6, so that the largest displacement byte, 0xEF, stays
    // below the action codes.
    if (*dX > 6) *dX = 6;
    if (*dX < -6) *dX = -6;
    if (*dY > 7) *dY = 7;
    if (*dY < -7) *dY = -7;
}

void addPatCode() { addCode(std::uint8_t(patternCode())); }

void toolClick(int newX, int newY) {
    const std::string& tool = state.marks.tool;
    if (tool == "Line")
        lineClick(newX, newY);
    else if (tool == "Pen")
        penClick(newX, newY);
    else if (tool == "Step")
        stepClick(newX, newY);
    else if (tool == "Fill")
        fillClick(newX, newY);
    else if (tool == "Brush")
        brushClick(newX, newY);
    showPos();
    screen::hideCursor();
    updateScreen();
    screen::showCursor();
}

screen::Overlays toolPreview(int newX, int newY) {
    const std::string& tool = state.marks.tool;
    const int ax = anchorX();
    int dX = pictureX(newX) - ax, dY = pictureY(newY) - anchorY();
    if (tool == "Line") {
        if (state.marks.numClicks <= 0) return {};
    } else if (tool == "Step") {
        if (state.marks.stepClicks <= 0) return {};
        bendToAxis(state.marks.stepClicks, dX, dY);
    } else if (tool == "Pen") {
        if (state.marks.numClicks <= 0) return {};
        adjustDisp(&dX, &dY);
    } else {
        return {};
    }
    return {screen::RubberBand{ax, state.marks.clickY, ax + dX, state.marks.clickY + dY, canvas.picColour}};
}

void toolRightClick() {
    screen::hideCursor();
    drawStatusLine("", state.marks.vColour, state.marks.pColour, state.view.mouseX, state.view.mouseY);
    screen::showCursor();
    updateBrushPanel();
    state.marks.numClicks = 0;
    state.marks.stepClicks = 0;
    state.marks.firstClick = true;
}

}  // namespace editor

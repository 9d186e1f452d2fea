// The editor screen: the status line, the control panel and the brush panel,
// the hit rectangles and the message box shared by the dialogs.
#include <algorithm>
#include <cstdio>

#include "editor/editor.h"
#include "editor/room.h"
#include "picture/agicode.h"
#include "picture/bands.h"
#include "picture/linklist.h"
#include "picture/render_cache.h"
#include "screen/colours.h"
#include "screen/compose.h"
#include "screen/graphics.h"
#include "screen/mouse.h"

namespace editor {

using screen::drawBox;
using screen::drawChar;
using screen::drawFilledBox;
using screen::drawString;
using screen::normline;

namespace {

// The panels' colours.
using screen::colour::black, screen::colour::blue, screen::colour::red, screen::colour::lightGrey, screen::colour::darkGrey, screen::colour::white;

}  // namespace

void setRect(rect* aRect, int left, int top, int right, int bottom) {
    *aRect = {std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom)};
}

int ptInRect(int x, int y, rect testRect) {
    return testRect.left <= x && x <= testRect.right && testRect.top <= y && y <= testRect.bottom;
}

void waitForRelease() {
    int buttons = 0, x = 0, y = 0;
    for (;;) {
        screen::getPosition(&buttons, &x, &y);
        if (buttons == 0) break;
        platform::idle();
    }
}

PointerPoll pollPointer(bool& leftHeld) {
    PointerPoll poll;
    int buttons = 0;
    screen::getPosition(&buttons, &poll.x, &poll.y);
    poll.wheel = platform::mouseReadWheel();
    poll.pressed = (buttons & 1) && !leftHeld;
    leftHeld = buttons & 1;
    return poll;
}

void messageBox(int left, int top, int right, int bottom) {
    drawFilledBox(left, top, right, bottom, white);
    drawBox(left + 2, top + 1, right - 2, bottom - 1, red);
    drawBox(left + 3, top + 1, right - 3, bottom - 1, red);
}

void drawStatusLine(const std::string& t, char vC, char pC, int x, int y) {
    state.marks.tool = t;  // t may be state.marks.tool itself
    state.marks.vColour = vC;
    state.marks.pColour = pC;
    state.view.mouseX = x;
    state.view.mouseY = y;

    // Forty characters fill the width of the screen; a longer line (a long
    // tool name, a position off the screen) is cut there. Pri= is the game's
    // priority band of the row (above or below the picture, the nearest row's).
    const int pictureY = screen::pictureY(state.view.mouseY);
    char fields[80];
    std::snprintf(fields, sizeof fields, " V:%-2c P:%-2c X=%-3d Y=%-3d Pri=%-2d", state.marks.vColour, state.marks.pColour,
                  state.view.mouseX >> 1, pictureY, picture::priorityBand(pictureY));
    std::string text = (state.editing.editMode ? "Edit:" : "Tool:") + state.marks.tool;
    if (text.size() < 11) text.resize(11, ' ');
    text = (text + fields).substr(0, 40);
    drawString(text, 0, 0, black, white);
    markStatusLine(state.marks.vColour, state.marks.pColour);
}

void drawInterface() {
    drawFilledBox(0, 177, 319, 199, lightGrey);

    const Rects& r = panelRects;
    auto outline = [](rect area) {
        const rect o = around(area);
        drawBox(o.left, o.top, o.right, o.bottom, darkGrey);
    };
    // Tool buttons: label, then outline; neighbours share their edge column.
    struct Button {
        const char* label;
        const rect& area;
    };
    const Button tools[] = {{"Line", r.lineButton},
                            {"Pen", r.penButton},
                            {"Step", r.stepButton},
                            {"Fill", r.fillButton},
                            {"Brush", r.brushButton}};
    for (const Button& b : tools) {
        drawString(b.label, b.area.left + 1, b.area.top + 1, darkGrey, lightGrey);
        outline(b.area);
    }

    // Palette row with the Off button at its right end.
    outline({r.paletteRect.left, r.paletteRect.top, r.offButton.right, r.offButton.bottom});
    normline(r.offButton.left - 1, r.offButton.top - 1, r.offButton.left - 1, r.offButton.bottom + 1, darkGrey);
    // Each colour box overdraws the last column of the one before, so that
    // every pixel of the row is the colour a click on it picks.
    for (int c = 0; c < 16; ++c)
        drawFilledBox(r.paletteRect.left + 9 * c, r.paletteRect.top, r.paletteRect.left + 9 * c + 9,
                      r.paletteRect.bottom, c);

    // "Off" in small strokes.
    const int off[][4] = {{151, 192, 152, 192}, {151, 195, 152, 195}, {150, 193, 150, 194}, {153, 193, 153, 194},
                          {155, 192, 158, 192}, {155, 192, 155, 195}, {155, 194, 157, 194},
                          {160, 192, 163, 192}, {160, 192, 160, 195}, {160, 194, 162, 194}};
    for (const auto& s : off) normline(s[0], s[1], s[2], s[3], darkGrey);

    // Navigation bar: start, back, forward, end; the dividers come after the
    // glyphs and cover their last columns where they meet.
    outline({r.homeButton.left, r.homeButton.top, r.endButton.right, r.endButton.bottom});
    drawChar(174, 203, 180, darkGrey, lightGrey);  // «
    drawChar('<', 214, 180, darkGrey, lightGrey);
    drawChar('>', 268, 180, darkGrey, lightGrey);
    drawChar(175, 277, 180, darkGrey, lightGrey);  // »
    for (const rect& next : {r.leftButton, r.posRect, r.endButton, r.rightButton})
        normline(next.left - 1, next.top - 1, next.left - 1, next.bottom + 1, darkGrey);

    drawString("Del", r.delRect.left + 1, r.delRect.top + 1, darkGrey, lightGrey);
    outline(r.delRect);

    // Data box and buffer position field, filled in by showPos.
    drawFilledBox(dataBox.left, dataBox.top, dataBox.right, dataBox.bottom, black);
    outline(dataBox);
    drawFilledBox(r.posRect.left, r.posRect.top, r.posRect.right, r.posRect.bottom, black);
    showPos();
}

void updateBrushPanel() {
    screen::hideCursor();

    // Size arrows and the size field.
    drawChar(24, 193, 180, darkGrey, lightGrey);  // arrow up: one smaller
    drawChar(25, 193, 190, darkGrey, lightGrey);  // arrow down: one larger
    normline(201, 188, 209, 188, darkGrey);
    normline(200, 178, 200, 198, darkGrey);
    drawFilledBox(189, 179, 199, 197, black);
    drawChar(std::uint8_t('0' + state.marks.brushSize), 183, 184, lightGrey, black);

    // Shape (bullet: circle, small square: square) and texture (light shade:
    // spray, full block: solid); the selected one in white.
    auto pick = [](bool selected) { return selected ? white : darkGrey; };
    drawChar(7, 160, 180, pick(state.marks.brushShape == 0), lightGrey);
    drawChar(254, 160, 189, pick(state.marks.brushShape == 1), lightGrey);
    drawChar(176, 171, 180, pick(state.marks.brushTexture == 0), lightGrey);
    drawChar(219, 171, 189, pick(state.marks.brushTexture == 1), lightGrey);

    drawBox(167, 178, 188, 198, darkGrey);
    drawBox(188, 178, 209, 198, darkGrey);
    normline(176, 178, 176, 198, darkGrey);

    screen::showCursor();
}

void drawEditorScreen() {
    drawStatusLine("", 'o', 'o', 0, 0);
    drawFilledBox(0, 8, 319, 8, blue);
    showPicture();
    state.marks.brushSize = state.marks.brushShape = state.marks.brushTexture = 0;
    drawInterface();
    updateBrushPanel();
}

void showCanvas(const picture::Canvas& shown, const screen::Overlays& overlays) {
    const screen::Background* tracing = state.view.backEnabled && state.view.tracing ? &*state.view.tracing : nullptr;
    screen::showPictureArea(shown, state.view.priorityScreen ? screen::Shown::priority : screen::Shown::visual, tracing,
                            overlays);
}

void showPicture() {
    const screen::Background* tracing = state.view.backEnabled && state.view.tracing ? &*state.view.tracing : nullptr;
    screen::showPictureArea(canvas, screen::Shown::visual, tracing);
}

void showPriority() {
    const screen::Background* tracing = state.view.backEnabled && state.view.tracing ? &*state.view.tracing : nullptr;
    screen::showPictureArea(canvas, screen::Shown::priority, tracing);
}

void updateScreen(const screen::Overlays& extra) {
    // In edit mode, and while actions are selected, the picture area shows
    // the picture through the end of the selection (a paste is seen where
    // it went).
    screen::Overlays overlays;
    const auto [first, end] = selectionRange();
    const picture::Canvas& shown = state.editing.editMode || first < end ? editView(overlays) : canvas;
    roomOverlays(overlays);
    overlays.insert(overlays.end(), extra.begin(), extra.end());
    const View::SaveNote& note = state.view.saveNote;
    if (!note.text.empty() && (note.fresh || platform::milliseconds() < note.until))
        overlays.push_back(screen::Text{" " + note.text + " ", 0, screen::pictureBottom - 7, white, blue});
    showCanvas(shown, overlays);
}

void showSaveNote(const std::string& text) { state.view.saveNote = {text, 0, true}; }

void tendSaveNote() {
    View::SaveNote& note = state.view.saveNote;
    if (note.text.empty()) return;
    const std::uint64_t now = platform::milliseconds();
    if (note.fresh) {
        note.fresh = false;
        note.until = now + saveNoteMilliseconds;
    } else if (now >= note.until) {
        note.text.clear();
    } else {
        return;
    }
    screen::hideCursor();
    const int x = state.view.mouseX, y = state.view.mouseY;
    updateScreen(ptInRect(x, y, panelRects.picRect) ? toolPreview(x, y) : screen::Overlays{});
    screen::showCursor();
}


namespace {

picture::RenderCache& renders() {
    static picture::RenderCache cache;
    return cache;
}

}  // namespace

std::optional<picture::UnknownCode> renderKept(picture::Canvas& target, std::span<const std::uint8_t> codes) {
    return picture::renderCodes(target, codes, renders());
}

void forgetRenders() { picture::clear(renders()); }

std::optional<picture::UnknownCode> drawPicture() {
    // The codes in front of the cursor are the whole picture; the canvas's
    // own brush is given back afterwards.
    const picture::Codes& all = picture::flatCodes();
    const std::span<const std::uint8_t> codes(
        all.data(), std::size_t(std::clamp<std::int64_t>(picture::state.bufPos, 0, std::int64_t(all.size()))));
    const std::uint8_t patCode = canvas.patCode, patNum = canvas.patNum;
    const auto unknown = renderKept(canvas, codes);
    canvas.patCode = patCode;
    canvas.patNum = patNum;
    return unknown;
}

void initAGIScreen() {
    screen::graphicsScreen();
    picture::clearRasters(canvas);
}

void closeAGIScreen() { platform::textMode(); }

}  // namespace editor

// Walking through the picture code list: to the start, back or forward one
// action, to the end, to a typed position; deleting the action at the
// cursor. After each the picture is rendered up to the cursor and the status
// line rebuilt from the codes in front of it, so that the tool, colours and
// brush are those in force there. The position field and the data box
// follow the cursor.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/edit.h"
#include "picture/linklist.h"
#include "platform/platform.h"
#include "screen/colours.h"
#include "screen/graphics.h"
#include "screen/mouse.h"

namespace editor {

namespace {

using screen::colour::black, screen::colour::red, screen::colour::lightGrey;

// The buffer position field and the data box.
constexpr int posLeft = panelRects.posRect.left, posTop = panelRects.posRect.top,
              posRight = panelRects.posRect.right, posBottom = panelRects.posRect.bottom;
constexpr int dataLeft = dataBox.left, dataTop = dataBox.top, dataRight = dataBox.right, dataBottom = dataBox.bottom;
constexpr std::size_t maxTyped = 5;

void clearPosField() { screen::drawFilledBox(posLeft, posTop, posRight, posBottom, black); }

// The code list shows each whole move through the position field.
const bool showsPosition = (picture::showPosition = &showPos, true);

void resetClicks() {
    state.marks.firstClick = true;
    state.marks.numClicks = 0;
    state.marks.stepClicks = 0;
}

// Renders the codes in front of the cursor, the drawing enables cleared
// first so that the colour codes alone set them.
std::optional<picture::UnknownCode> render() {
    canvas.picDrawEnabled = canvas.priDrawEnabled = false;
    return drawPicture();
}

// A code that the renderer does not know (only a loaded file can hold one)
// stops the rendering there. The picture stays in the editor, so that the
// user can delete the action that holds the code, or save the work: a box
// over the picture area names the code and its place until the next copy of
// the raster wipes it.
// Called with the pointer hidden.
void reportUnknownCode(const picture::UnknownCode& unknown) {
    char line1[40], line2[40];
    std::snprintf(line1, sizeof line1, "Unknown picture code : %X", unknown.code);
    std::snprintf(line2, sizeof line2, "at buffer position %lld", static_cast<long long>(unknown.offset));
    messageBox(40, 72, 279, 105);
    screen::drawString(line1, 56, 80, black, 15);
    screen::drawString(line2, 56, 92, black, 15);
    platform::beep();
}

// The move, then the status, the picture and the click state that go with
// the new position. A move of the cursor ends the selection.
void navigate(void (*move)()) {
    clearSelection();
    state.editing.editNote.clear();
    move();
    adjustStatusLine();
    const auto unknown = render();
    screen::hideCursor();
    updateScreen();
    if (unknown) reportUnknownCode(*unknown);
    screen::showCursor();
    resetClicks();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The tool the status line names for a drawing action's code.
const char* toolOfAction(std::uint8_t code) {
    switch (code) {
        case picture::code::yCorner:
        case picture::code::xCorner: return "Step";
        case picture::code::absoluteLine: return "Line";
        case picture::code::relativeLine: return "Pen";
        case picture::code::fill: return "Fill";
        case picture::code::brushStyle: return "Style";
        case picture::code::plotBrush: return "Brush";
        default: return "";
    }
}

}  // namespace

void home_proc() { navigate(picture::moveToStart); }
void left_proc() { navigate(picture::moveBackAction); }
void right_proc() { navigate(picture::moveForwardAction); }
void end_proc() { navigate(picture::moveToEnd); }

void refreshAfterChange() {
    adjustStatusLine();
    const auto unknown = render();
    screen::hideCursor();
    updateScreen();
    showPos();
    if (unknown) reportUnknownCode(*unknown);
    screen::showCursor();
    resetClicks();
}

void del_proc() {
    // A selection goes as a whole.
    const auto [first, end] = selectionRange();
    if (first < end) {
        deleteSelection();
        return;
    }
    clearSelection();
    // The action in progress stands in front of the cursor and survives
    // while the tool stays: the click state is kept. When the codes in front
    // of the cursor give another tool, the action ends, as choosing a tool
    // ends it; its clicks belong to the old tool and would store arguments
    // without their action code.
    const std::string toolBefore = state.marks.tool;
    picture::removeAction();
    adjustStatusLine();
    if (state.marks.tool != toolBefore) resetClicks();
    const auto unknown = render();
    screen::hideCursor();
    updateScreen();
    showPos();
    if (unknown) reportUnknownCode(*unknown);
    screen::showCursor();
}

void posEntry() {
    clearSelection();
    screen::hideCursor();
    if (!setBufPos()) {
        // Left without a position: nothing changes, the field shows the
        // cursor's position again.
        showPos();
        screen::showCursor();
        return;
    }
    adjustStatusLine();
    const auto unknown = render();
    updateScreen();
    showPos();
    if (unknown) reportUnknownCode(*unknown);
    screen::showCursor();
    resetClicks();
}

std::int64_t readBufPos(const std::string& text) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    // The digits of the number, and how many of them follow the point.
    std::string digits;
    std::int64_t fractionDigits = 0;
    for (; i < n && isDigit(text[i]); ++i) digits += text[i];
    if (i < n && text[i] == '.')
        for (++i; i < n && isDigit(text[i]); ++i, ++fractionDigits) digits += text[i];
    if (digits.empty()) return 0;

    // An exponent counts only with at least one digit.
    std::int64_t exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < n && (text[j] == '+' || text[j] == '-')) negativeExponent = text[j++] == '-';
        for (; j < n && isDigit(text[j]); ++j)
            if (exponent < 1000000) exponent = exponent * 10 + (text[j] - '0');
        if (negativeExponent) exponent = -exponent;
    }

    // The digits in front of the point once the exponent has moved it; the
    // rest is the fraction, dropped.
    const std::int64_t whole = std::int64_t(digits.size()) - fractionDigits + exponent;
    if (whole <= 0) return 0;
    std::int64_t value = 0;
    for (std::int64_t k = 0; k < whole; ++k) {
        if (value == 0 && k >= std::int64_t(digits.size())) break;  // zeros stay zero
        const int d = k < std::int64_t(digits.size()) ? digits[std::size_t(k)] - '0' : 0;
        if (value > (most - d) / 10) {
            value = most;
            break;
        }
        value = value * 10 + d;
    }
    return negative ? -value : value;
}

bool setBufPos() {
    std::string typed;
    for (;;) {
        clearPosField();
        screen::drawString(typed, posLeft + 1, posTop + 1, lightGrey, black);
        const int ch = platform::readKey();
        if (ch == 0) {
            platform::readKey();  // an extended key: ignored
        } else if (ch == platform::key::backspace) {
            if (typed.empty())
                platform::beep();
            else
                typed.pop_back();
        } else if (ch == platform::key::esc) {
            return false;  // left without acting, as Esc leaves everything else
        } else if (ch == platform::key::tab) {
            // ignored
        } else if (ch == platform::key::enter) {
            if (typed.empty()) return false;  // nothing typed: the position stays
            break;
        } else if (typed.size() < maxTyped) {
            typed += char(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
        } else {
            platform::beep();
        }
    }

    picture::State& list = picture::state;
    const std::int64_t target = readBufPos(typed);
    if (target < 0 || target > list.bufLen) return true;
    picture::moveTo(target);
    // A number on an argument lands on the action code it belongs to.
    while (list.picPos && list.picPos != list.picStart && !picture::isAction(list.picPos->node)) picture::moveBack();
    return true;
}

std::string positionText(std::int64_t pos) {
    char text[24];
    if (pos < 100000)
        std::snprintf(text, sizeof text, "%5lld", static_cast<long long>(pos));
    else if (pos < 10000000)
        std::snprintf(text, sizeof text, "%4lldK", static_cast<long long>(pos / 1000));
    else
        std::snprintf(text, sizeof text, "%4lldM", static_cast<long long>(pos / 1000000));
    return text;
}

void adjustStatusLine() {
    std::string name;
    char v = 'o', p = 'o';
    auto& pic = canvas;
    // The brush of the last pattern code in front of the cursor; the panel is
    // drawn again only when that differs from what it shows.
    int brushSize = 0, brushShape = 0, brushTexture = 0;

    // What the codes in front of the cursor leave in force, read backwards
    // from the cursor: the last colour or off code of each raster and the
    // last drawing action (its tool), where the look back stops once it has
    // them; the last pattern code with an argument, and whether an off code
    // stands anywhere in front (it clears that raster's drawing enable),
    // each found by a search of its own byte. Only action codes count, and
    // the first code (a cursor inside an action's arguments is never met,
    // and the codes to the end of the list count).
    const picture::Codes& codes = picture::flatCodes();
    std::size_t end = std::size_t(std::clamp<std::int64_t>(picture::state.bufPos, 0, std::int64_t(codes.size())));
    if (end > 0 && end < codes.size() && !picture::isAction(codes[end])) end = codes.size();
    bool haveV = false, haveP = false, haveName = false;
    for (std::size_t at = end; at-- > 0 && !(haveV && haveP && haveName);) {
        if (at > 0 && !picture::isAction(codes[at])) continue;
        // The code after an action's, -1 when the list ends there.
        const int following = at + 1 < codes.size() ? codes[at + 1] : -1;
        const std::uint8_t c = codes[at];
        switch (c) {
            case picture::code::visualColour:
            case picture::code::visualOff:
                if (!haveV) v = c == picture::code::visualOff ? 'o' : colourDigit(following);
                haveV = true;
                break;
            case picture::code::priorityColour:
            case picture::code::priorityOff:
                if (!haveP) p = c == picture::code::priorityOff ? 'o' : colourDigit(following);
                haveP = true;
                break;
            case picture::code::yCorner:
            case picture::code::xCorner:
            case picture::code::absoluteLine:
            case picture::code::relativeLine:
            case picture::code::fill:
            case picture::code::brushStyle:
            case picture::code::plotBrush:
                if (!haveName) name = toolOfAction(c);
                haveName = true;
                break;
            default: break;
        }
    }
    // A pattern code with nothing after it in the list sets no brush.
    auto pattern = picture::lastOf(codes, picture::code::brushStyle, end);
    if (pattern && *pattern + 1 >= codes.size()) pattern = picture::lastOf(codes, picture::code::brushStyle, *pattern);
    if (pattern) {
        const int following = codes[*pattern + 1];
        brushShape = (following & 0x10) ? 1 : 0;
        brushTexture = (following & 0x20) ? 0 : 1;
        brushSize = following & 0x07;
    }
    if (pic.picDrawEnabled && picture::lastOf(codes, picture::code::visualOff, end)) pic.picDrawEnabled = false;
    if (pic.priDrawEnabled && picture::lastOf(codes, picture::code::priorityOff, end)) pic.priDrawEnabled = false;
    if (brushSize != state.marks.brushSize || brushShape != state.marks.brushShape || brushTexture != state.marks.brushTexture) {
        state.marks.brushSize = brushSize;
        state.marks.brushShape = brushShape;
        state.marks.brushTexture = brushTexture;
        updateBrushPanel();
    }
    screen::hideCursor();
    drawStatusLine(name, v, p, state.view.mouseX, state.view.mouseY);
    screen::showCursor();
}

void showPos() {
    const picture::State& list = picture::state;
    screen::hideCursor();
    clearPosField();
    screen::drawString(positionText(list.bufPos), posLeft, posTop + 1, lightGrey, black);
    char text[8];

    screen::drawFilledBox(dataLeft, dataTop, dataRight, dataBottom, black);
    const picCodeNode* node = list.picPos;
    // Selected codes show on blue.
    const auto [selFirst, selEnd] = selectionRange();
    for (int i = 0; i < 6 && node; ++i, node = node->next) {
        std::snprintf(text, sizeof text, "%02X", node->node);
        const bool selected = list.bufPos + i >= selFirst && list.bufPos + i < selEnd;
        screen::drawString(text, dataLeft + 1 + 16 * i, dataTop + 1, picture::isAction(node->node) ? red : lightGrey,
                             selected ? screen::colour::blue : black);
    }
    screen::showCursor();
}

}  // namespace editor

// Changing what is drawn: edit mode with its handles, the selection of whole
// actions, cut, copy and paste, shifting and deleting the selection. The
// geometry is the picture layer's (picture/edit.h); here are the pointer,
// the keys and the screen. Every change goes through replaceActions.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <tuple>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/edit.h"
#include "picture/linklist.h"
#include "platform/platform.h"
#include "screen/colours.h"
#include "screen/mouse.h"

namespace editor {

namespace {

using Codes = picture::Codes;

// Handles: the action at the cursor in light magenta, the selection in
// light cyan, a handle being dragged filled.
constexpr int handleColour = 13, selectionColour = 11, noteColour = 14;
constexpr int areaTop = screen::pictureTop, areaBottom = screen::pictureBottom;
using screen::pictureX, screen::pictureY;

// The action that starts at `position`; none when the position is at the
// end or inside an action.
std::optional<picture::Span> actionStartingAt(const Codes& codes, std::int64_t position) {
    if (position < 0 || std::size_t(position) >= codes.size()) return std::nullopt;
    const picture::Span s = picture::spanHolding(codes, std::size_t(position));
    if (s.start != std::size_t(position)) return std::nullopt;
    return s;
}

Codes bytesOf(const Codes& codes, std::size_t start, std::size_t end) {
    return {codes.begin() + std::ptrdiff_t(start), codes.begin() + std::ptrdiff_t(end)};
}

// What the edit view shows: the codes, the cursor, the selected byte range,
// and the handle being dragged (if any).
struct View {
    const Codes& codes;
    std::size_t cursor;
    std::size_t selFirst, selEnd;
    std::optional<std::size_t> dragged;  // index of the point of the action at the cursor
};

// The points of the actions in [first, end) of `codes`.
std::vector<picture::Point> pointsIn(const Codes& codes, std::size_t first, std::size_t end) {
    std::vector<picture::Point> out;
    for (const picture::ActionIn& a : picture::actionsWithin(codes, first, end)) {
        const auto pts = picture::actionPoints(bytesOf(codes, a.span.start, a.span.end), a.pattern);
        out.insert(out.end(), pts.begin(), pts.end());
    }
    return out;
}

// The end of the action at `cursor`, or the cursor at the end of the codes.
std::size_t actionEnd(const Codes& codes, std::size_t cursor) {
    std::size_t end = std::min(cursor, codes.size());
    if (end < codes.size()) ++end;
    while (end < codes.size() && !picture::isAction(codes[end])) ++end;
    return end;
}

picture::Canvas& previewCanvas() {
    static const std::unique_ptr<picture::Canvas> canvas(new picture::Canvas);
    return *canvas;
}

// The canvas the view shows and the overlays over it (added to `overlays`).
const picture::Canvas& composeView(const View& v, screen::Overlays& overlays) {
    // The picture up to the end of the action at the cursor or of the
    // selection, whichever lies further, in a canvas of its own; the
    // editor's canvas keeps the codes in front of the cursor, as ever.
    const std::size_t stop = std::max(actionEnd(v.codes, v.cursor), v.selEnd);
    auto& preview = previewCanvas();
    static Codes shown;
    static bool shownValid = false;
    const std::span<const std::uint8_t> upTo(v.codes.data(), std::min(stop, v.codes.size()));
    if (!shownValid || !std::equal(upTo.begin(), upTo.end(), shown.begin(), shown.end())) {
        preview.picDrawEnabled = preview.priDrawEnabled = false;
        renderKept(preview, upTo);
        shown.assign(upTo.begin(), upTo.end());
        shownValid = true;
    }

    // Outside edit mode only the picture: the selection shows in the data box.
    if (!state.editing.editMode) return preview;
    if (v.selEnd > v.selFirst) {
        const auto pts = pointsIn(v.codes, v.selFirst, v.selEnd);
        for (const picture::Point& p : pts) overlays.emplace_back(screen::Handle{p.x, p.y, selectionColour, false});
        const picture::Box b = picture::boundingBox(pts);
        if (!b.empty()) overlays.emplace_back(screen::SelectionFrame{b.left, b.top, b.right, b.bottom, selectionColour});
    }
    const std::size_t end = actionEnd(v.codes, v.cursor);
    if (v.cursor < v.codes.size()) {
        const auto pts = picture::actionPoints(bytesOf(v.codes, v.cursor, end), picture::patternInForce(v.codes, v.cursor));
        for (std::size_t i = 0; i < pts.size(); ++i)
            overlays.emplace_back(screen::Handle{pts[i].x, pts[i].y, handleColour, v.dragged == i});
    }
    if (!state.editing.editNote.empty())
        overlays.emplace_back(screen::Text{state.editing.editNote.substr(0, 40), 0, areaBottom - 7, noteColour, 0});
    return preview;
}

void drawView(const View& v) {
    screen::Overlays overlays;
    const picture::Canvas& shown = composeView(v, overlays);
    showCanvas(shown, overlays);
}

void beepNoChange() { platform::beep(); }

// The selection as byte positions on whole actions.
std::pair<std::size_t, std::size_t> wholeSelection(const Codes& codes) {
    const auto [first, end] = selectionRange();
    if (first >= end) return {0, 0};
    std::size_t f = std::min(std::size_t(first), codes.size()), e = std::min(std::size_t(end), codes.size());
    if (f < codes.size()) f = picture::spanHolding(codes, f).start;
    const std::size_t last = e == 0 ? 0 : e - 1;
    if (last < codes.size()) e = std::max(e, picture::spanHolding(codes, last).end);
    return {f, e};
}

// The range that shifting moves: the selection, or in edit mode the action
// at the cursor.
std::pair<std::size_t, std::size_t> shiftRange(const Codes& codes) {
    auto range = wholeSelection(codes);
    if (range.first == range.second && state.editing.editMode) {
        if (const auto s = actionStartingAt(codes, picture::state.bufPos)) range = {s->start, s->end};
    }
    return range;
}

// The codes of [first, end) with every point moved by (dx, dy), limited so
// that every point stays inside the picture; dx, dy become the shift made.
Codes shifted(const Codes& codes, std::size_t first, std::size_t end, int& dx, int& dy) {
    picture::shiftLimits(picture::boundingBox(pointsIn(codes, first, end)), dx, dy);
    Codes out;
    for (const picture::ActionIn& a : picture::actionsWithin(codes, first, end)) {
        const auto r = picture::shiftAction(bytesOf(codes, a.span.start, a.span.end), a.pattern, dx, dy);
        out.insert(out.end(), r.codes.begin(), r.codes.end());
    }
    return out;
}

void moveSelectionEnd(bool forward) {
    const Codes& codes = picture::flatCodes();
    if (state.editing.selectionAnchor < 0) state.editing.selectionAnchor = state.editing.selectionActive = picture::state.bufPos;
    std::int64_t active = state.editing.selectionActive;
    if (forward) {
        if (std::size_t(active) < codes.size()) active = std::int64_t(picture::spanHolding(codes, std::size_t(active)).end);
    } else if (active > 0) {
        if (std::size_t(active - 1) < codes.size())
            active = std::int64_t(picture::spanHolding(codes, std::size_t(active - 1)).start);
    }
    if (active == state.editing.selectionActive) {
        beepNoChange();
        return;
    }
    state.editing.selectionActive = active;
    picture::moveTo(std::min(state.editing.selectionAnchor, state.editing.selectionActive));
    refreshAfterChange();
}

// Puts `codes` on both clipboards: the editor's and the desktop's.
void toClipboard(const Codes& codes) {
    state.editing.clipboard = codes;
    state.editing.clipboardText = picture::codesText(codes);
    if (platform::Backend* b = platform::backend()) b->setClipboardText(state.editing.clipboardText);
}

void tellUser(const std::string& line) {
    screen::hideCursor();
    reportBox({line});
    updateScreen();
    screen::showCursor();
}

}  // namespace

bool replaceActions(std::int64_t position, std::size_t removedCount, const std::vector<std::uint8_t>& inserted,
                    std::int64_t cursorAfter) {
    if (!picture::replace(position, removedCount, inserted.data(), inserted.size(), cursorAfter)) {
        tellUser("Not enough memory for the change.");
        return false;
    }
    refreshAfterChange();
    return true;
}

std::pair<std::int64_t, std::int64_t> selectionRange() {
    if (state.editing.selectionAnchor < 0 || state.editing.selectionActive < 0) return {0, 0};
    const std::int64_t len = picture::state.bufLen;
    const std::int64_t a = std::min(state.editing.selectionAnchor, len), b = std::min(state.editing.selectionActive, len);
    return {std::min(a, b), std::max(a, b)};
}

void clearSelection() { state.editing.selectionAnchor = state.editing.selectionActive = -1; }

void editModeToggle() {
    state.editing.editMode = !state.editing.editMode;
    state.editing.editNote.clear();
    // The action in progress ends: a click now takes hold of a handle.
    state.marks.firstClick = true;
    state.marks.numClicks = state.marks.stepClicks = 0;
    screen::hideCursor();
    drawStatusLine(state.marks.tool, state.marks.vColour, state.marks.pColour, state.view.mouseX, state.view.mouseY);
    updateScreen();
    screen::showCursor();
}

void selectLeft() { moveSelectionEnd(false); }
void selectRight() { moveSelectionEnd(true); }

void copySelection() {
    const Codes& codes = picture::flatCodes();
    const auto [first, end] = wholeSelection(codes);
    if (first == end) {
        beepNoChange();
        return;
    }
    // Plots carry the pattern they were drawn with.
    toClipboard(picture::withBrushContext({}, 0, bytesOf(codes, first, end), picture::patternInForce(codes, first)));
}

void cutSelection() {
    copySelection();
    deleteSelection();
}

void deleteSelection() {
    const auto [first, end] = wholeSelection(picture::flatCodes());
    if (first == end) return;
    clearSelection();
    replaceActions(std::int64_t(first), end - first, {}, std::int64_t(first));
}

void pasteClipboard() {
    Codes paste = state.editing.clipboard;
    // Text on the desktop's clipboard that this editor did not put there
    // (from another editor, a forum post, typed) is what is pasted, when it
    // holds picture codes; otherwise it is refused.
    std::string why;
    if (platform::Backend* b = platform::backend()) {
        const std::string text = b->clipboardText();
        if (!text.empty() && text != state.editing.clipboardText) {
            const auto fromText = picture::codesFromText(text, &why);
            if (!fromText) {
                tellUser("The clipboard holds no picture codes: " + why + ".");
                return;
            }
            paste = *fromText;
        }
    }
    if (paste.empty()) {
        beepNoChange();
        return;
    }
    const Codes& codes = picture::flatCodes();
    // On an action boundary: never inside an action.
    const std::size_t at = picture::actionBoundary(codes, std::size_t(std::max<std::int64_t>(picture::state.bufPos, 0)));
    const Codes inserted = picture::withBrushContext(codes, at, paste, 0);
    // The pasted actions stay selected, ready to be moved.
    state.editing.selectionAnchor = std::int64_t(at);
    state.editing.selectionActive = std::int64_t(at + inserted.size());
    if (!replaceActions(std::int64_t(at), 0, inserted, std::int64_t(at))) clearSelection();
}

void nudgeSelection(int dx, int dy) {
    const Codes& codes = picture::flatCodes();
    const auto [first, end] = shiftRange(codes);
    if (first == end) {
        beepNoChange();
        return;
    }
    const Codes moved = shifted(codes, first, end, dx, dy);
    if (dx == 0 && dy == 0) {
        beepNoChange();
        return;
    }
    const auto anchor = state.editing.selectionAnchor, active = state.editing.selectionActive;
    replaceActions(std::int64_t(first), end - first, moved, picture::state.bufPos);
    state.editing.selectionAnchor = anchor;
    state.editing.selectionActive = active;
    screen::hideCursor();
    updateScreen();
    screen::showCursor();
}

void editPress(int x, int y) {
    const Codes codes = picture::codes();
    const std::size_t cursor = std::size_t(std::max<std::int64_t>(picture::state.bufPos, 0));
    const auto [selFirst, selEnd] = wholeSelection(codes);
    state.editing.editNote.clear();

    // A handle of the action at the cursor, the nearest one under the pointer.
    std::optional<std::size_t> grabbed;
    Codes action;
    std::uint8_t pattern = 0;
    std::size_t actionFirst = 0, actionLast = 0;
    if (const auto s = actionStartingAt(codes, std::int64_t(cursor))) {
        actionFirst = s->start;
        actionLast = s->end;
        action = bytesOf(codes, actionFirst, actionLast);
        pattern = picture::patternInForce(codes, actionFirst);
        const auto pts = picture::actionPoints(action, pattern);
        int bestDistance = 1 << 30;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const int ddx = x - 2 * pts[i].x, ddy = y - (pts[i].y + areaTop);
            if (ddx < -2 || ddx > 3 || ddy < -2 || ddy > 2) continue;
            const int distance = ddx * ddx + ddy * ddy;
            if (distance < bestDistance) {
                bestDistance = distance;
                grabbed = i;
            }
        }
    }

    // Otherwise the selection (or the action at the cursor) inside its box.
    std::size_t shiftFirst = 0, shiftEnd = 0;
    if (!grabbed) {
        std::tie(shiftFirst, shiftEnd) = selFirst < selEnd ? std::pair{selFirst, selEnd} : std::pair{actionFirst, actionLast};
        const picture::Box b = picture::boundingBox(pointsIn(codes, shiftFirst, shiftEnd));
        const int px = pictureX(x), py = pictureY(y);
        if (b.empty() || px < b.left - 2 || px > b.right + 2 || py < b.top - 4 || py > b.bottom + 4) return;
    }

    // The drag: the picture follows the pointer until the button is let go.
    Codes candidate = codes, replacement;
    bool kindChanged = false, moved = false;
    int buttons = 1, nx = x, ny = y, lastX = x, lastY = y, dx = 0, dy = 0;
    for (;;) {
        screen::getPosition(&buttons, &nx, &ny);
        if (nx != lastX || ny != lastY || !moved) {
            candidate = codes;
            std::size_t first = actionFirst, last = actionLast;
            if (grabbed) {
                const auto r = picture::movePoint(action, pattern, *grabbed, {pictureX(nx), pictureY(ny)});
                replacement = r.codes;
                kindChanged = r.kindChanged;
            } else {
                first = shiftFirst;
                last = shiftEnd;
                dx = pictureX(nx) - pictureX(x);
                dy = pictureY(ny) - pictureY(y);
                replacement = shifted(codes, first, last, dx, dy);
            }
            candidate.erase(candidate.begin() + std::ptrdiff_t(first), candidate.begin() + std::ptrdiff_t(last));
            candidate.insert(candidate.begin() + std::ptrdiff_t(first), replacement.begin(), replacement.end());
            const std::ptrdiff_t grow = std::ptrdiff_t(replacement.size()) - std::ptrdiff_t(last - first);
            screen::hideCursor();
            const int shownX = std::clamp(nx, 0, 319), shownY = std::clamp(ny, areaTop, areaBottom);
            drawStatusLine(state.marks.tool, state.marks.vColour, state.marks.pColour, shownX, shownY);
            drawView({candidate, cursor, selFirst, std::size_t(std::ptrdiff_t(selEnd) + (selEnd > first ? grow : 0)),
                      grabbed});
            screen::showCursor();
            lastX = nx;
            lastY = ny;
            moved = true;
        } else if (buttons != 0) {
            platform::idle();  // held still: the handle is drawn as it is held
        }
        if (buttons == 0) break;
    }
    if (candidate == codes) {
        screen::hideCursor();
        updateScreen();
        screen::showCursor();
        return;
    }
    const std::size_t first = grabbed ? actionFirst : shiftFirst, last = grabbed ? actionLast : shiftEnd;
    const auto anchor = state.editing.selectionAnchor, active = state.editing.selectionActive;
    const std::int64_t grow = std::int64_t(replacement.size()) - std::int64_t(last - first);
    if (!replaceActions(std::int64_t(first), last - first, replacement, std::int64_t(cursor))) return;
    if (anchor >= 0) {
        state.editing.selectionAnchor = anchor + (anchor > std::int64_t(first) ? grow : 0);
        state.editing.selectionActive = active + (active > std::int64_t(first) ? grow : 0);
    }
    if (kindChanged) state.editing.editNote = "A step too long: rewritten as lines";
    screen::hideCursor();
    updateScreen();
    screen::showCursor();
}

const picture::Canvas& editView(screen::Overlays& overlays) {
    const Codes& codes = picture::flatCodes();
    const auto [first, end] = wholeSelection(codes);
    return composeView({codes, std::size_t(std::max<std::int64_t>(picture::state.bufPos, 0)), first, end, std::nullopt},
                       overlays);
}

}  // namespace editor

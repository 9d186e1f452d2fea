// Changing what is already drawn, on plain code streams: the actions of a
// stream and where each one starts, the points of an action, an action
// rewritten with moved points, whole actions shifted, and picture codes as
// hexadecimal text for the desktop's clipboard. No function here touches the
// editor's code list; the editor hands in the codes and stores the answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace picture {

using Codes = std::vector<std::uint8_t>;

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// One action of a stream: the bytes from `start` up to, not including,
// `end`. Bytes below 0xF0 in front of the first action code (only damaged
// files hold them) make an action of their own.
struct Span {
    std::size_t start = 0, end = 0;
};

std::vector<Span> actionSpans(const Codes& codes);
// The index of the span that holds byte `index` (spans.size() past the end).
std::size_t spanAt(const std::vector<Span>& spans, std::size_t index);

// The span that holds byte `index`, as spans[spanAt(spans, index)] gives it,
// found from the bytes around the index alone (the action codes in front of
// it and behind it); {size, size} when the index is past the end.
Span spanHolding(std::span<const std::uint8_t> codes, std::size_t index);

// The first action boundary at or after `index`, at most the end: `index`
// itself when an action starts there, else the end of the action that
// holds it. Codes put in there never land inside an action.
std::size_t actionBoundary(std::span<const std::uint8_t> codes, std::size_t index);

// The last place in front of `limit` that holds `code`, if any: looked for
// backwards from the limit (memrchr).
std::optional<std::size_t> lastOf(const Codes& codes, std::uint8_t code, std::size_t limit);

// The brush pattern code in force in front of byte `index`: that of the last
// pattern action before it, 0 (a solid circle of size 0) when there is none.
// Found by looking back from the index to the nearest pattern action.
std::uint8_t patternInForce(const Codes& codes, std::size_t index);

// The actions that lie wholly in [first, end) of `codes`, in order, each
// with the pattern in force in front of it: the work is that of the range
// and of looking back from it for the pattern.
struct ActionIn {
    Span span;
    std::uint8_t pattern = 0;
};
std::vector<ActionIn> actionsWithin(const Codes& codes, std::size_t first, std::size_t end);

// How many codes at the start of two streams agree, and how many at their
// ends (at most `most`): compared a block at a time, then code by code in
// the block that differs.
std::size_t sameFront(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
std::size_t sameBack(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::size_t most);

// The points of one action (its bytes, the action code first), in drawing
// order: the vertices of a line, the seeds of a fill, the plot points of a
// brush action (`pattern` tells whether each plot carries a texture byte).
// Colours, enables and patterns have none; so has an action too short to
// draw anything.
std::vector<Point> actionPoints(const Codes& action, std::uint8_t pattern);

// The largest and smallest coordinates of the points.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool empty() const { return right < left; }
};
Box boundingBox(const std::vector<Point>& points);

// A point kept inside the picture: x 0..159, y 0..167.
Point clampToPicture(Point p);

// What a rewrite gives: the new bytes (one or more actions that take the
// place of the old one) and whether the action had to change its kind.
struct Rewrite {
    Codes codes;
    bool kindChanged = false;
};

// The action with point `index` moved to `to` (kept inside the picture).
// Absolute lines, fills and plots take the new coordinates; a corner line
// stays a corner line, the neighbouring vertices following along their
// segments' axes; a relative line keeps its other points, and when a
// displacement no longer fits, the action becomes the shortest sequence of
// relative and absolute lines that draws the same pixels. Texture bytes,
// and bytes past the last whole point, are kept. An action without that
// point comes back unchanged.
Rewrite movePoint(const Codes& action, std::uint8_t pattern, std::size_t index, Point to);

// The action with every point moved by (dx, dy). The caller keeps the
// points inside the picture (shiftLimits).
Rewrite shiftAction(const Codes& action, std::uint8_t pattern, int dx, int dy);

// Limits a shift so that every point of `box` stays inside the picture.
void shiftLimits(const Box& box, int& dx, int& dy);

// A relative line through `points`, or shorter runs of relative and
// absolute lines, drawing the same pixels in the fewest bytes.
Rewrite linesThrough(const std::vector<Point>& points);

// The codes as text: the hexadecimal bytes of each action on a line of its
// own ("F6 0A 14 1E 28").
std::string codesText(const Codes& codes);
// Codes from such text: hexadecimal bytes separated by blanks, commas or
// line breaks, each maybe written 0x12; a run of digits is read two at a
// time. A closing FF (a picture file's end) is dropped. The text must hold
// whole actions that a rendering knows; otherwise nothing, and *error says
// why.
std::optional<Codes> codesFromText(const std::string& text, std::string* error = nullptr);

// Codes to insert at byte `at` of `codes` so that `inserted` draws there as
// it drew where it came from (`pattern`: the pattern in force in front of
// it there): a pattern action in front of a first brush action that has
// none, and after the inserted codes the pattern in force at `at` again when
// they leave another in force and a brush action follows that relies on it.
Codes withBrushContext(const Codes& codes, std::size_t at, const Codes& inserted, std::uint8_t pattern);

}  // namespace picture

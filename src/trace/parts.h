// The tracer's parts working together: the stream of actions they write;
// the trace of both screens and the last pass that plots what differs
// (trace.cpp); chains of vertices written as line actions (chain.cpp); the
// renderer's brush shapes (shapes.cpp); the areas of a target (areas.cpp);
// and the top layer of brush plots peeled off the target (peel.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "picture/agicode.h"
#include "trace/trace.h"

namespace trace {

using Stream = std::vector<Codes>;  // one action each, its code first

struct Pt {
    int x, y;
};

inline int at(int x, int y) { return x + width * y; }
inline bool inside(int x, int y) { return x >= 0 && x < width && y >= 0 && y < height; }

// Calls f with each of pixel i's four neighbours on the screen: right, left,
// below, above.
template <typename F>
inline void forNeighbours(int i, F f) {
    const int x = i % width, y = i / width;
    if (x + 1 < width) f(i + 1);
    if (x > 0) f(i - 1);
    if (y + 1 < height) f(i + width);
    if (y > 0) f(i - width);
}
// Whether pred holds for any of pixel i's four neighbours on the screen,
// asked in the same order and no further than the first that it holds for.
template <typename P>
inline bool anyNeighbour(int i, P pred) {
    const int x = i % width, y = i / width;
    return (x + 1 < width && pred(i + 1)) || (x > 0 && pred(i - 1)) || (y + 1 < height && pred(i + width)) ||
           (y > 0 && pred(i - width));
}

// A class of pixels: the pair of a visual colour and a priority value,
// v + 16 p. Each class is drawn in one go with the screens it paints
// switched on: both screens, the visual one alone (priority 4) or the
// priority one alone (visual 15).
inline int visualOf(int k) { return k & 15; }
inline int priorityOf(int k) { return k >> 4; }
constexpr int unpaintedClass = picture::unpaintedPicture | picture::unpaintedPriority << 4;

// trace.cpp: the classes of a target, the visual colour and, when given, the
// priority value (the unpainted value of a screen not given).
Screen classesOf(const Screen* visual, const Screen* priority);

// A relative line's displacement byte holds -6..7 across and -7..7 down (a
// byte of 0xF0 or more would be an action code).
inline bool smallStep(int dx, int dy) { return dx >= -6 && dx <= 7 && dy >= -7 && dy <= 7; }

// chain.cpp: the actions that draw a chain of vertices, each segment as
// drawline draws it: runs of steps written as absolute, relative or corner
// lines, the fewest bytes in all (consecutive actions share their meeting
// vertex).
void encodeChain(const std::vector<Pt>& v, Stream& out);

// The pixels that one brush plot paints, as offsets from its first pixel
// (the top row's leftmost), with where its centre lies from there; each
// solid shape, and each sprayed shape with each of its textures. Taken from
// the renderer itself, plotted far from the edges.
struct Pattern {
    std::uint8_t style, texture;
    int size;
    Pt centre;
    std::vector<Pt> pixels;
};

struct Patterns {
    std::vector<Pattern> solid;
    std::vector<std::pair<Pt, std::vector<Pattern>>> sprays;  // by their second pixel
};

// shapes.cpp: every pattern, read from the renderer once.
const Patterns& brushPatterns();

// The areas of a target: four-connected pixels of one class, numbered.
struct Areas {
    std::vector<int> of;                   // the area of each pixel
    std::vector<std::vector<int>> pixels;  // the pixels of each area
    std::array<std::vector<int>, 256> ofClass;  // the pixels of each class, in order
};

// areas.cpp: the areas of the target.
Areas areasOf(const Screen& target);

// trace.cpp: the bytes of a stream.
std::size_t streamBytes(const Stream& stream);
// shapes.cpp: the pixels that one brush plot of `style` (and, sprayed,
// texture number `texture`) paints when the renderer plots it at (80, 84),
// far from the edges, as screen indices in raster order. The tracer's brush
// plots and the top layer's shapes are both read from it.
std::vector<int> plottedPixels(int style, int texture);

// trace.cpp: the target's codes traced both with the screens apart and, with
// a priority target, together; the shorter stream, made exact by plots.
// Nothing when the progress callback asks to stop.
std::optional<Stream> traceBoth(const Screen& visual, const Screen* priority, const Options& options);
// Any pixel that the stream's render leaves different from the target
// plotted, at the stream's end.
void plotWhatDiffers(Stream& stream, const Screen& visual, const Screen* priority, bool inserted);

// peel.cpp: brush plots peeled off the top of the target, each plot one
// whose every pixel is of its class or decided by a plot peeled before it
// (drawn after it), as long as they pay; the pixels left are traced as a
// bottom layer (the decided ones given whatever class is cheapest there) and
// the plots drawn over it. The shorter of that and `plain`, the target's own
// trace. Nothing when the progress callback asks to stop.
std::optional<Stream> withTopLayer(const Screen& visual, const Screen* priority, const Options& options, Stream plain);

}  // namespace trace

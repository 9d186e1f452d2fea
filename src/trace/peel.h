// The tracer's files working together: the stream of actions they write,
// the trace of both screens and the last pass that plots what differs
// (trace.cpp), and the top layer of brush plots peeled off the target
// (peel.cpp).
#pragma once

#include <optional>
#include <vector>

#include "trace/trace.h"

namespace trace {

using Stream = std::vector<Codes>;  // one action each, its code first

// trace.cpp: the bytes of a stream.
std::size_t streamBytes(const Stream& stream);
// trace.cpp: the pixels that one brush plot of `style` (and, sprayed,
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

// The tracer: a target picture in, picture codes out. The target is a visual
// screen of 160x168 colours 0..15 (15, white, is the unpainted background)
// and, when given, a priority screen of values 0..15 (4 is unpainted). The
// codes are ordinary picture codes that the renderer turns into exactly the
// target when the budget allows; otherwise into the closest picture (most
// pixels equal) whose codes fit the budget. No screen and no globals: every
// rendering here is on a canvas of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/image.h"

namespace trace {

constexpr int width = 160;
constexpr int height = 168;
constexpr int screenPixels = width * height;  // 26,880

using Codes = std::vector<std::uint8_t>;
// A screen to trace: screenPixels values 0..15, row by row.
using Screen = std::vector<std::uint8_t>;

// An image placed in the picture as tracing images are placed (fitted and
// centred, or stretched) and reduced to the sixteen colours: each picture
// pixel the nearest colour to the two screen pixels it covers, with
// `dither` after a 4x4 ordered dither. False with the reason when the data
// is no image, a damaged one or one too large.
bool placeImage(const std::uint8_t* data, std::size_t size, bool stretch, bool dither, Screen& out,
                std::string& error);

struct Options {
    // The most code bytes (the closing 0xFF of a file not counted); below 0
    // no limit: as few as the tracer can make at full exactness.
    long budget = -1;
    // 1 fast, 2 the default, 3 thorough: how many orders of the colours and
    // how many simplified targets are tried.
    int effort = 2;
    // Start with the priority drawing switched off, for codes inserted into
    // a picture where it may be on; a picture of its own starts with both off.
    bool inserted = false;
    // Also try brush plots peeled off the top of the target, drawn last over
    // the rest traced; the shorter codes are kept.
    bool topLayer = true;
    // Called now and then with the share done (0..1); false stops the trace.
    std::function<bool(double)> progress;
};

struct Result {
    Codes codes;             // picture codes, without a closing 0xFF
    int visualEqual = 0;     // pixels of the visual screen equal to the target
    int priorityEqual = 0;   // the same of the priority screen (all when none given)
    bool exact = false;      // every pixel of each screen equal
};

// The picture area of a tracing image, areaWidth x 168 colour numbers each
// an index into `palette`, reduced as placeImage reduces it.
Screen reduceArea(const std::uint8_t* area, const std::vector<image::Rgb>& palette, bool dither);

// The codes for the target. Nothing when stopped through `progress`, or when
// the budget is smaller than the colour codes alone (*error says so).
std::optional<Result> traceScreens(const Screen& visual, const Screen* priority, const Options& options,
                                   std::string* error = nullptr, bool* stopped = nullptr);

// Renders codes from cleared screens and counts the pixels equal to the
// targets: what the tracer claims, checked by the renderer alone.
void countEqual(const Codes& codes, const Screen& visual, const Screen* priority, int& visualEqual,
                int& priorityEqual);

}  // namespace trace

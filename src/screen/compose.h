// The picture area of the screen, composed: one of the canvas's two screens,
// the tracing image through its unpainted pixels, and the overlays over
// them in the order given. Nothing else writes the picture area of the frame
// from a canvas.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "picture/agicode.h"
#include "screen/layout.h"
#include "screen/vgapcx.h"

namespace screen {

constexpr int areaTop = screen::pictureTop;  // the screen rows of the picture area
constexpr int areaBottom = screen::pictureBottom;

enum class Shown { visual, priority };

// The rubber band of a line tool: the double-width line from (x1, y1) to
// (x2, y2), x in picture pixels and y in screen rows.
struct RubberBand {
    int x1, y1, x2, y2;
    int colour;
};

// The handle of a point (x, y) of the picture: a box six screen pixels wide
// and five rows high around it, its outline or filled; cut at the area.
struct Handle {
    int x, y;
    int colour;
    bool filled;
};

// The dotted frame around a box of the picture (its edges included), four
// screen pixels out on every side; cut at the area.
struct SelectionFrame {
    int left, top, right, bottom;
    int colour;
};

// A line of 8x8 text, opaque, its first cell at screen column x + 8 of row y.
struct Text {
    std::string text;
    int x, y;
    int fore, back;
};

// An image over the whole area, in the rasters' layout (rasterBytes): where
// a pixel equals `clear` the area keeps what lies under it.
struct Layer {
    std::vector<std::uint8_t> pixels;
    std::optional<std::uint8_t> clear;
};

using Overlay = std::variant<RubberBand, Handle, SelectionFrame, Text, Layer>;
using Overlays = std::vector<Overlay>;

// Draws the picture area: the canvas's visual or priority screen; where it is
// unpainted (15 on the visual, 4 on the priority screen), the tracing image
// when one is given; then each overlay in turn.
void showPictureArea(const picture::Canvas& canvas, Shown shown, const screen::Background* tracing,
                     const Overlays& overlays = {});

// The graphics screen on.
void graphicsScreen();

}  // namespace screen

// The editor screen's hit rectangles: the status line, the picture area and
// the buttons and fields of the control panel below it. Drawing the panel
// (screen.cpp) and the clicks on it (main_loop.cpp) both take them from here.
#pragma once

#include <cstdint>

#include "screen/layout.h"

namespace editor {

struct rect {
    std::int16_t left, top, right, bottom;  // all four edges belong to the rectangle
};

// The outline drawn around a rectangle, one pixel outside it.
constexpr rect around(rect r) {
    return {std::int16_t(r.left - 1), std::int16_t(r.top - 1), std::int16_t(r.right + 1), std::int16_t(r.bottom + 1)};
}

struct Rects {
    rect picRect, paletteRect, offButton;
    rect lineButton, penButton, stepButton, fillButton, brushButton;
    rect circleRect, squareRect, sprayRect, solidRect, upButton, downButton;
    rect homeButton, leftButton, rightButton, endButton, delRect, posRect, statusRect;
};

constexpr Rects panelRects{
    .picRect = {0, screen::pictureTop, 319, screen::pictureBottom},
    .paletteRect = {2, 190, 146, 197},  // sixteen colours, nine pixels apart
    .offButton = {148, 190, 166, 197},
    .lineButton = {2, 179, 33, 188},
    .penButton = {35, 179, 58, 188},
    .stepButton = {60, 179, 92, 188},
    .fillButton = {94, 179, 124, 188},
    .brushButton = {126, 179, 166, 188},
    .circleRect = {168, 179, 175, 187},
    .squareRect = {168, 189, 175, 197},
    .sprayRect = {177, 179, 187, 187},
    .solidRect = {177, 189, 187, 197},
    .upButton = {201, 179, 208, 187},
    .downButton = {201, 189, 208, 197},
    .homeButton = {210, 179, 219, 187},
    .leftButton = {221, 179, 228, 187},
    .rightButton = {275, 179, 282, 187},
    .endButton = {284, 179, 293, 187},
    .delRect = {295, 179, 317, 187},
    .posRect = {230, 179, 273, 187},
    .statusRect = {0, 0, 319, 7},
};

// The data box below the position field, where showPos writes the codes at
// the cursor; no click lands on it.
constexpr rect dataBox{210, 189, 317, 197};

}  // namespace editor

// Where the picture is on the editor's screen: the picture area, below the
// status line (row 0 to 7) and its separator (row 8), each picture pixel two
// screen pixels wide, down to the row above the control panel.
#pragma once

#include "picture/agicode.h"

namespace screen {

constexpr int pictureTop = 9;                                      // the screen row of picture row 0
constexpr int pictureBottom = pictureTop + picture::picHeight - 1;  // 176: the screen row of picture row 167
constexpr int pictureAreaOffset = pictureTop * 320;                 // the frame's byte of the area's first pixel

// A screen position as picture coordinates, and back.
constexpr int pictureX(int screenX) { return screenX >> 1; }
constexpr int pictureY(int screenY) { return screenY - pictureTop; }
constexpr int screenY(int pictureRow) { return pictureRow + pictureTop; }


}  // namespace screen

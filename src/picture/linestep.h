// The pixels of an AGI line, shared by the rasters' drawline and the
// screen's preview lines so that both set exactly the same pixels.
#pragma once

#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace picture {

// Rounds a running coordinate; `dirn` is the step added to it. A value within
// 0.001 of halfway goes to the lower pixel when travelling towards lower
// coordinates and to the higher one otherwise.
//
// The running values of a line stay far inside the int range, where the
// truncated value, one lower below zero, is exactly the floor, and a value
// with a fraction has the floor plus one as its ceiling: the same pixels as
// floor and ceil give, in a fraction of their time.
inline int round(float aNumber, float dirn) {
    int whole = int(aNumber);
    if (float(whole) > aNumber) --whole;
    const float f = aNumber - float(whole);  // the fraction, 0 <= f < 1
    if (dirn < 0) return f <= 0.501 ? whole : whole + 1;
    return f < 0.499 ? whole : whole + 1;
}

// Calls plot(x, y) for each pixel of the line from (x1, y1) to (x2, y2), both
// ends included: the longer axis steps by exactly 1, the other follows a
// single-precision running value; equal extents count as longer in y; the
// end point comes last. A plot that returns a bool stops the line when it
// returns false (and stepLine returns false then).
template <class Plot>
bool stepLine(int x1, int y1, int x2, int y2, Plot&& plot) {
    auto put = [&plot](int x, int y) {
        if constexpr (std::is_same_v<decltype(plot(x, y)), bool>)
            return plot(x, y);
        else
            return plot(x, y), true;
    };
    const int height = y2 - y1;
    const int width = x2 - x1;
    float addX = height == 0 ? 0.0f : float(width) / float(std::abs(height));
    float addY = width == 0 ? 0.0f : float(height) / float(std::abs(width));
    if (std::abs(width) > std::abs(height)) {
        float y = float(y1);
        addX = width > 0 ? 1.0f : -1.0f;
        for (float x = float(x1); x != float(x2); x += addX) {
            if (!put(round(x, addX), round(y, addY))) return false;
            y += addY;
        }
    } else {
        float x = float(x1);
        addY = height == 0 ? 0.0f : (height > 0 ? 1.0f : -1.0f);
        for (float y = float(y1); y != float(y2); y += addY) {
            if (!put(round(x, addX), round(y, addY))) return false;
            x += addX;
        }
    }
    return put(x2, y2);
}

}  // namespace picture

// Shared by the renderer's tests: reading the rasters back as pixel lists
// and setting up code lists.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "picture/agicode.h"
#include "picture/linklist.h"

namespace agitest {

// The canvas the renderer's tests draw into: their own, set back to a fresh
// canvas by testutil::resetAll.
inline picture::Canvas& canvas() {
    static const std::unique_ptr<picture::Canvas> own = std::make_unique<picture::Canvas>();
    return *own;
}

// Runs an action that reads its codes from the node `*temp` to the end of the
// list on the tests' canvas; `*temp` is left where the action stopped reading.
inline void readFrom(picCodeNode** temp, void (*action)(picture::Canvas&, picture::CodeReader&)) {
    picture::CodeReader codes{*temp};
    action(canvas(), codes);
    *temp = codes.at;
}

using Pixel = std::pair<int, int>;  // x, y
using Pixels = std::vector<Pixel>;

// The AGI pixels of a raster that differ from `clear`, row by row, left to
// right. Both bytes of every pixel must hold the same value.
inline Pixels changed(const std::array<std::uint8_t, picture::rasterSize>& raster, std::uint8_t clear) {
    Pixels out;
    for (int y = 0; y < picture::picHeight; ++y) {
        for (int x = 0; x < picture::picWidth; ++x) {
            const int at = 2 * x + 320 * y;
            EXPECT_EQ(raster[at], raster[at + 1]) << "pixel " << x << "," << y;
            if (raster[at] != clear) out.emplace_back(x, y);
        }
    }
    return out;
}

inline Pixels paintedPicture() { return changed(canvas().picture, picture::unpaintedPicture); }
inline Pixels paintedPriority() { return changed(canvas().priority, picture::unpaintedPriority); }

inline Pixels sorted(Pixels p) {
    std::sort(p.begin(), p.end(), [](const Pixel& a, const Pixel& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    p.erase(std::unique(p.begin(), p.end()), p.end());
    return p;
}

// Cleared rasters, visual drawing on in `colour`, priority off.
inline void drawIn(std::uint8_t colour) {
    picture::clearRasters(canvas());
    canvas().picColour = colour;
    canvas().picDrawEnabled = true;
    canvas().priDrawEnabled = false;
}

// The code list holds `codes`, the cursor at the end.
inline void setCodes(const std::vector<int>& codes) {
    std::vector<std::uint8_t> bytes(codes.begin(), codes.end());
    ASSERT_TRUE(picture::storePicture(bytes));
}

inline picCodeNode* nodeAt(int index) {
    picCodeNode* n = picture::state.picStart;
    for (int i = 0; i < index && n; ++i) n = n->next;
    return n;
}

inline void cursorAt(int index) {
    picture::state.picPos = nodeAt(index);
    picture::state.bufPos = index;
}

}  // namespace agitest

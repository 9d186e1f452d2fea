// The areas of a target: four-connected pixels of one class.
#include "trace/parts.h"

namespace trace {

// Flood fill, with areas numbered in raster order of their first pixel: each pixel still at -1
// starts a new area, whose own pixel list serves as the queue.
Areas areasOf(const Screen& target) {
    Areas areas;
    areas.of.assign(screenPixels, -1);
    for (int i = 0; i < screenPixels; ++i) areas.ofClass[target[std::size_t(i)]].push_back(i);
    for (int i = 0; i < screenPixels; ++i) {
        if (areas.of[std::size_t(i)] >= 0) continue;
        const int n = int(areas.pixels.size()), c = target[std::size_t(i)];
        areas.pixels.emplace_back(1, i);
        areas.of[std::size_t(i)] = n;
        auto& members = areas.pixels.back();
        // The list grows during the walk, so it is indexed and its size read afresh each time.
        for (std::size_t m = 0; m < members.size(); ++m)
            forNeighbours(members[m], [&](int q) {
                if (target[std::size_t(q)] != c || areas.of[std::size_t(q)] >= 0) return;
                // Numbered as it is queued, so no pixel is listed twice.
                areas.of[std::size_t(q)] = n;
                members.push_back(q);
            });
    }
    return areas;
}

}  // namespace trace

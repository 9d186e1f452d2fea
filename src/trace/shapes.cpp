// The renderer's brush shapes as the tracer and the top layer use them: each
// plot's pixels read off a canvas where the renderer itself plotted it.
#include "trace/parts.h"

#include <algorithm>
#include <memory>

#include "picture/agicode.h"

namespace trace {

std::vector<int> plottedPixels(int style, int texture) {
    // One canvas for every plot, each plot's pixels cleared again once read.
    static const std::unique_ptr<picture::Canvas> canvas = [] {
        auto c = std::make_unique<picture::Canvas>();
        picture::clearRasters(*c);
        c->picDrawEnabled = true;
        c->picColour = 0;
        return c;
    }();
    canvas->patCode = std::uint8_t(style);
    canvas->patNum = std::uint8_t(texture);
    picture::plotPattern(*canvas, 80, 84);
    std::vector<int> pixels;
    for (int y = 60; y < 110; ++y)
        for (int x = 60; x < 100; ++x) {
            auto& pixel = canvas->picture[std::size_t(2 * x + 320 * y)];
            if (pixel == picture::unpaintedPicture) continue;
            pixel = canvas->picture[std::size_t(2 * x + 1 + 320 * y)] = picture::unpaintedPicture;
            pixels.push_back(at(x, y));
        }
    return pixels;
}

const Patterns& brushPatterns() {
    static const Patterns patterns = [] {
        Patterns all;
        for (int style = 0; style < 0x40; ++style) {
            if (style & 0x08) continue;
            for (int texture = 0; texture < ((style & 0x20) ? 120 : 1); ++texture) {
                Pattern pattern{std::uint8_t(style), std::uint8_t(texture << 1), style & 7, {}, {}};
                for (int i : plottedPixels(style, texture)) {
                    const int x = i % width, y = i / width;
                    if (pattern.pixels.empty()) pattern.centre = {80 - x, 84 - y};
                    pattern.pixels.push_back({x + pattern.centre.x - 80, y + pattern.centre.y - 84});
                }
                // A single pixel is a plot of its own; a spray of one or two
                // pixels saves nothing.
                if (pattern.pixels.size() <= 2) continue;
                if (!(style & 0x20)) {
                    all.solid.push_back(std::move(pattern));
                    continue;
                }
                const Pt second = pattern.pixels[1];
                auto group = std::find_if(all.sprays.begin(), all.sprays.end(),
                                          [&](const auto& g) { return g.first.x == second.x && g.first.y == second.y; });
                if (group == all.sprays.end()) group = all.sprays.insert(all.sprays.end(), {second, {}});
                group->second.push_back(std::move(pattern));
            }
        }
        return all;
    }();
    return patterns;
}

}  // namespace trace

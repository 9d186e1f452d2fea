/*
 * Rebuilds the picture area in the frame buffer from the bottom up: first the chosen raster, with
 * or without the tracing image, then the overlays, each sent by std::visit to the matching
 * overload of Draw. A call rewrites the whole area, so marks that earlier overlays left there
 * vanish without being erased.
 */
#include "screen/compose.h"

#include <algorithm>

#include "platform/platform.h"
#include "screen/graphics.h"

namespace screen {

namespace {

std::uint8_t* pictureArea() { return platform::frameBuffer() + screen::pictureAreaOffset; }

// putpix cuts only at the edge of the screen; this test keeps handles and frames off the rows
// above and below the area.
void areaPixel(int x, int y, int colour) {
    if (x >= 0 && x < 320 && y >= areaTop && y <= areaBottom) screen::putpix(x, y, colour);
}

struct Draw {
    void operator()(const RubberBand& b) const { screen::normline2(b.x1, b.y1, b.x2, b.y2, b.colour); }
    void operator()(const Handle& h) const {
        // Point x 10 covers screen columns 20 and 21, so the box spans 18 to 23, two columns
        // beyond each side.
        const int cx = 2 * h.x, cy = h.y + areaTop;
        for (int y = cy - 2; y <= cy + 2; ++y)
            for (int x = cx - 2; x <= cx + 3; ++x) {
                const bool edge = y == cy - 2 || y == cy + 2 || x == cx - 2 || x == cx + 3;
                if (edge || h.filled) areaPixel(x, y, h.colour);
            }
    }
    void operator()(const SelectionFrame& f) const {
        // A right edge of 20 covers columns 40 and 41, and four further out is 45, hence the 5.
        const int left = 2 * f.left - 4, right = 2 * f.right + 5, top = f.top + areaTop - 4,
                  bottom = f.bottom + areaTop + 4;
        for (int x = left; x <= right; x += 2) {
            areaPixel(x, top, f.colour);
            areaPixel(x, bottom, f.colour);
        }
        for (int y = top; y <= bottom; y += 2) {
            areaPixel(left, y, f.colour);
            areaPixel(right, y, f.colour);
        }
    }
    void operator()(const Text& t) const { screen::drawString(t.text, t.x, t.y, t.fore, t.back); }
    void operator()(const Layer& l) const {
        std::uint8_t* area = pictureArea();
        // The smaller size keeps the loop inside both the layer and the area when a layer is short
        // or too long.
        const std::size_t n = std::min<std::size_t>(l.pixels.size(), picture::rasterBytes);
        for (std::size_t i = 0; i < n; ++i)
            if (!l.clear || l.pixels[i] != *l.clear) area[i] = l.pixels[i];
    }
};

}  // namespace

void showPictureArea(const picture::Canvas& canvas, Shown shown, const screen::Background* tracing,
                     const Overlays& overlays) {
    const bool priority = shown == Shown::priority;
    const auto& raster = priority ? canvas.priority : canvas.picture;
    const std::uint8_t unpainted = priority ? picture::unpaintedPriority : picture::unpaintedPicture;
    std::uint8_t* area = pictureArea();
    if (!tracing) {
        std::copy_n(raster.begin(), picture::rasterBytes, area);
    } else {
        const std::uint8_t* back = tracing->pixels.data();
        for (int i = 0; i < picture::rasterBytes; ++i) area[i] = raster[i] == unpainted ? back[i] : raster[i];
    }
    for (const Overlay& overlay : overlays) std::visit(Draw{}, overlay);
}

void graphicsScreen() { platform::graphicsMode(); }

}  // namespace screen

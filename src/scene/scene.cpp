/*
 * Decides which pixels of an object show in a room and where a step may take it. For drawing,
 * visualImage gives a starting image and drawObject weighs one priority for the whole cel against
 * priorityAt under each pixel. For walking, step tests the bottom row at the target through
 * footing, then reads footing again where the object ends up.
 */
#include "scene/scene.h"

#include <algorithm>

#include "picture/bands.h"

namespace scene {

namespace {

bool inPicture(int x, int y) { return x >= 0 && x < picture::picWidth && y >= 0 && y < picture::picHeight; }

// There is no bounds check here, so x and y must already lie in the picture: (159, 167) fills
// bytes 53758 and 53759, the last two.
void put(Image& image, int x, int y, std::uint8_t value) {
    const std::size_t at = std::size_t(2 * x + 320 * y);
    image[at] = image[at + 1] = value;
}

}  // namespace

// A column that reads 1, 2, 6 downwards gives 6 at all three pixels.
int priorityAt(const picture::Canvas& canvas, int x, int y) {
    for (; y < picture::picHeight; ++y) {
        const int value = picture::priGetPixel(canvas, x, y);
        if (!isControlColour(value)) return value;
    }
    return priorityWithNoBandBelow;
}

int objectPriority(const Placement& at) { return at.priority ? *at.priority : picture::priorityBand(at.y); }

Image visualImage(const picture::Canvas& canvas) {
    return Image(canvas.picture.begin(), canvas.picture.begin() + picture::rasterBytes);
}

void drawObject(Image& image, const picture::Canvas& canvas, const game::Cel& cel, const Placement& at) {
    const int priority = objectPriority(at);
    // The cel rises from its bottom row: y 100 and height 30 give rows 71 to 100.
    const int top = at.y - cel.height + 1;
    for (int row = 0; row < cel.height; ++row) {
        for (int column = 0; column < cel.width; ++column) {
            const int x = at.x + column, y = top + row;
            const std::uint8_t colour = cel.at(column, row);
            if (colour == cel.transparent || !inPicture(x, y)) continue;
            // A tie goes to the object, so it is drawn over a band of its own priority.
            if (priority >= priorityAt(canvas, x, y)) put(image, x, y, colour);
        }
    }
}

Footing footing(const picture::Canvas& canvas, int x, int y, int width) {
    Footing f;
    bool allWater = true, any = false;
    for (int i = 0; i < width; ++i) {
        if (!inPicture(x + i, y)) continue;
        any = true;
        const int value = picture::priGetPixel(canvas, x + i, y);
        f.barrier |= value == 0;
        f.conditional |= value == 1;
        f.alarm |= value == 2;
        allWater &= value == 3;
    }
    // Without `any`, a row wholly outside the picture would count as water.
    f.onWater = any && allWater;
    return f;
}

Step step(const picture::Canvas& canvas, const game::Cel& cel, int x, int y, Direction direction,
          bool ignoreBarriers, int size) {
    int tx = x, ty = y;
    switch (direction) {
    case Direction::Up: ty -= size; break;
    case Direction::Down: ty += size; break;
    case Direction::Left: tx -= size; break;
    case Direction::Right: tx += size; break;
    }
    // The whole cel stays in the picture: at an edge, as far as the edge.
    const int nx = std::clamp(tx, 0, std::max(0, picture::picWidth - cel.width));
    const int ny = std::clamp(ty, std::max(0, cel.height - 1), picture::picHeight - 1);
    Step s{x, y, Stop::None, false, false};
    if (nx == x && ny == y) {
        s.stop = Stop::Edge;
    } else if (const Footing f = footing(canvas, nx, ny, cel.width); f.barrier) {
        s.stop = Stop::Barrier;
    } else if (f.conditional && !ignoreBarriers) {
        s.stop = Stop::ConditionalBarrier;
    } else {
        s.x = nx;
        s.y = ny;
        // A shortened step still moves: a cel 10 wide at x 148 going right by 4 aims at 152, lands
        // on 150 and reports Edge.
        if (nx != tx || ny != ty) s.stop = Stop::Edge;
    }
    // Read at the final place, so a refused step reports the water and alarm under the object, not
    // those ahead.
    const Footing here = footing(canvas, s.x, s.y, cel.width);
    s.onWater = here.onWater;
    s.alarm = here.alarm;
    return s;
}

Image walkLens(const picture::Canvas& canvas) {
    Image image = visualImage(canvas);
    for (int y = 0; y < picture::picHeight; ++y)
        for (int x = 0; x < picture::picWidth; ++x) {
            const int value = picture::priGetPixel(canvas, x, y);
            if (value < int(lensColours.size())) put(image, x, y, lensColours[std::size_t(value)]);
        }
    return image;
}

}  // namespace scene

// An object drawn over a picture as the game draws it, checked pixel for
// pixel against a plain reference; the walk rule's stops on small priority
// screens; the walk lens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/scene.h"

namespace {

using scene::Placement;

// The game's bands written out: the first row of bands 5 to 14.
const int kBandTop[] = {48, 60, 72, 84, 96, 108, 120, 132, 144, 156};
int band(int row) {
    int b = 4;
    for (int top : kBandTop)
        if (row >= top) ++b;
    return b;
}

void setPriority(picture::Canvas& c, int x, int y, int value) {
    c.priority[std::size_t(2 * x + 320 * y)] = c.priority[std::size_t(2 * x + 320 * y + 1)] = std::uint8_t(value);
}
int visualAt(const picture::Canvas& c, int x, int y) { return c.picture[std::size_t(2 * x + 320 * y)]; }
int imageAt(const scene::Image& image, int x, int y) { return image[std::size_t(2 * x + 320 * y)]; }

// A canvas whose visual screen has a colour of its own in every column, its
// priority screen all `priority`.
picture::Canvas canvasOf(int priority) {
    picture::Canvas c;
    for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 160; ++x) {
            c.picture[std::size_t(2 * x + 320 * y)] = c.picture[std::size_t(2 * x + 320 * y + 1)] =
                std::uint8_t(x % 13);
            setPriority(c, x, y, priority);
        }
    return c;
}

// A solid cel of one colour, its transparent colour `transparent`, with a
// transparent hole at (1, 1).
game::Cel solidCel(int width, int height, std::uint8_t colour, std::uint8_t transparent = 0) {
    game::Cel cel;
    cel.width = width;
    cel.height = height;
    cel.transparent = transparent;
    cel.pixels.assign(std::size_t(width * height), colour);
    if (width > 1 && height > 1) cel.pixels[std::size_t(width + 1)] = transparent;
    return cel;
}

// The plain reference: what the game shows at picture pixel (x, y).
int reference(const picture::Canvas& c, const game::Cel& cel, const Placement& at, int x, int y) {
    const int column = x - at.x, row = y - (at.y - cel.height + 1);
    if (column < 0 || column >= cel.width || row < 0 || row >= cel.height) return visualAt(c, x, y);
    const int colour = cel.pixels[std::size_t(row * cel.width + column)];
    if (colour == cel.transparent) return visualAt(c, x, y);
    const int objectPriority = at.priority ? *at.priority : band(at.y);
    int picturePriority = 0;  // nothing but control colours below: drawn
    for (int below = y; below < 168; ++below) {
        const int p = c.priority[std::size_t(2 * x + 320 * below)];
        if (p > 2) {
            picturePriority = p;
            break;
        }
    }
    return objectPriority >= picturePriority ? colour : visualAt(c, x, y);
}

// Draws the object and checks every pixel of the picture area (both bytes
// of each) against the reference; the canvas must stay as it was.
void expectDrawnAsReference(const picture::Canvas& c, const game::Cel& cel, const Placement& at) {
    const auto before = std::make_unique<picture::Canvas>(c);
    scene::Image image = scene::visualImage(c);
    scene::drawObject(image, c, cel, at);
    ASSERT_EQ(image.size(), std::size_t(320 * 168));
    int wrong = 0;
    for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 160; ++x) {
            const int expected = reference(c, cel, at, x, y);
            if ((imageAt(image, x, y) != expected || image[std::size_t(2 * x + 1 + 320 * y)] != expected) &&
                ++wrong <= 5)
                ADD_FAILURE() << "at (" << x << ", " << y << "): " << imageAt(image, x, y) << ", expected "
                              << expected;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(before->picture == c.picture && before->priority == c.priority);
}

TEST(SceneTest, EveryBandInFrontOfItsOwnPriorityAndBehindTheNext) {
    const game::Cel cel = solidCel(4, 3, 9);
    for (int y = 2; y < 168; ++y) {
        SCOPED_TRACE(y);
        // Left half one priority above the object's band, right half its band.
        auto c = std::make_unique<picture::Canvas>(canvasOf(4));
        for (int row = 0; row < 168; ++row)
            for (int x = 0; x < 160; ++x) setPriority(*c, x, row, x < 80 ? band(y) + 1 : band(y));
        for (const int x : {77, 100}) {
            const Placement at{x, y, {}};
            expectDrawnAsReference(*c, cel, at);
            scene::Image image = scene::visualImage(*c);
            scene::drawObject(image, *c, cel, at);
            EXPECT_EQ(imageAt(image, x, y), x < 80 ? visualAt(*c, x, y) : 9);  // bottom-left pixel
            EXPECT_EQ(imageAt(image, x + 3, y), 9);                             // right of the halves' line
            EXPECT_EQ(imageAt(image, x + 1, y - 1), visualAt(*c, x + 1, y - 1));  // the transparent hole
        }
    }
}

TEST(SceneTest, FixedPriorities) {
    const game::Cel cel = solidCel(3, 3, 0, 7);  // colour 0 drawn, 7 transparent
    for (int screen = 4; screen <= 15; ++screen) {
        auto c = std::make_unique<picture::Canvas>(canvasOf(screen));
        for (int fixed = 4; fixed <= 15; ++fixed) {
            SCOPED_TRACE(std::to_string(screen) + " " + std::to_string(fixed));
            const Placement at{20, 10, fixed};  // row 10: band 4, whatever is fixed
            expectDrawnAsReference(*c, cel, at);
            scene::Image image = scene::visualImage(*c);
            scene::drawObject(image, *c, cel, at);
            EXPECT_EQ(imageAt(image, 20, 10), fixed >= screen ? 0 : visualAt(*c, 20, 10));
        }
    }
}

TEST(SceneTest, ControlColoursTakeThePriorityOfTheBandBelow) {
    // Column 30: control colours 0, 1, 2 at rows 97-99 over band 9 from row
    // 100; column 31: water (3) at rows 97-99 over band 9; column 32: only
    // control colours from row 160 to the bottom.
    auto c = std::make_unique<picture::Canvas>(canvasOf(5));
    for (int y = 100; y < 168; ++y) setPriority(*c, 30, y, 9), setPriority(*c, 31, y, 9);
    setPriority(*c, 30, 97, 0), setPriority(*c, 30, 98, 1), setPriority(*c, 30, 99, 2);
    for (int y = 97; y < 100; ++y) setPriority(*c, 31, y, 3);
    for (int y = 160; y < 168; ++y) setPriority(*c, 32, y, y % 3);
    const game::Cel cel = solidCel(1, 3, 14);
    struct Case {
        int x, y, priority;
        std::vector<bool> drawn;  // rows y-2 .. y
    };
    const Case cases[] = {
        {30, 99, 8, {false, false, false}},  // behind the band 9 below the lines
        {30, 99, 9, {true, true, true}},
        {31, 99, 4, {true, true, true}},     // water counts as 3 itself
        {32, 167, 4, {true, true, true}},    // no band below: drawn
        {32, 161, 4, {false, true, true}},   // row 159 is band 5
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y) + " priority " + std::to_string(k.priority));
        const Placement at{k.x, k.y, k.priority};
        expectDrawnAsReference(*c, cel, at);
        scene::Image image = scene::visualImage(*c);
        scene::drawObject(image, *c, cel, at);
        for (int r = 0; r < 3; ++r) {
            const int y = k.y - 2 + r;
            EXPECT_EQ(imageAt(image, k.x, y), k.drawn[std::size_t(r)] ? 14 : visualAt(*c, k.x, y)) << "row " << y;
        }
    }
    EXPECT_EQ(scene::priorityAt(*c, 30, 97), 9);
    EXPECT_EQ(scene::priorityAt(*c, 31, 97), 3);
    EXPECT_EQ(scene::priorityAt(*c, 32, 160), scene::priorityWithNoBandBelow);
}

TEST(SceneTest, CelsAtAndPastThePicturesEdgesAreClipped) {
    auto c = std::make_unique<picture::Canvas>(canvasOf(4));
    for (int y = 0; y < 168; ++y) setPriority(*c, 80, y, 15);  // a post no band passes
    const game::Cel cel = solidCel(10, 8, 12, 3);
    const Placement places[] = {{0, 7, {}},    {150, 167, {}}, {-4, 100, {}}, {155, 60, {}}, {40, 3, {}},
                                {40, 171, {}}, {-10, 50, {}},  {160, 50, {}}, {75, 90, {}},  {-50, -50, {}}};
    for (const Placement& at : places) {
        SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
        expectDrawnAsReference(*c, cel, at);
    }
    // Partly outside on the left: its columns 4 to 9 are drawn at 0 to 5.
    scene::Image image = scene::visualImage(*c);
    scene::drawObject(image, *c, cel, {-4, 100, {}});
    EXPECT_EQ(imageAt(image, 0, 100), 12);
    EXPECT_EQ(imageAt(image, 5, 93), 12);
    EXPECT_EQ(imageAt(image, 6, 100), visualAt(*c, 6, 100));
}

// --- Walking -----------------------------------------------------------------

TEST(SceneTest, WalkStopsOnSmallPriorityScreens) {
    // A cel 3 wide and 2 tall; pixels of the priority screen given as
    // (x, y, value) on a floor of band 7; the object starts at (10, 100).
    struct Pixel {
        int x, y, value;
    };
    struct Case {
        const char* name;
        std::vector<Pixel> pixels;
        scene::Direction direction;
        bool ignore;
        int startX, startY;
        int x, y;
        scene::Stop stop;
        bool onWater, alarm;
    };
    using D = scene::Direction;
    using S = scene::Stop;
    const Case cases[] = {
        {"open floor", {}, D::Right, false, 10, 100, 11, 100, S::None, false, false},
        {"barrier ahead", {{13, 100, 0}}, D::Right, false, 10, 100, 10, 100, S::Barrier, false, false},
        {"barrier ignored is still a barrier", {{13, 100, 0}}, D::Right, true, 10, 100, 10, 100, S::Barrier, false,
         false},
        {"barrier above the bottom row", {{13, 99, 0}}, D::Right, false, 10, 100, 11, 100, S::None, false, false},
        {"conditional barrier below", {{12, 101, 1}}, D::Down, false, 10, 100, 10, 100, S::ConditionalBarrier,
         false, false},
        {"conditional barrier ignored", {{12, 101, 1}}, D::Down, true, 10, 100, 10, 101, S::None, false, false},
        {"alarm line", {{9, 100, 2}}, D::Left, false, 10, 100, 9, 100, S::None, false, true},
        {"wholly on water", {{10, 99, 3}, {11, 99, 3}, {12, 99, 3}}, D::Up, false, 10, 100, 10, 99, S::None, true,
         false},
        {"partly on water", {{10, 99, 3}, {11, 99, 3}}, D::Up, false, 10, 100, 10, 99, S::None, false, false},
        {"blocked on water and alarm", {{10, 100, 3}, {11, 100, 3}, {12, 100, 3}, {10, 101, 0}}, D::Down, false, 10,
         100, 10, 100, S::Barrier, true, false},
        {"left edge", {}, D::Left, false, 0, 100, 0, 100, S::Edge, false, false},
        {"right edge", {}, D::Right, false, 157, 100, 157, 100, S::Edge, false, false},
        {"top edge", {}, D::Up, false, 10, 1, 10, 1, S::Edge, false, false},
        {"bottom edge", {}, D::Down, false, 10, 167, 10, 167, S::Edge, false, false},
    };
    const game::Cel cel = solidCel(3, 2, 1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = std::make_unique<picture::Canvas>(canvasOf(7));
        for (const Pixel& p : k.pixels) setPriority(*c, p.x, p.y, p.value);
        const auto before = std::make_unique<picture::Canvas>(*c);
        const scene::Step s = scene::step(*c, cel, k.startX, k.startY, k.direction, k.ignore);
        EXPECT_EQ(s.x, k.x);
        EXPECT_EQ(s.y, k.y);
        EXPECT_EQ(s.stop, k.stop);
        EXPECT_EQ(s.onWater, k.onWater);
        EXPECT_EQ(s.alarm, k.alarm);
        EXPECT_TRUE(before->picture == c->picture && before->priority == c->priority);
    }
    // A longer step goes to the edge and no further; its place alone is
    // looked at.
    auto c = std::make_unique<picture::Canvas>(canvasOf(7));
    const scene::Step far = scene::step(*c, cel, 155, 100, D::Right, false, 5);
    EXPECT_EQ(far.x, 157);
    EXPECT_EQ(far.stop, S::Edge);
    setPriority(*c, 13, 100, 0);
    EXPECT_EQ(scene::step(*c, cel, 14, 100, D::Left, false, 4).x, 10);
    EXPECT_EQ(scene::step(*c, cel, 14, 100, D::Left, false, 2).stop, S::Barrier);
}

TEST(SceneTest, WalkLensShowsEachControlColourInAColourOfItsOwn) {
    auto c = std::make_unique<picture::Canvas>(canvasOf(6));
    for (int v = 0; v < 4; ++v) setPriority(*c, 10 + v, 20, v);
    const scene::Image lens = scene::walkLens(*c);
    std::vector<int> seen;
    for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 160; ++x) {
            const bool control = y == 20 && x >= 10 && x < 14;
            const int expected = control ? scene::lensColours[std::size_t(x - 10)] : visualAt(*c, x, y);
            ASSERT_EQ(imageAt(lens, x, y), expected) << x << "," << y;
            ASSERT_EQ(lens[std::size_t(2 * x + 1 + 320 * y)], expected);
        }
    for (int v = 0; v < 4; ++v) {
        EXPECT_GE(scene::lensColours[std::size_t(v)], 16);  // no picture colour
        for (int w = 0; w < v; ++w) EXPECT_NE(scene::lensColours[std::size_t(v)], scene::lensColours[std::size_t(w)]);
    }
}

}  // namespace

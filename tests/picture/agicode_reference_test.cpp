// The renderer's fast paths against the straightforward algorithms they
// replace, the line and the fill of the plain reference (tests/reference):
// - the flood fill paints a row at a time; it must leave both rasters
//   exactly as the fill that paints pixel by pixel, breadth first from the
//   seed, checking each neighbour for fillability. Both run on the same
//   rasters, random and pathological, with the visual raster alone, the
//   priority raster alone and both enabled.
// - the lines round their running values without floor and ceil, and set
//   rows and columns a run at a time; every rounding and every line must
//   come out as with floor and ceil and one pset per pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "agicode_helpers.h"
#include "picture/agicode.h"
#include "picture/linestep.h"
#include "reference/reference_renderer.h"
#include "test_util.h"

namespace {

using picture::picHeight;
using picture::picWidth;
using agitest::canvas;
using Raster = std::array<std::uint8_t, picture::rasterSize>;

// The plain reference (tests/reference) drawing on the editor's rasters with
// its pen; the bytes behind the rasters are left alone.
template <class Draw>
void onReference(Draw draw) {
    auto rasters = std::make_unique<reference::Rasters>();
    std::copy_n(canvas().picture.begin(), picture::rasterBytes, rasters->picture.begin());
    std::copy_n(canvas().priority.begin(), picture::rasterBytes, rasters->priority.begin());
    draw(*rasters, reference::Pen{canvas().picColour, canvas().priColour, canvas().picDrawEnabled, canvas().priDrawEnabled});
    std::copy(rasters->picture.begin(), rasters->picture.end(), canvas().picture.begin());
    std::copy(rasters->priority.begin(), rasters->priority.end(), canvas().priority.begin());
}

// The reference fill: breadth first, each position painted as it leaves the
// queue, its neighbours queued above, left, right, below when fillable.
void referenceFill(std::uint8_t x, std::uint8_t y) {
    onReference([&](reference::Rasters& r, const reference::Pen& pen) { reference::fill(r, pen, x, y); });
}

// Which rasters are enabled.
enum class Mode { visual, priority, both };
const char* name(Mode m) { return m == Mode::visual ? "visual" : m == Mode::priority ? "priority" : "both"; }

// A wall map over the AGI pixels: true where a pixel is not fillable.
using Walls = std::vector<bool>;
Walls openWalls() { return Walls(picWidth * picHeight, false); }
Walls solidWalls() { return Walls(picWidth * picHeight, true); }
void set(Walls& w, int x, int y, bool wall) {
    if (x >= 0 && x < picWidth && y >= 0 && y < picHeight) w[y * picWidth + x] = wall;
}

struct Scene {
    std::string name;
    Walls walls;
};

void store(Raster& r, int x, int y, std::uint8_t v) {
    r[2 * x + 320 * y] = v;
    r[2 * x + 320 * y + 1] = v;
}

// The rasters for a fill in `mode`: the deciding raster (the visual one
// whenever it is enabled) holds the walls in colours that are never the
// unpainted value and the unpainted value elsewhere; the other raster holds
// anything, its unpainted value included. The bytes behind the raster are
// filled too: nothing may touch them.
void setUp(const Walls& walls, Mode mode, std::mt19937& rnd) {
    const bool visualDecides = mode != Mode::priority;
    Raster& deciding = visualDecides ? canvas().picture : canvas().priority;
    Raster& other = visualDecides ? canvas().priority : canvas().picture;
    const std::uint8_t unpainted = visualDecides ? picture::unpaintedPicture : picture::unpaintedPriority;
    for (auto& b : canvas().picture) b = std::uint8_t(rnd());
    for (auto& b : canvas().priority) b = std::uint8_t(rnd());
    for (int y = 0; y < picHeight; ++y)
        for (int x = 0; x < picWidth; ++x) {
            std::uint8_t wall = std::uint8_t(rnd() % 16);
            if (wall == unpainted) wall = std::uint8_t((wall + 1 + rnd() % 15) % 16);
            store(deciding, x, y, walls[y * picWidth + x] ? wall : unpainted);
            store(other, x, y, std::uint8_t(rnd() % 16));
        }
}

// The first difference of two rasters, as a pixel and its values.
std::string firstDifference(const Raster& want, const Raster& got) {
    for (std::size_t i = 0; i < want.size(); ++i)
        if (want[i] != got[i]) {
            std::ostringstream s;
            s << "byte " << i << " (x " << (i % 320) / 2 << ", y " << i / 320 << "): reference " << int(want[i])
              << ", fill " << int(got[i]);
            return s.str();
        }
    return "none";
}

// Fills from each seed in turn, in colours drawn at random, with both fills
// on the same rasters; after each fill both rasters must be equal, byte for
// byte. Returns the number of pixels the fills painted.
int compareFills(const Scene& scene, Mode mode, const std::vector<std::pair<int, int>>& seeds, std::mt19937& rnd) {
    setUp(scene.walls, mode, rnd);
    int painted = 0;
    for (auto [sx, sy] : seeds) {
        canvas().picDrawEnabled = mode != Mode::priority;
        canvas().priDrawEnabled = mode != Mode::visual;
        canvas().picColour = std::uint8_t(rnd() % 16);  // 15 now and then: refused
        canvas().priColour = std::uint8_t(rnd() % 16);  // 4 now and then: refused alone
        const Raster picture = canvas().picture, priority = canvas().priority;
        referenceFill(std::uint8_t(sx), std::uint8_t(sy));
        const Raster wantPicture = canvas().picture, wantPriority = canvas().priority;
        canvas().picture = picture;
        canvas().priority = priority;
        picture::agiFill(canvas(), std::uint8_t(sx), std::uint8_t(sy));
        const std::string where = scene.name + ", " + name(mode) + ", seed " + std::to_string(sx) + "," +
                                  std::to_string(sy) + ", colours " + std::to_string(canvas().picColour) + "/" +
                                  std::to_string(canvas().priColour);
        if (canvas().picture != wantPicture || canvas().priority != wantPriority) {
            ADD_FAILURE() << where << ": visual " << firstDifference(wantPicture, canvas().picture) << "; priority "
                          << firstDifference(wantPriority, canvas().priority);
            return painted;
        }
        for (std::size_t i = 0; i < picture.size(); i += 2)
            painted += picture[i] != canvas().picture[i] || priority[i] != canvas().priority[i];
    }
    return painted;
}

// A fillable pixel near a random place, so that most seeds start a fill;
// any pixel when the scene has none.
std::pair<int, int> openPixelNear(const Walls& w, std::mt19937& rnd) {
    const int start = int(rnd() % w.size());
    for (std::size_t k = 0; k < w.size(); ++k) {
        const std::size_t i = (start + k) % w.size();
        if (!w[i]) return {int(i) % picWidth, int(i) / picWidth};
    }
    return {start % picWidth, start / picWidth};
}

// ---- scenes ------------------------------------------------------------------

Walls noise(std::mt19937& rnd, int percent) {
    Walls w = openWalls();
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = int(rnd() % 100) < percent;
    return w;
}

// Random lines drawn as walls, the same pixels as the renderer's lines.
Walls lines(std::mt19937& rnd, int count) {
    Walls w = openWalls();
    for (int n = 0; n < count; ++n) {
        const int x1 = int(rnd() % 160), y1 = int(rnd() % 168), x2 = int(rnd() % 160), y2 = int(rnd() % 168);
        picture::stepLine(x1, y1, x2, y2, [&w](int x, int y) { set(w, x, y, true); });
    }
    return w;
}

// Rectangles of wall and of open pixels over each other.
Walls boxes(std::mt19937& rnd, int count) {
    Walls w = rnd() % 2 ? openWalls() : solidWalls();
    for (int n = 0; n < count; ++n) {
        const int x1 = int(rnd() % 160), y1 = int(rnd() % 168);
        const int x2 = x1 + int(rnd() % 50), y2 = y1 + int(rnd() % 50);
        const bool wall = rnd() % 2;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) set(w, x, y, wall);
    }
    return w;
}

// One-pixel corridors carved by random walks through solid wall.
Walls corridors(std::mt19937& rnd, int walks) {
    Walls w = solidWalls();
    for (int n = 0; n < walks; ++n) {
        int x = int(rnd() % 160), y = int(rnd() % 168);
        for (int step = 0; step < 3000; ++step) {
            set(w, x, y, false);
            const int d = int(rnd() % 4);
            x = std::clamp(x + (d == 0) - (d == 1), 0, picWidth - 1);
            y = std::clamp(y + (d == 2) - (d == 3), 0, picHeight - 1);
        }
    }
    return w;
}

std::vector<Scene> pathologicalScenes() {
    std::vector<Scene> scenes;
    auto add = [&scenes](std::string name, const std::function<bool(int, int)>& wall) {
        Walls w = openWalls();
        for (int y = 0; y < picHeight; ++y)
            for (int x = 0; x < picWidth; ++x) set(w, x, y, wall(x, y));
        scenes.push_back({std::move(name), std::move(w)});
    };
    add("nothing painted", [](int, int) { return false; });
    add("everything painted", [](int, int) { return true; });
    // Teeth one pixel wide joined by a spine along one edge.
    add("comb from the top", [](int x, int y) { return x % 2 == 1 && y > 0; });
    add("comb from the bottom", [](int x, int y) { return x % 2 == 1 && y < picHeight - 1; });
    add("comb from the left", [](int x, int y) { return y % 2 == 1 && x > 0; });
    add("comb from the right", [](int x, int y) { return y % 2 == 1 && x < picWidth - 1; });
    // One corridor that runs to and fro across the raster, then up and down.
    add("rows to and fro", [](int x, int y) {
        return y % 2 == 1 && (y % 4 == 1 ? x != picWidth - 1 : x != 0);
    });
    add("columns up and down", [](int x, int y) {
        return x % 2 == 1 && (x % 4 == 1 ? y != picHeight - 1 : y != 0);
    });
    // Only diagonal neighbours: every fill paints a single pixel.
    add("checkerboard", [](int x, int y) { return (x + y) % 2 == 1; });
    add("diagonal stripes", [](int x, int y) { return (x + y) % 7 == 0; });
    // A square spiral corridor that winds in to the centre: each wall ring
    // has a hole at its top left, and each corridor ring a block beside the
    // hole it is entered by, so that the way in goes all round it.
    add("spiral", [](int x, int y) {
        const int d = std::min({x, y, picWidth - 1 - x, picHeight - 1 - y});
        if (d % 2 == 1) return !(x == d + 1 && y == d);
        return d > 0 && x == d + 1 && y == d;
    });
    // Pockets that open back towards the row the fill came from.
    add("hooks", [](int x, int y) {
        const int cx = x % 20, cy = y % 24;
        return (cy == 4 && cx > 1 && cx < 18) || (cx == 17 && cy > 4 && cy < 20) || (cy == 19 && cx > 5 && cx < 18) ||
               (cx == 6 && cy > 9 && cy < 20) || (cy == 10 && cx > 5 && cx < 14);
    });
    add("wall with one hole", [](int x, int y) { return x == 80 && y != 167; });
    add("frame", [](int x, int y) { return x == 0 || y == 0 || x == picWidth - 1 || y == picHeight - 1; });
    return scenes;
}

class ReferenceTest : public ::testing::Test {
protected:
    void SetUp() override { testutil::resetAll(); }
    void TearDown() override { testutil::resetAll(); }
};

TEST_F(ReferenceTest, PathologicalScenesFillAsTheReference) {
    std::mt19937 rnd(1);
    const std::vector<std::pair<int, int>> corners{{0, 0}, {159, 0}, {0, 167}, {159, 167}, {80, 84}, {1, 1}};
    int painted = 0;
    for (const Scene& scene : pathologicalScenes())
        for (Mode mode : {Mode::visual, Mode::priority, Mode::both}) {
            std::vector<std::pair<int, int>> seeds = corners;
            for (int n = 0; n < 4; ++n) seeds.push_back(openPixelNear(scene.walls, rnd));
            painted += compareFills(scene, mode, seeds, rnd);
        }
    EXPECT_GT(painted, 300000);  // the fills did paint
}

TEST_F(ReferenceTest, RandomScenesFillAsTheReference) {
    int painted = 0;
    for (std::uint32_t seed = 1; seed <= 240; ++seed) {
        std::mt19937 rnd(seed);
        Scene scene;
        switch (seed % 4) {
            case 0: scene = {"noise", noise(rnd, 5 + int(rnd() % 55))}; break;
            case 1: scene = {"lines", lines(rnd, 5 + int(rnd() % 120))}; break;
            case 2: scene = {"boxes", boxes(rnd, 5 + int(rnd() % 40))}; break;
            default: scene = {"corridors", corridors(rnd, 1 + int(rnd() % 8))}; break;
        }
        scene.name.append(1, ' ').append(std::to_string(seed));
        const Mode mode = seed % 3 == 0 ? Mode::visual : seed % 3 == 1 ? Mode::priority : Mode::both;
        std::vector<std::pair<int, int>> seeds;
        for (int n = 0; n < 3; ++n) seeds.push_back(openPixelNear(scene.walls, rnd));
        seeds.emplace_back(int(rnd() % 170), int(rnd() % 180));  // anywhere, outside the raster too
        painted += compareFills(scene, mode, seeds, rnd);
    }
    EXPECT_GT(painted, 1000000);
}

// ---- lines ----------------------------------------------------------------------

// The rounding with floor and ceil.
int referenceRound(float aNumber, float dirn) { return reference::roundRunning(aNumber, dirn); }

// The line stepped pixel by pixel with that rounding.
void referenceLine(int x1, int y1, int x2, int y2) {
    onReference([&](reference::Rasters& r, const reference::Pen& pen) { reference::line(r, pen, x1, y1, x2, y2); });
}

TEST_F(ReferenceTest, RoundingAsWithFloorAndCeil) {
    // Every running value a line of the raster or the screen can reach lies
    // well inside -400 .. 700: all multiples of 1/4096 there, and the 64
    // floats either side of each integer, each quarter and the 0.499 and
    // 0.501 thresholds.
    std::vector<float> values;
    for (int k = -400 * 4096; k <= 700 * 4096; ++k) values.push_back(float(k) / 4096.0f);
    for (int n = -400; n <= 700; ++n)
        for (double offset : {0.0, 0.25, 0.499, 0.5, 0.501, 0.75}) {
            float up = float(n + offset), down = up;
            for (int i = 0; i < 64; ++i) {
                values.push_back(up = std::nextafter(up, 1e9f));
                values.push_back(down = std::nextafter(down, -1e9f));
            }
        }
    int wrong = 0;
    for (float v : values)
        for (float dirn : {-1.0f, -0.3f, 0.0f, -0.0f, 0.7f, 1.0f})
            if (picture::round(v, dirn) != referenceRound(v, dirn) && ++wrong <= 5)
                ADD_FAILURE() << "round(" << v << ", " << dirn << ") is " << picture::round(v, dirn) << ", not "
                              << referenceRound(v, dirn);
    EXPECT_EQ(wrong, 0);
}

TEST_F(ReferenceTest, LinesAsPixelByPixel) {
    // Random lines, rows, columns, diagonals and single points, with ends on
    // and off the raster; and lines from the corners and the centre to every
    // place of a ring round the raster.
    std::mt19937 rnd(3);
    std::vector<std::array<int, 4>> lines;
    auto coord = [&rnd](int size) { return int(rnd() % 5 == 0 ? rnd() % (size + 60) : rnd() % size) - 20 * int(rnd() % 7 == 0); };
    for (int n = 0; n < 4000; ++n) {
        const int x1 = coord(160), y1 = coord(168);
        int x2 = coord(160), y2 = coord(168);
        switch (n % 6) {
            case 0: y2 = y1; break;
            case 1: x2 = x1; break;
            case 2: x2 = x1, y2 = y1; break;
            case 3: y2 = y1 + (x2 - x1) * (rnd() % 2 ? 1 : -1); break;
            default: break;
        }
        lines.push_back({x1, y1, x2, y2});
    }
    for (auto [sx, sy] : std::vector<std::pair<int, int>>{{0, 0}, {159, 0}, {0, 167}, {159, 167}, {80, 84}}) {
        for (int x = -2; x <= 161; ++x) lines.push_back({sx, sy, x, -2}), lines.push_back({sx, sy, x, 169});
        for (int y = -2; y <= 169; ++y) lines.push_back({sx, sy, -2, y}), lines.push_back({sx, sy, 161, y});
    }

    int checked = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto [x1, y1, x2, y2] = lines[i];
        const Mode mode = i % 3 == 0 ? Mode::visual : i % 3 == 1 ? Mode::priority : Mode::both;
        canvas().picDrawEnabled = mode != Mode::priority && i % 11 != 0;  // now and then neither
        canvas().priDrawEnabled = mode != Mode::visual && i % 11 != 0;
        canvas().picColour = std::uint8_t(i % 16);
        canvas().priColour = std::uint8_t((i / 16) % 16);
        for (auto& b : canvas().picture) b = 0xAA;
        for (auto& b : canvas().priority) b = 0x55;
        referenceLine(x1, y1, x2, y2);
        const Raster wantPicture = canvas().picture, wantPriority = canvas().priority;
        for (auto& b : canvas().picture) b = 0xAA;
        for (auto& b : canvas().priority) b = 0x55;
        picture::drawline(canvas(), x1, y1, x2, y2);
        if (canvas().picture != wantPicture || canvas().priority != wantPriority) {
            ADD_FAILURE() << "line " << x1 << "," << y1 << " to " << x2 << "," << y2 << ", " << name(mode)
                          << ": visual " << firstDifference(wantPicture, canvas().picture) << "; priority "
                          << firstDifference(wantPriority, canvas().priority);
            break;
        }
        ++checked;
    }
    EXPECT_EQ(checked, int(lines.size()));
}

}  // namespace

// The picture as the game shows a room: an object (a cel of one of the
// game's views) drawn over it by the priority screen, the walk rule of the
// control colours, and the walk lens. Every function here reads the canvas
// and the cel and changes neither: what it draws goes into an image of its
// own, the picture area's 320x168 bytes as a raster holds them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "game/view.h"
#include "picture/agicode.h"

namespace scene {

// --- The priority screen as objects see it ---------------------------------

// The control colours of the priority screen: 0 a barrier, 1 a conditional
// barrier, 2 an alarm line. They are drawn over the priority bands, so an
// object takes the priority there from the first pixel below them in the
// same column that is not a control colour.
// Choice: 3 (water) is not looked through: it counts as priority 3 itself,
// so objects of every band are drawn over water.
constexpr int lastControlColour = 2;
// Choice: where a column holds only control colours from a pixel down to
// the picture's bottom, nothing there stands in front of an object: the
// priority there is this, below every object's.
constexpr int priorityWithNoBandBelow = 0;

constexpr bool isControlColour(int value) { return value <= lastControlColour; }

// The priority of the picture at (x, y) as objects see it.
int priorityAt(const picture::Canvas& canvas, int x, int y);

// --- An object ----------------------------------------------------------------

constexpr int lowestFixedPriority = 4;
constexpr int highestFixedPriority = 15;

// A cel placed on the picture: its bottom-left pixel at (x, y), its priority
// the band of row y unless a fixed one (4 to 15) is given.
struct Placement {
    int x = 0, y = 0;
    std::optional<int> priority;
};
int objectPriority(const Placement& at);

// An image of the picture area: 168 rows of 320 bytes, each picture pixel
// two bytes wide, the values palette indices (the picture's colours 0-15).
using Image = std::vector<std::uint8_t>;
Image visualImage(const picture::Canvas& canvas);

// Draws the cel into `image` as the game draws an object on `canvas`: a
// pixel of the cel that is not its transparent colour is drawn where the
// object's priority is at least the picture's there (priorityAt). Pixels
// outside the picture are left out.
void drawObject(Image& image, const picture::Canvas& canvas, const game::Cel& cel, const Placement& at);

// --- Walking ----------------------------------------------------------------------

// The game's step: the pixels an object moves a step unless told otherwise.
constexpr int stepSize = 1;

enum class Direction { Up, Down, Left, Right };
enum class Stop { None, Edge, Barrier, ConditionalBarrier };

// What the bottom row of a cel `width` pixels wide with its bottom-left
// pixel at (x, y) touches on the priority screen (the part in the picture).
struct Footing {
    bool barrier = false;      // a pixel of 0
    bool conditional = false;  // a pixel of 1
    bool alarm = false;        // a pixel of 2
    bool onWater = false;      // every pixel 3
};
Footing footing(const picture::Canvas& canvas, int x, int y, int width);

struct Step {
    int x = 0, y = 0;  // where the object stands after the step
    Stop stop = Stop::None;
    bool onWater = false, alarm = false;  // at that place
};
// One step of a cel from its bottom-left pixel (x, y). The object stays
// inside the picture (at an edge it goes as far as the edge) and does not
// step where its bottom row would touch a barrier, or a conditional barrier
// unless `ignoreBarriers`; then it stays where it was.
Step step(const picture::Canvas& canvas, const game::Cel& cel, int x, int y, Direction direction,
          bool ignoreBarriers, int size = stepSize);

// --- The walk lens ------------------------------------------------------------

// The colours (palette indices of the default palette, none of them a
// picture colour) that the walk lens gives each control colour: barriers
// red, conditional barriers yellow, alarm lines magenta, water cyan.
constexpr std::array<std::uint8_t, 4> lensColours{40, 44, 36, 52};

// The visual screen with the priority screen's control colours 0 to 3 drawn
// over it in the lens colours.
Image walkLens(const picture::Canvas& canvas);

}  // namespace scene

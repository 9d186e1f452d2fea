// The room in the editor: a test object (a cel of one of the game's views)
// shown over the picture as the game draws it, walked by the arrow keys as
// the game walks it, the three lenses (visual, priority, walk), and the
// drawing state at the cursor shown when it draws on the screen not shown.
// Everything here is an overlay: no code of the picture and no raster
// changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/view.h"
#include "screen/compose.h"

namespace editor {

// The room's state is a part of the editor's (State::room), written by room.cpp.
struct Room {
    bool shown = false;  // the test object is on the picture
    int view = 0, loop = 0, cel = 0;
    std::optional<game::View> decoded;  // the view shown
    int x = 0, y = 0;                   // the cel's bottom-left pixel, picture coordinates
    std::optional<int> priority;        // a fixed priority (4 to 15), or the band of row y
    bool walking = false;               // the arrow keys walk the object as the game does
    bool ignoreBarriers = false;        // walking passes conditional barriers (1)
    bool walkLens = false;              // the walk lens is shown
    // The note at the foot of the picture area after the first action drawn
    // on the screen not shown; it stays until the codes or the cursor move.
    std::string note;
    std::uint64_t noteVersion = 0;
    std::int64_t notePosition = 0;
    bool noted = false;  // the note was given since drawing went unseen
};

// F6 and View > Test Object: the test object on (view 0, loop 0, cel 0 the
// first time; at the pointer when it is over the picture) or off again.
void toggleTestObject();
// F7: visual, priority, walk lens, and round again.
void cycleLens();
// TAB: the walk lens ends; the visual and priority screens swap as ever.
void tabPressed();
// The keys of the test object while it is shown: v/V, o/O, c/C the next
// or previous view, loop and cel; r/R the fixed priority up or down (off,
// 4 ... 15); w the walk test on and off; i ignore barriers on and off. True
// when the key was taken.
bool objectKey(int ch);
// The arrow keys while the test object is shown: a pixel, or a step of the
// walk test. True when the key was taken.
bool arrowKey(int ch);
// A left click on the picture area with no tool: the test object, when
// shown, stands there. True when the click was taken.
bool placeAt(int screenX, int screenY);
// What goes over the picture area: the walk lens, the object and the
// drawing note, added to `out` in that order.
void roomOverlays(screen::Overlays& out);
// The status line: the field of the screen that is drawn on but not shown
// lit. Given the line's text as drawn.
void markStatusLine(char vColour, char pColour);
// After a click of a tool: the first action drawn on a screen not shown
// gives its note.
void afterDrawing(std::uint64_t versionBefore);

}  // namespace editor

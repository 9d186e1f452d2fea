// The room in the editor: the test object, the walk test, the lenses and
// the drawing state at the cursor. What is drawn here goes over the picture
// area as overlays of the screen, drawn by the scene's own drawing, so the
// editor shows an object exactly as a render on the command line does.
#include "editor/room.h"

#include <algorithm>
#include <cstdio>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "screen/colours.h"
#include "screen/graphics.h"
#include "screen/layout.h"
#include "screen/mouse.h"

namespace editor {

namespace {

using screen::pictureBottom;
constexpr int noteColour = 14;                        // as edit mode's note
constexpr int litFore = screen::colour::white, litBack = screen::colour::red;  // a field drawn on but not shown
// Where the object stands when it is turned on with the pointer off the
// picture: low in the middle, where most rooms have floor.
constexpr int defaultX = 72, defaultY = 130;

// The pointer is hidden while the screen is copied. Callers that leave a message in the status
// line's place write it after this call.
void redraw() {
    screen::hideCursor();
    updateScreen();
    screen::showCursor();
}

// A line in the status line's place, until the status line is drawn again.
void statusPlace(std::string text) {
    // Forty cells of eight pixels fill the 320 pixel row: a shorter text is padded so that nothing
    // of the old line stays, a longer one is cut.
    text.resize(40, ' ');
    screen::hideCursor();
    screen::drawString(text, 0, 0, screen::colour::black, screen::colour::white);
    screen::showCursor();
}

// Empty while no view is decoded, so callers test the result before they use it. The loop and cel
// indexes have to fit the decoded view, which is why they are reset whenever it changes.
std::optional<game::Cel> currentCel() {
    if (!state.room.decoded) return std::nullopt;
    return game::celImage(*state.room.decoded, state.room.loop, state.room.cel);
}

// The game the object comes from: the one the dialogs work on, or the
// current folder when it holds one.
bool haveGame(std::string* error) {
    // A game already open wins; the current folder is tried only without one. The failure text
    // goes through error, which must not be null.
    if (state.files.game) return true;
    if (isGameFolder(".")) return openGameFolder(".", nullptr, error);
    *error = "Test Object needs a game: load a picture from a game folder first.";
    return false;
}

// Needs an open game, as state.files.game is dereferenced unchecked. The room's state changes only
// after a successful read, so after a failure the previous view, loop and cel are still in force.
bool loadView(int number) {
    std::string error;
    std::optional<game::View> view;
    try {
        view = game::readView(*state.files.game, number, &error);
    } catch (const std::bad_alloc&) {
        // Running out of memory leaves view empty and so takes the same path as a view that cannot
        // be read. Other exceptions pass through.
        error = game::viewName(number) + ": not enough memory";
    }
    if (!view) {
        screen::hideCursor();
        reportBox({error});
        screen::showCursor();
        redraw();
        return false;
    }
    state.room.view = number;
    state.room.decoded = std::move(view);
    // The old indexes may lie past the end of the new view's loops and cels.
    state.room.loop = state.room.cel = 0;
    return true;
}

// Loop and cel are indexes from 0 shown against counts: the first of three loops reads "0/3". The
// priority is the one in effect at the object's place, marked "fixed" when the user has set it.
void showObjectLine() {
    char line[64];
    const int loops = state.room.decoded ? int(state.room.decoded->loops.size()) : 0;
    // Without loops there is nothing to index, and the count stays 0.
    const int cels = loops ? int(state.room.decoded->loops[std::size_t(state.room.loop)].size()) : 0;
    const int priority = scene::objectPriority({state.room.x, state.room.y, state.room.priority});
    std::snprintf(line, sizeof line, "View %d Loop %d/%d Cel %d/%d Pri=%d%s", state.room.view, state.room.loop, loops, state.room.cel,
                  cels, priority, state.room.priority ? " fixed" : "");
    statusPlace(line);
}

// The position comes from the room's state and only the flags from the step, so arrowKey stores
// the new position before it calls this.
void showWalkLine(const scene::Step& s) {
    std::string line = "Walk " + std::to_string(state.room.x) + "," + std::to_string(state.room.y);
    if (s.stop == scene::Stop::Barrier) line += " barrier";
    if (s.stop == scene::Stop::ConditionalBarrier) line += " cond.barrier";
    if (s.stop == scene::Stop::Edge) line += " edge";
    if (s.onWater) line += " on water";
    if (s.alarm) line += " alarm";
    if (state.room.ignoreBarriers) line += " (ignoring)";
    statusPlace(line);
}

// Wraps both ways. The remainder of a negative number is negative in C++, hence the added count:
// value 0, by -1, count 3 gives -1, then 2. An empty range gives 0.
int cycle(int value, int by, int count) { return count > 0 ? ((value + by) % count + count) % count : 0; }

// The screen drawn on that is not shown, if any: 'P' for the priority
// screen, 'V' for the visual one.
char unseenScreen(char vColour, char pColour) {
    // The walk lens does not count as showing the priority screen, so with the lens on, an enabled
    // priority colour is reported as unseen. The colour 'o' means that drawing on that screen is
    // off.
    const bool priorityShown = state.view.priorityScreen && !state.room.walkLens;
    if (!priorityShown && pColour != 'o') return 'P';
    if (priorityShown && vColour != 'o') return 'V';
    return 0;
}

}  // namespace

// Turning the object off also ends walking but keeps its view, loop, cel and priority for the next
// time. When turning it on, every failure returns before shown is set.
void toggleTestObject() {
    if (state.room.shown) {
        state.room.shown = state.room.walking = false;
        redraw();
        return;
    }
    std::string error;
    if (!haveGame(&error)) {
        screen::hideCursor();
        reportBox({error});
        screen::showCursor();
        redraw();
        return;
    }
    if (!state.room.decoded) {
        const std::vector<int> numbers = game::viewNumbers(*state.files.game);
        if (numbers.empty()) {
            screen::hideCursor();
            reportBox({"The game has no views."});
            screen::showCursor();
            redraw();
            return;
        }
        // View 0 is preferred; a game without it starts with the first number listed. The check
        // for an empty list above must come first, since front() needs an element.
        const int first = std::find(numbers.begin(), numbers.end(), 0) != numbers.end() ? 0 : numbers.front();
        if (!loadView(first)) return;
    }
    if (ptInRect(state.view.mouseX, state.view.mouseY, panelRects.picRect)) {
        // A picture pixel is two screen pixels wide: pointer column 101 gives x 50.
        state.room.x = state.view.mouseX >> 1;
        state.room.y = screen::pictureY(state.view.mouseY);
    } else {
        state.room.x = defaultX;
        state.room.y = defaultY;
    }
    state.room.shown = true;
    redraw();
    showObjectLine();
}

// The order is visual, priority, walk lens, visual. At most one of the two flags is set: the lens
// is turned on only as priorityScreen is cleared.
void cycleLens() {
    if (state.room.walkLens) {
        state.room.walkLens = false;
    } else if (state.view.priorityScreen) {
        state.view.priorityScreen = false;
        state.room.walkLens = true;
    } else {
        state.view.priorityScreen = true;
    }
    redraw();
    screen::hideCursor();
    drawStatusLine(state.marks.tool, state.marks.vColour, state.marks.pColour, state.view.mouseX, state.view.mouseY);
    screen::showCursor();
}

void tabPressed() {
    // The lens goes first, or it would stay over the screen being switched to. As priorityScreen
    // is false under the lens, Tab leads from there to the priority screen.
    state.room.walkLens = false;
    state.view.priorityScreen = !state.view.priorityScreen;
    redraw();
    screen::hideCursor();
    drawStatusLine(state.marks.tool, state.marks.vColour, state.marks.pColour, state.view.mouseX, state.view.mouseY);
    screen::showCursor();
}

// True means that the key was used here; false leaves it to the caller. Keys that change the
// object leave the switch by break and share the redraw and object line at the end.
bool objectKey(int ch) {
    if (!state.room.shown || !state.room.decoded || !state.files.game) return false;
    const int loops = int(state.room.decoded->loops.size());
    switch (ch) {
        case 'v': case 'V': {
            const std::vector<int> numbers = game::viewNumbers(*state.files.game);
            const auto at = std::find(numbers.begin(), numbers.end(), state.room.view);
            const int index = at == numbers.end() ? 0 : int(at - numbers.begin());
            // With views 0, 3 and 7, v on view 7 goes from index 2 round to view 0. If loading
            // fails, the old view stays and its line is shown again.
            if (!numbers.empty()) loadView(numbers[std::size_t(cycle(index, ch == 'v' ? 1 : -1, int(numbers.size())))]);
            break;
        }
        case 'o': case 'O':
            state.room.loop = cycle(state.room.loop, ch == 'o' ? 1 : -1, loops);
            // The new loop may have fewer cels than the old one.
            state.room.cel = 0;
            break;
        case 'c': case 'C':
            if (loops > 0)
                state.room.cel = cycle(state.room.cel, ch == 'c' ? 1 : -1, int(state.room.decoded->loops[std::size_t(state.room.loop)].size()));
            break;
        case 'r': case 'R': {
            // Off, then 4 to 15, then off again; R goes the other way.
            constexpr int lo = scene::lowestFixedPriority, hi = scene::highestFixedPriority;
            // Slot 0 is off and slots 1 to 12 are priorities 4 to 15, thirteen in all. From 15, r
            // goes from slot 12 to 0, which is off; from off, R goes to slot 12, which is 15.
            const int at = state.room.priority ? *state.room.priority - lo + 1 : 0;
            const int next = cycle(at, ch == 'r' ? 1 : -1, hi - lo + 2);
            state.room.priority = next == 0 ? std::nullopt : std::optional<int>(lo + next - 1);
            break;
        }
        case 'w': case 'W':
            state.room.walking = !state.room.walking;
            redraw();
            statusPlace(state.room.walking ? "Walk test: arrows walk" : "Walk test off: arrows move a pixel");
            // Returns here, since the object line at the end would overwrite the message.
            return true;
        case 'i': case 'I':
            state.room.ignoreBarriers = !state.room.ignoreBarriers;
            statusPlace(state.room.ignoreBarriers ? "Walk test ignores barriers" : "Walk test stops at barriers");
            return true;
        default: return false;
    }
    redraw();
    showObjectLine();
    return true;
}

bool arrowKey(int ch) {
    if (!state.room.shown) return false;
    namespace key = platform::key;
    scene::Direction direction;
    int dx = 0, dy = 0;
    switch (ch) {
        case key::up: direction = scene::Direction::Up, dy = -1; break;
        case key::down: direction = scene::Direction::Down, dy = 1; break;
        case key::left: direction = scene::Direction::Left, dx = -1; break;
        case key::right: direction = scene::Direction::Right, dx = 1; break;
        default: return false;
    }
    // Without a cel there is nothing to test against the picture, so even a walking object then
    // moves by a plain pixel.
    const auto cel = currentCel();
    if (state.room.walking && cel) {
        const scene::Step s = scene::step(canvas, *cel, state.room.x, state.room.y, direction, state.room.ignoreBarriers);
        state.room.x = s.x;
        state.room.y = s.y;
        redraw();
        showWalkLine(s);
        return true;
    }
    // A plain move ignores barriers and keeps only the object's own x and y inside the picture;
    // the cel's size is not considered.
    state.room.x = std::clamp(state.room.x + dx, 0, picture::picWidth - 1);
    state.room.y = std::clamp(state.room.y + dy, 0, picture::picHeight - 1);
    redraw();
    showObjectLine();
    return true;
}

// Works only with no tool chosen and outside edit mode. The position is stored without clamping,
// so the point must lie on the picture.
bool placeAt(int screenX, int screenY) {
    if (!state.room.shown || !state.marks.tool.empty() || state.editing.editMode) return false;
    state.room.x = screenX >> 1;
    state.room.y = screen::pictureY(screenY);
    redraw();
    return true;
}

// Appends the lens, the object and the note in that order. Edit mode leaves out the lens and the
// note but keeps the object.
void roomOverlays(screen::Overlays& out) {
    const auto& pic = canvas;
    if (state.room.walkLens && !state.editing.editMode) {
        scene::Image lens = scene::walkLens(pic);
        // Unpainted pixels that hold no control colour show the tracing
        // image, as on the visual screen.
        if (state.view.backEnabled && state.view.tracing)
            for (int i = 0; i < picture::rasterBytes; ++i)
                if (pic.picture[std::size_t(i)] == picture::unpaintedPicture &&
                    !scene::isControlColour(pic.priority[std::size_t(i)]) && pic.priority[std::size_t(i)] != 3)
                    lens[std::size_t(i)] = state.view.tracing->pixels[std::size_t(i)];
        out.emplace_back(screen::Layer{std::move(lens), std::nullopt});
    }
    if (state.room.shown) {
        if (const auto cel = currentCel()) {
            // The object alone, over a key no cel colour takes.
            constexpr std::uint8_t clear = 0xFF;
            scene::Image object(std::size_t(picture::rasterBytes), clear);
            // The object is drawn into a raster of its own while the canvas is only read, so it
            // never becomes part of the picture.
            scene::drawObject(object, pic, *cel, {state.room.x, state.room.y, state.room.priority});
            out.emplace_back(screen::Layer{std::move(object), clear});
        }
    }
    // The note belongs to one list version and one cursor position. An edit or a move hides it
    // without clearing it, and returning to that position in the same version shows it again.
    if (!state.room.note.empty() && !state.editing.editMode && picture::state.version == state.room.noteVersion &&
        picture::state.bufPos == state.room.notePosition) {
        // Forty characters fill the width: a longer note takes two lines,
        // broken at the last space that fits.
        std::string first = state.room.note, second;
        if (first.size() > 40) {
            // A space at index 40 still leaves forty characters in front of it. The note "also
            // drawn on the priority screen in colour 4" has 45 characters and its last fitting
            // space at 36, so "colour 4" goes to the second line. That part is copied out before
            // first is shortened.
            const std::size_t space = first.rfind(' ', 40);
            second = first.substr(space == std::string::npos ? 40 : space + 1, 40);
            first.resize(space == std::string::npos ? 40 : space);
        }
        if (!second.empty()) out.emplace_back(screen::Text{first, 0, pictureBottom - 15, noteColour, 0});
        out.emplace_back(screen::Text{second.empty() ? first : second, 0, pictureBottom - 7, noteColour, 0});
    }
}

// Paints over a field of the status line, so it has to run after that line is drawn.
void markStatusLine(char vColour, char pColour) {
    const char unseen = unseenScreen(vColour, pColour);
    if (!unseen) {
        // With nothing unseen any more, the next unseen drawing may give a note again.
        state.room.noted = false;
        return;
    }
    // The fields stand after the tool's name, padded to 11 characters.
    const int prefix = std::max<int>(11, int(5 + state.marks.tool.size()));
    // Columns count from 1: with the tool "Line" the prefix is 11, so V starts in column 12, at
    // pixel 88, and P in column 17.
    const int column = prefix + (unseen == 'V' ? 1 : 6);
    const char field[] = {unseen, ':', unseen == 'V' ? vColour : pColour, 0};
    for (int i = 0; i < 3 && column + i < 40; ++i)
        screen::drawChar(std::uint8_t(field[i]), 8 * (column + i) - 8, 0, litFore, litBack);
}

// The caller passes the version from before the drawing; an equal one means that no code was
// stored and there is nothing to report.
void afterDrawing(std::uint64_t versionBefore) {
    if (picture::state.version == versionBefore) return;
    const char unseen = unseenScreen(state.marks.vColour, state.marks.pColour);
    if (!unseen) {
        state.room.noted = false;
        return;
    }
    // One note is enough until markStatusLine or this method finds nothing unseen and clears the
    // flag.
    if (state.room.noted) return;
    state.room.noted = true;
    state.room.note = unseen == 'P' ? std::string("also drawn on the priority screen in colour ") + state.marks.pColour
                              : std::string("also drawn on the visual screen in colour ") + state.marks.vColour;
    // Taken after the change, so that they match what roomOverlays compares. The redraw comes
    // last, once the note is complete.
    state.room.noteVersion = picture::state.version;
    state.room.notePosition = picture::state.bufPos;
    redraw();
}

}  // namespace editor

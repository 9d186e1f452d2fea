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

namespace editor::room {

Room room;

namespace {

using graphics::pictureBottom;
constexpr int noteColour = 14;                        // as edit mode's note
constexpr int litFore = colour::white, litBack = colour::red;  // a field drawn on but not shown
// Where the object stands when it is turned on with the pointer off the
// picture: low in the middle, where most rooms have floor.
constexpr int defaultX = 72, defaultY = 130;

void redraw() {
    mouse::hideCursor();
    updateScreen();
    mouse::showCursor();
}

// A line in the status line's place, until the status line is drawn again.
void statusPlace(std::string text) {
    text.resize(40, ' ');
    mouse::hideCursor();
    graphics::drawString(text, 0, 0, colour::black, colour::white);
    mouse::showCursor();
}

std::optional<game::Cel> currentCel() {
    if (!room.decoded) return std::nullopt;
    return game::celImage(*room.decoded, room.loop, room.cel);
}

// The game the object comes from: the one the dialogs work on, or the
// current folder when it holds one.
bool haveGame(std::string* error) {
    if (state.game) return true;
    if (isGameFolder(".")) return openGameFolder(".", nullptr, error);
    *error = "Test Object needs a game: load a picture from a game folder first.";
    return false;
}

bool loadView(int number) {
    std::string error;
    std::optional<game::View> view;
    try {
        view = game::readView(*state.game, number, &error);
    } catch (const std::bad_alloc&) {
        error = game::viewName(number) + ": not enough memory";
    }
    if (!view) {
        mouse::hideCursor();
        reportBox({error});
        mouse::showCursor();
        redraw();
        return false;
    }
    room.view = number;
    room.decoded = std::move(view);
    room.loop = room.cel = 0;
    return true;
}

void showObjectLine() {
    char line[64];
    const int loops = room.decoded ? int(room.decoded->loops.size()) : 0;
    const int cels = loops ? int(room.decoded->loops[std::size_t(room.loop)].size()) : 0;
    const int priority = scene::objectPriority({room.x, room.y, room.priority});
    std::snprintf(line, sizeof line, "View %d Loop %d/%d Cel %d/%d Pri=%d%s", room.view, room.loop, loops, room.cel,
                  cels, priority, room.priority ? " fixed" : "");
    statusPlace(line);
}

void showWalkLine(const scene::Step& s) {
    std::string line = "Walk " + std::to_string(room.x) + "," + std::to_string(room.y);
    if (s.stop == scene::Stop::Barrier) line += " barrier";
    if (s.stop == scene::Stop::ConditionalBarrier) line += " cond.barrier";
    if (s.stop == scene::Stop::Edge) line += " edge";
    if (s.onWater) line += " on water";
    if (s.alarm) line += " alarm";
    if (room.ignoreBarriers) line += " (ignoring)";
    statusPlace(line);
}

int cycle(int value, int by, int count) { return count > 0 ? ((value + by) % count + count) % count : 0; }

// The screen drawn on that is not shown, if any: 'P' for the priority
// screen, 'V' for the visual one.
char unseenScreen(char vColour, char pColour) {
    const bool priorityShown = state.priorityScreen && !room.walkLens;
    if (!priorityShown && pColour != 'o') return 'P';
    if (priorityShown && vColour != 'o') return 'V';
    return 0;
}

}  // namespace

void toggleTestObject() {
    if (room.shown) {
        room.shown = room.walking = false;
        redraw();
        return;
    }
    std::string error;
    if (!haveGame(&error)) {
        mouse::hideCursor();
        reportBox({error});
        mouse::showCursor();
        redraw();
        return;
    }
    if (!room.decoded) {
        const std::vector<int> numbers = game::viewNumbers(*state.game);
        if (numbers.empty()) {
            mouse::hideCursor();
            reportBox({"The game has no views."});
            mouse::showCursor();
            redraw();
            return;
        }
        const int first = std::find(numbers.begin(), numbers.end(), 0) != numbers.end() ? 0 : numbers.front();
        if (!loadView(first)) return;
    }
    if (ptInRect(state.mouseX, state.mouseY, panelRects.picRect)) {
        room.x = state.mouseX >> 1;
        room.y = graphics::pictureY(state.mouseY);
    } else {
        room.x = defaultX;
        room.y = defaultY;
    }
    room.shown = true;
    redraw();
    showObjectLine();
}

void cycleLens() {
    if (room.walkLens) {
        room.walkLens = false;
    } else if (state.priorityScreen) {
        state.priorityScreen = false;
        room.walkLens = true;
    } else {
        state.priorityScreen = true;
    }
    redraw();
    mouse::hideCursor();
    drawStatusLine(state.tool, state.vColour, state.pColour, state.mouseX, state.mouseY);
    mouse::showCursor();
}

void tabPressed() {
    room.walkLens = false;
    state.priorityScreen = !state.priorityScreen;
    redraw();
    mouse::hideCursor();
    drawStatusLine(state.tool, state.vColour, state.pColour, state.mouseX, state.mouseY);
    mouse::showCursor();
}

bool objectKey(int ch) {
    if (!room.shown || !room.decoded || !state.game) return false;
    const int loops = int(room.decoded->loops.size());
    switch (ch) {
        case 'v': case 'V': {
            const std::vector<int> numbers = game::viewNumbers(*state.game);
            const auto at = std::find(numbers.begin(), numbers.end(), room.view);
            const int index = at == numbers.end() ? 0 : int(at - numbers.begin());
            if (!numbers.empty()) loadView(numbers[std::size_t(cycle(index, ch == 'v' ? 1 : -1, int(numbers.size())))]);
            break;
        }
        case 'o': case 'O':
            room.loop = cycle(room.loop, ch == 'o' ? 1 : -1, loops);
            room.cel = 0;
            break;
        case 'c': case 'C':
            if (loops > 0)
                room.cel = cycle(room.cel, ch == 'c' ? 1 : -1, int(room.decoded->loops[std::size_t(room.loop)].size()));
            break;
        case 'r': case 'R': {
            // Off, then 4 to 15, then off again; R goes the other way.
            constexpr int lo = scene::lowestFixedPriority, hi = scene::highestFixedPriority;
            const int at = room.priority ? *room.priority - lo + 1 : 0;
            const int next = cycle(at, ch == 'r' ? 1 : -1, hi - lo + 2);
            room.priority = next == 0 ? std::nullopt : std::optional<int>(lo + next - 1);
            break;
        }
        case 'w': case 'W':
            room.walking = !room.walking;
            redraw();
            statusPlace(room.walking ? "Walk test: arrows walk" : "Walk test off: arrows move a pixel");
            return true;
        case 'i': case 'I':
            room.ignoreBarriers = !room.ignoreBarriers;
            statusPlace(room.ignoreBarriers ? "Walk test ignores barriers" : "Walk test stops at barriers");
            return true;
        default: return false;
    }
    redraw();
    showObjectLine();
    return true;
}

bool arrowKey(int ch) {
    if (!room.shown) return false;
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
    const auto cel = currentCel();
    if (room.walking && cel) {
        const scene::Step s = scene::step(canvas, *cel, room.x, room.y, direction, room.ignoreBarriers);
        room.x = s.x;
        room.y = s.y;
        redraw();
        showWalkLine(s);
        return true;
    }
    room.x = std::clamp(room.x + dx, 0, agicode::picWidth - 1);
    room.y = std::clamp(room.y + dy, 0, agicode::picHeight - 1);
    redraw();
    showObjectLine();
    return true;
}

bool placeAt(int screenX, int screenY) {
    if (!room.shown || !state.tool.empty() || state.editMode) return false;
    room.x = screenX >> 1;
    room.y = graphics::pictureY(screenY);
    redraw();
    return true;
}

void overlays(screen::Overlays& out) {
    const auto& pic = canvas;
    if (room.walkLens && !state.editMode) {
        scene::Image lens = scene::walkLens(pic);
        // Unpainted pixels that hold no control colour show the tracing
        // image, as on the visual screen.
        if (state.backEnabled && state.tracing)
            for (int i = 0; i < agicode::rasterBytes; ++i)
                if (pic.picture[std::size_t(i)] == agicode::unpaintedPicture &&
                    !scene::isControlColour(pic.priority[std::size_t(i)]) && pic.priority[std::size_t(i)] != 3)
                    lens[std::size_t(i)] = state.tracing->pixels[std::size_t(i)];
        out.emplace_back(screen::Layer{std::move(lens), std::nullopt});
    }
    if (room.shown) {
        if (const auto cel = currentCel()) {
            // The object alone, over a key no cel colour takes.
            constexpr std::uint8_t clear = 0xFF;
            scene::Image object(std::size_t(agicode::rasterBytes), clear);
            scene::drawObject(object, pic, *cel, {room.x, room.y, room.priority});
            out.emplace_back(screen::Layer{std::move(object), clear});
        }
    }
    if (!room.note.empty() && !state.editMode && linklist::state.version == room.noteVersion &&
        linklist::state.bufPos == room.notePosition) {
        // Forty characters fill the width: a longer note takes two lines,
        // broken at the last space that fits.
        std::string first = room.note, second;
        if (first.size() > 40) {
            const std::size_t space = first.rfind(' ', 40);
            second = first.substr(space == std::string::npos ? 40 : space + 1, 40);
            first.resize(space == std::string::npos ? 40 : space);
        }
        if (!second.empty()) out.emplace_back(screen::Text{first, 0, pictureBottom - 15, noteColour, 0});
        out.emplace_back(screen::Text{second.empty() ? first : second, 0, pictureBottom - 7, noteColour, 0});
    }
}

void markStatusLine(char vColour, char pColour) {
    const char unseen = unseenScreen(vColour, pColour);
    if (!unseen) {
        room.noted = false;
        return;
    }
    // The fields stand after the tool's name, padded to 11 characters.
    const int prefix = std::max<int>(11, int(5 + state.tool.size()));
    const int column = prefix + (unseen == 'V' ? 1 : 6);
    const char field[] = {unseen, ':', unseen == 'V' ? vColour : pColour, 0};
    for (int i = 0; i < 3 && column + i < 40; ++i)
        graphics::drawChar(std::uint8_t(field[i]), 8 * (column + i) - 8, 0, litFore, litBack);
}

void afterDrawing(std::uint64_t versionBefore) {
    if (linklist::state.version == versionBefore) return;
    const char unseen = unseenScreen(state.vColour, state.pColour);
    if (!unseen) {
        room.noted = false;
        return;
    }
    if (room.noted) return;
    room.noted = true;
    room.note = unseen == 'P' ? std::string("also drawn on the priority screen in colour ") + state.pColour
                              : std::string("also drawn on the visual screen in colour ") + state.vColour;
    room.noteVersion = linklist::state.version;
    room.notePosition = linklist::state.bufPos;
    redraw();
}

}  // namespace editor::room

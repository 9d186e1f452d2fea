// The picture browser: the pictures of the current game or folder as
// thumbnails, four across and four down, moved through with the keys, the
// mouse and typed numbers, and the one chosen opened as Load opens it.
//
// Every thumbnail is made when the browser opens, in one pass over the
// pictures on one canvas of its own (a game of 256 pictures takes a few tens
// of milliseconds): moving and scrolling only copy them to the screen.
#include "editor/browser.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "editor/commands.h"
#include "editor/editor.h"
#include "game/pictures.h"
#include "picture/linklist.h"
#include "platform/platform.h"
#include "screen/colours.h"
#include "screen/graphics.h"
#include "screen/mouse.h"

namespace editor {

namespace {

using namespace screen::colour;

// The screen: a title row, then four rows of four tiles, then two rows of
// text about the tile selected. A tile is its thumbnail (64×34 at x, y + 1)
// in a frame one pixel wide (shown only when selected, or for the current
// picture) and under it a row of text: the number and the size.
constexpr int columns = 4, rows = 4, perScreen = columns * rows;
constexpr int tileWidth = 80, tileHeight = 44, firstTileY = 8;
constexpr int imageLeft = 8;  // the thumbnail's left within its tile
constexpr int footY = firstTileY + rows * tileHeight;  // 184: two rows of text
constexpr int shownWidth = 2 * thumbWidth;               // 64 screen pixels

// The text under a thumbnail, nine cells: the number (and * for unsaved
// changes) on the left, the size on the right ("12345", or "1024K" when the
// bytes do not fit).
constexpr std::size_t labelCells = 9;
std::string tileLabel(const Thumbnail& t) {
    const std::string left = std::to_string(t.number) + (t.unsaved ? "*" : "");
    std::string size = t.damage.empty() || t.bytes > 0 ? std::to_string(t.bytes) : "";
    if (left.size() + 1 + size.size() > labelCells) size = std::to_string(t.bytes / 1024) + "K";
    std::string label = left;
    if (left.size() + size.size() < labelCells) label += std::string(labelCells - left.size() - size.size(), ' ');
    return (label + size).substr(0, labelCells);
}

std::string sizeInBytes(std::size_t bytes) { return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes"); }

// A row of text in the footer, cut to the screen and filled to its width.
void footLine(std::string text, int y, int fore) {
    text.resize(40, ' ');
    screen::drawString(text, 0, y, fore, black);
}

int tileCount(const Gallery& g) { return int(g.pictures.size()) + (g.newNumber >= 0 ? 1 : 0); }

void drawThumbnail(const ThumbPixels& pixels, int x, int y) {
    std::uint8_t* frame = platform::frameBuffer();
    for (int row = 0; row < thumbHeight; ++row) {
        std::uint8_t* out = frame + (y + row) * platform::screenWidth + x;
        const std::uint8_t* in = pixels.data() + row * thumbWidth;
        for (int col = 0; col < thumbWidth; ++col) out[2 * col] = out[2 * col + 1] = in[col];
    }
}

// Text centred in the thumbnail's place, on line `line` of four.
void centred(const std::string& text, int x, int y, int line, int fore, int back) {
    screen::drawString(text, x + (shownWidth - 8 * int(text.size())) / 2, y + 1 + 8 * line, fore, back);
}

void drawTile(const Gallery& g, int index, int slot, bool selected, bool priority) {
    const int tx = (slot % columns) * tileWidth, ty = firstTileY + (slot / columns) * tileHeight;
    const int x = tx + imageLeft, y = ty + 1;
    screen::drawFilledBox(tx, ty, tx + tileWidth - 1, ty + tileHeight - 1, black);
    if (index >= tileCount(g)) return;
    const bool isNew = index == int(g.pictures.size());
    const Thumbnail* t = isNew ? nullptr : &g.pictures[std::size_t(index)];
    const bool current = t && t->current;
    if (selected || current) screen::drawBox(x - 1, y - 1, x + shownWidth, y + thumbHeight, selected ? white : lightGreen);
    std::string label;
    if (isNew) {
        screen::drawFilledBox(x, y, x + shownWidth - 1, y + thumbHeight - 1, darkGrey);
        centred("new", x, y, 0, white, darkGrey);
        centred("picture", x, y, 1, white, darkGrey);
        centred(std::to_string(g.newNumber), x, y, 2, white, darkGrey);
        label = "new " + std::to_string(g.newNumber);
    } else if (!t->damage.empty()) {
        screen::drawFilledBox(x, y, x + shownWidth - 1, y + thumbHeight - 1, darkGrey);
        centred("damaged", x, y, 1, lightRed, darkGrey);
        label = tileLabel(*t);
    } else {
        drawThumbnail(priority ? t->priority : t->visual, x, y);
        label = tileLabel(*t);
    }
    label.resize(labelCells, ' ');
    const int fore = selected ? black : current ? lightGreen : lightGrey;
    const int back = selected ? (current ? lightGreen : white) : black;
    screen::drawString(label, tx + imageLeft - 4, y + thumbHeight + 1, fore, back);
}

void drawFooter(const Gallery& g, int selected, const std::string& typed) {
    std::string first, second;
    int secondColour = lightGrey;
    if (!typed.empty()) {
        first = "Picture number: " + typed + "_";
        second = "Enter opens, Backspace corrects";
    } else if (selected == int(g.pictures.size()) && g.newNumber >= 0) {
        first = "new picture " + std::to_string(g.newNumber);
        second = "A save puts it into the game.";
    } else if (selected < int(g.pictures.size())) {
        const Thumbnail& t = g.pictures[std::size_t(selected)];
        first = t.name + "  " + sizeInBytes(t.bytes);
        if (!t.damage.empty()) {
            first = t.name + " is damaged:";
            second = t.damage;
            secondColour = lightRed;
        } else if (t.current) {
            second = t.unsaved ? "Being edited, with unsaved changes" : "Being edited";
            secondColour = lightGreen;
        } else {
            second = "Enter opens, TAB priority, Esc back";
        }
    }
    footLine(first, footY, white);
    footLine(second, footY + 8, secondColour);
}

// The tile of screen point (x, y) as an index of the gallery, or -1.
int tileAt(const Gallery& g, int firstRow, int x, int y) {
    if (y < firstTileY || y >= footY || x < 0 || x >= columns * tileWidth) return -1;
    const int index = (firstRow + (y - firstTileY) / tileHeight) * columns + x / tileWidth;
    return index < tileCount(g) ? index : -1;
}

// The tile of picture number `n`, or the first with a larger number, or
// the last tile.
int tileOfNumber(const Gallery& g, int n) {
    for (int i = 0; i < int(g.pictures.size()); ++i)
        if (g.pictures[std::size_t(i)].number >= n) return i;
    return tileCount(g) - 1;
}

int rowCount(const Gallery& g) { return (tileCount(g) + columns - 1) / columns; }

// The first row shown so that `selected` is on the screen, moving as little
// as it can from `firstRow`.
int rowShowing(const Gallery& g, int firstRow, int selected) {
    const int row = selected / columns;
    if (row < firstRow) firstRow = row;
    if (row >= firstRow + rows) firstRow = row - rows + 1;
    return std::clamp(firstRow, 0, std::max(0, rowCount(g) - rows));
}

struct Chosen {
    enum Kind { none, open, fresh } kind = none;
    int index = -1;
};

// Runs the browser on the screen until a picture is chosen or Esc.
Chosen runBrowser(const Gallery& g) {
    const int count = tileCount(g);
    int selected = 0;
    for (int i = 0; i < int(g.pictures.size()); ++i)
        if (g.pictures[std::size_t(i)].current) selected = i;
    int firstRow = rowShowing(g, 0, selected);
    bool priority = false;
    std::string typed;
    bool leftHeld = screen::lastButtons() & 1;
    int pressedTile = -1;  // the tile the last press selected, for a double click
    bool redraw = true;
    auto choose = [&](int index) {
        if (index < int(g.pictures.size()) && !g.pictures[std::size_t(index)].damage.empty()) {
            platform::beep();  // a damaged picture cannot be opened: its reason is shown
            return Chosen{};
        }
        return Chosen{index < int(g.pictures.size()) ? Chosen::open : Chosen::fresh, index};
    };
    for (;;) {
        if (redraw) {
            screen::hideCursor();
            drawBrowser(g, firstRow, selected, priority, typed);
            screen::showCursor();
            redraw = false;
        }
        int move = 0;  // a move of the selection by so many tiles
        if (platform::keyWaiting()) {
            const int ch = platform::readKey();
            redraw = true;
            if (ch == platform::key::esc) return {};
            if (ch == platform::key::enter) {
                if (count == 0) continue;
                if (Chosen c = choose(selected); c.kind != Chosen::none) return c;
                typed.clear();
                continue;
            }
            if (ch == platform::key::tab) {
                priority = !priority;
                continue;
            }
            if (ch >= '0' && ch <= '9') {
                if (typed.size() < 3 && count > 0) {
                    typed += char(ch);
                    selected = tileOfNumber(g, std::stoi(typed));
                    firstRow = rowShowing(g, firstRow, selected);
                }
                continue;
            }
            if (ch == platform::key::backspace) {
                if (!typed.empty()) typed.pop_back();
                if (!typed.empty()) selected = tileOfNumber(g, std::stoi(typed));
                firstRow = rowShowing(g, firstRow, selected);
                continue;
            }
            if (ch != 0) continue;
            typed.clear();
            switch (platform::readKey()) {
                case platform::key::left: move = -1; break;
                case platform::key::right: move = 1; break;
                case platform::key::up: move = -columns; break;
                case platform::key::down: move = columns; break;
                case platform::key::pgUp: move = -perScreen; break;
                case platform::key::pgDn: move = perScreen; break;
                case platform::key::home: move = -count; break;
                case platform::key::end: move = count; break;
                default: break;
            }
        } else {
            const auto [x, y, wheel, pressed] = pollPointer(leftHeld);
            if (wheel != 0) {
                // The wheel scrolls by rows; the selection stays on the screen.
                const int top = std::clamp(firstRow + wheel, 0, std::max(0, rowCount(g) - rows));
                if (top != firstRow) {
                    firstRow = top;
                    selected = std::clamp(selected, firstRow * columns,
                                          std::min(count - 1, (firstRow + rows) * columns - 1));
                    typed.clear();
                    redraw = true;
                }
                continue;
            }
            if (!pressed) {
                platform::idle();
                continue;
            }
            const int hit = tileAt(g, firstRow, x, y);
            if (hit < 0) continue;
            typed.clear();
            const bool twice = platform::mouseClickCount() >= 2 && hit == pressedTile;
            pressedTile = hit;
            selected = hit;
            redraw = true;
            if (twice) {
                screen::hideCursor();
                drawBrowser(g, firstRow, selected, priority, typed);
                screen::showCursor();
                waitForRelease();
                leftHeld = false;
                if (Chosen c = choose(selected); c.kind != Chosen::none) return c;
            }
            continue;
        }
        if (move != 0 && count > 0) {
            selected = std::clamp(selected + move, 0, count - 1);
            firstRow = rowShowing(g, firstRow, selected);
            // PgUp and PgDn turn a whole screen over.
            if (move == perScreen || move == -perScreen)
                firstRow = std::clamp(firstRow + (move > 0 ? rows : -rows), 0, std::max(0, rowCount(g) - rows));
            firstRow = rowShowing(g, firstRow, selected);
        }
    }
}

}  // namespace

void shrinkRaster(const std::array<std::uint8_t, picture::rasterSize>& raster, ThumbPixels& out) {
    for (int by = 0; by < thumbHeight; ++by) {
        const int rowEnd = std::min(picture::picHeight, (by + 1) * thumbScale);
        for (int bx = 0; bx < thumbWidth; ++bx) {
            const std::uint8_t* block = raster.data() + 320 * by * thumbScale + 2 * bx * thumbScale;
            // Most blocks of a room are of one colour (a fill): that colour.
            const std::uint8_t first = block[0];
            bool plain = true;
            for (int y = 0; y < rowEnd - by * thumbScale && plain; ++y)
                for (int x = 0; x < thumbScale; ++x) plain = plain && block[320 * y + 2 * x] == first;
            std::uint8_t best = first;
            if (!plain) {
                // Sixteen counters of 8 bits in two words, kept in registers:
                // colours 0 to 7 in `low`, 8 to 15 in `high`.
                std::uint64_t low = 0, high = 0;
                for (int y = 0; y < rowEnd - by * thumbScale; ++y)
                    for (int x = 0; x < thumbScale; ++x) {
                        const unsigned c = block[320 * y + 2 * x] & 15u;  // a raster holds the sixteen colours
                        const std::uint64_t one = std::uint64_t(1) << ((c & 7) * 8);
                        const std::uint64_t isHigh = std::uint64_t(0) - std::uint64_t(c >> 3);
                        high += one & isHigh;
                        low += one & ~isHigh;
                    }
                unsigned bestCount = 0;
                for (unsigned c = 0; c < 16; ++c) {
                    const unsigned count = unsigned(((c < 8 ? low : high) >> ((c & 7) * 8)) & 0xFF);
                    if (count > bestCount) {  // strictly more: a tie keeps the lower colour
                        bestCount = count;
                        best = std::uint8_t(c);
                    }
                }
            }
            out[std::size_t(by * thumbWidth + bx)] = best;
        }
    }
}

std::string browsedFolder() {
    if (!state.marks.currentFile.empty() && !state.marks.currentDirectory.empty()) return state.marks.currentDirectory;
    if (state.files.game) return state.files.game->folder;
    return absoluteFolder(".");
}

Gallery gatherPictures(const std::string& folder) {
    Gallery g;
    g.folder = folder;
    game::FolderPictures listed;
    try {
        listed = game::listPictures(folder);
    } catch (const std::bad_alloc&) {
        g.error = "not enough memory";
        return g;
    }
    if (!listed.error.empty()) {
        g.error = listed.error;
        return g;
    }
    g.game = listed.game.has_value();
    if (g.game) {
        const game::Game& gm = *listed.game;
        g.place = "AGI v" + std::to_string(gm.version) + " game" + (gm.version == 3 ? " " + gm.id : "") + " in " +
                  folderName(gm.folder);
    } else {
        g.place = folderName(absoluteFolder(folder));
    }
    // The picture being edited is the one of its name in its home.
    const bool home = !state.marks.currentFile.empty() && absoluteFolder(state.marks.currentDirectory) == absoluteFolder(folder);
    auto work = std::make_unique<picture::Canvas>();
    g.pictures.reserve(listed.pictures.size());
    for (const game::PictureFile& p : listed.pictures) {
        Thumbnail t;
        t.number = p.number;
        t.name = p.name;
        if (home && p.name == state.marks.currentFile) {
            t.current = true;
            t.unsaved = hasUnsavedChanges();
            t.bytes = std::size_t(picture::state.bufLen) + 1;
            shrinkRaster(canvas.picture, t.visual);
            shrinkRaster(canvas.priority, t.priority);
            g.pictures.push_back(std::move(t));
            continue;
        }
        std::string error;
        std::optional<std::vector<std::uint8_t>> bytes;
        if (g.game)
            bytes = game::readPicture(*listed.game, p.number, &error);
        else
            bytes = platform::readFileExact(folder + "/" + p.name, &error, picture::maxPictureFileSize);
        if (!bytes) {
            t.damage = error.empty() ? "cannot be read" : error;
        } else {
            t.bytes = bytes->size();
            work->picDrawEnabled = work->priDrawEnabled = false;
            if (const auto unknown = picture::renderCodes(*work, picture::pictureCodes(std::move(*bytes)))) {
                char text[48];
                std::snprintf(text, sizeof text, "unknown code 0x%02X at byte %lld", unknown->code,
                              static_cast<long long>(unknown->offset));
                t.damage = text;
            } else {
                shrinkRaster(work->picture, t.visual);
                shrinkRaster(work->priority, t.priority);
            }
        }
        g.pictures.push_back(std::move(t));
    }
    if (g.game) {
        // The number after the last one; when 255 is taken, the first free.
        const int last = g.pictures.empty() ? -1 : g.pictures.back().number;
        if (last < 255) {
            g.newNumber = last + 1;
        } else {
            for (int n = 0, i = 0; n < 256 && g.newNumber < 0; ++n) {
                while (i < int(g.pictures.size()) && g.pictures[std::size_t(i)].number < n) ++i;
                if (i == int(g.pictures.size()) || g.pictures[std::size_t(i)].number != n) g.newNumber = n;
            }
        }
    }
    return g;
}

void drawBrowser(const Gallery& g, int firstRow, int selected, bool priority, const std::string& typed) {
    // The title row, as the status line: the place, the count, the screen.
    const std::string count = std::to_string(g.pictures.size()) + (g.pictures.size() == 1 ? " picture" : " pictures");
    const std::string shown = priority ? "priority" : "visual";
    const std::size_t room = 40 - shown.size() - 1;
    // A long place is cut, never the count.
    std::string place = g.place;
    if (place.size() + 2 + count.size() > room) place.resize(room > count.size() + 2 ? room - count.size() - 2 : 0);
    std::string title = (place + ": " + count).substr(0, room);
    title.resize(room, ' ');
    screen::drawString(title + " " + shown, 0, 0, black, white);
    for (int slot = 0; slot < perScreen; ++slot) {
        const int index = firstRow * columns + slot;
        drawTile(g, index, slot, index == selected, priority);
    }
    if (tileCount(g) == 0) {
        screen::drawString("No pictures here.", 8, firstTileY + 16, lightGrey, black);
        footLine("", footY, white);
        footLine("Esc goes back.", footY + 8, lightGrey);
        return;
    }
    drawFooter(g, selected, typed);
}

void pictureBrowser() {
    screen::hideCursor();
    Gallery g;
    try {
        g = gatherPictures(browsedFolder());
    } catch (const std::bad_alloc&) {
        g = {};
        g.error = "not enough memory";
    }
    if (!g.error.empty()) {
        reportBox({"The pictures of " + folderName(browsedFolder()) + " cannot be shown.", "(" + g.error + ")"});
        updateScreen();
        screen::showCursor();
        return;
    }
    screen::drawFilledBox(0, 0, platform::screenWidth - 1, platform::screenHeight - 1, black);
    const Chosen chosen = runBrowser(g);
    screen::hideCursor();
    returnToEditorScreen();
    drawStatusLine(state.marks.tool, state.marks.vColour, state.marks.pColour, state.view.mouseX, state.view.mouseY);
    showPos();
    screen::showCursor();
    if (chosen.kind == Chosen::none || !mayDiscard()) return;
    clearSelection();
    if (chosen.kind == Chosen::open) {
        loadNeighbourPicture(g.folder, g.pictures[std::size_t(chosen.index)].name);
    } else {
        // A new picture that belongs to the game as number n: Ctrl+S puts it
        // there. The dialogs are in the game, as after opening one of its
        // pictures.
        std::string error;
        if (chdir(g.folder.c_str()) != 0 || !openGameFolder(".", nullptr, &error)) {
            screen::hideCursor();
            reportBox({"The game in " + folderName(g.folder) + " cannot be opened.",
                       "(" + (error.empty() ? std::string("its folder cannot be entered") : error) + ")"});
            updateScreen();
            screen::showCursor();
            return;
        }
        newPicture();
        state.marks.currentFile = game::pictureFileName(g.newNumber);
        state.marks.currentDirectory = absoluteFolder(g.folder);
        afterChange();
    }
    adjustStatusLine();
    showPos();
    state.marks.firstClick = true;
    state.marks.numClicks = state.marks.stepClicks = 0;
}

}  // namespace editor

// The picture browser (View, Pictures; Ctrl+O): every picture of the
// current game or folder as a thumbnail, to find one and open it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/agicode.h"

namespace editor {

// A thumbnail is the picture scaled down by 5 each way: each block of 5×5
// picture pixels becomes one pixel of the colour most of the block has
// (of a tie, the lower colour number). The most common colour
// keeps the large areas a room is made of and their edges where they are,
// as taking every fifth pixel would not (a one-pixel line falls on a taken
// pixel or vanishes by chance, and a texture turns into noise). The last
// row of blocks holds the picture's last 3 rows. On the screen a thumbnail
// pixel is two pixels wide, as the picture's are: 64×34.
constexpr int thumbScale = 5;
constexpr int thumbWidth = picture::picWidth / thumbScale;                      // 32
constexpr int thumbHeight = (picture::picHeight + thumbScale - 1) / thumbScale;  // 34
using ThumbPixels = std::array<std::uint8_t, thumbWidth * thumbHeight>;

struct Thumbnail {
    int number = 0;
    std::string name;        // as listed: PICTURE.n in a game, the file's real name in a folder
    std::size_t bytes = 0;   // the picture's size as a file holds it (with the closing 0xFF)
    std::string damage;      // why it cannot be opened ("unknown code 0xFB at byte 7"); empty when it can
    bool current = false;    // the picture being edited: its thumbnail is the editor's canvas
    bool unsaved = false;    // the current picture has unsaved changes
    ThumbPixels visual{}, priority{};
};

// What the browser shows: the pictures of a game or folder, the place's
// name, and in a game the number a new picture would take (-1: none free).
struct Gallery {
    std::string folder;      // absolute, or as given
    bool game = false;
    std::string place;       // "AGI v3 game XY in KQ1", "PICS"
    std::vector<Thumbnail> pictures;
    int newNumber = -1;
    std::string error;       // why the folder or game cannot be read
};

// The raster (visual or priority, 320 bytes a row) of a canvas scaled down.
void shrinkRaster(const std::array<std::uint8_t, picture::rasterSize>& raster, ThumbPixels& out);
// The pictures of `folder` (a game or a plain folder): each read, checked
// and rendered into one canvas in turn and shrunk; the picture being edited
// (the same name in its home) from the editor's canvas as it stands.
Gallery gatherPictures(const std::string& folder);
// The folder the browser shows: the picture's home, or with none the game
// being worked on, or the dialogs' folder.
std::string browsedFolder();
// The browser's screen of `gallery` with the first shown row `firstRow`,
// entry `selected` (the pictures, then a new picture's tile) marked, the
// priority thumbnails when `priority`, and the footer's `typed` number.
void drawBrowser(const Gallery& gallery, int firstRow, int selected, bool priority, const std::string& typed);
// View, Pictures and Ctrl+O: the browser; Enter or a double click opens the
// picture selected as Load does (asking first about unsaved changes), Esc
// goes back with nothing changed.
void pictureBrowser();

}  // namespace editor

// The picture renderer: the visual and priority rasters with their drawing
// state, lines, flood fill, brush patterns, the picture interpreter and the
// picture files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/codes.h"
#include "picture/linklist.h"

namespace picture {

constexpr int rasterSize = 55000;        // bytes allocated per raster
constexpr int rasterBytes = 320 * 168;   // bytes in use: 168 rows of 320
constexpr int picWidth = 160;            // AGI pixels a row
constexpr int picHeight = 168;           // rows

constexpr std::uint8_t unpaintedPicture = 15;  // the visual raster's clear value
constexpr std::uint8_t unpaintedPriority = 4;  // the priority raster's clear value

// The fill queue has room for every position a fill can ever queue: the seed
// and at most four neighbours of each painted pixel, two bytes (x, y) each,
// plus the one slot that tells a full ring from an empty one. So no fill can
// ever overflow it.
constexpr int fillQueueSize = 2 * (1 + 4 * picWidth * picHeight) + 1;

// What a rendering draws into: the two rasters and the drawing state of the
// interpreter (colours, enables, brush), with the fill's work queue. Every
// function of the renderer draws into the canvas it is given: the editor
// keeps one canvas as its picture; a check before loading, a command-line
// render or a preview make their own and throw it away.
struct Canvas {
    std::array<std::uint8_t, rasterSize> picture{};
    std::array<std::uint8_t, rasterSize> priority{};
    std::uint8_t picColour = 0, priColour = 0;
    bool picDrawEnabled = false, priDrawEnabled = false;
    std::uint8_t patCode = 0, patNum = 0;

    // While a rendering runs: the node where the codes in front of the
    // cursor end. getCode answers the end of the list there, so that no
    // action reads past the cursor, whatever it takes as its arguments.
    const picCodeNode* readEnd = nullptr;

    // The flood fill's ring of queued positions.
    std::array<std::uint8_t, fillQueueSize> buf{};
    std::uint32_t rpos = 0, spos = 0;
};

// An action code the interpreter does not know, where it stands in the list.
struct UnknownCode {
    std::uint8_t code;
    std::int64_t offset;  // index of the code in the list, from 0
};
// What a message says of it: "unknown picture code 0xFB at byte offset 7".
std::string describe(const UnknownCode& unknown);

// Reads a code list from `at` up to, not including, `stop` (null: to the
// end of the list). Past the stop the reader answers 0xFF, the end of a
// picture, so a rendering never reads beyond the cursor.
struct CodeReader {
    picCodeNode* at;
    const picCodeNode* stop = nullptr;

    bool atEnd() const { return !at || at == stop; }
    std::uint8_t next() {
        if (atEnd()) return code::pictureEnd;
        const std::uint8_t code = at->node;
        at = at->next;
        return code;
    }
};

// ---- rasters ------------------------------------------------------------------
void clearRasters(Canvas& canvas);  // picture to 15, priority to 4

// Pixel writes and reads in AGI coordinates; outside 0..159 x 0..167 a
// write stores nothing and a read answers 0.
void picPSet(Canvas& canvas, int x, int y);  // the visual raster, in its colour, enabled or not
void priPSet(Canvas& canvas, int x, int y);  // the priority raster, in its colour, enabled or not
void pset(Canvas& canvas, int x, int y);     // into each enabled raster, in its colour
std::uint8_t picGetPixel(const Canvas& canvas, int x, int y);
std::uint8_t priGetPixel(const Canvas& canvas, int x, int y);

// ---- reading codes ----------------------------------------------------------
// The code at the reading position, which moves on; at the end of the list
// 0xFF, the position staying.
std::uint8_t getCode(picCodeNode** temp);

// ---- lines --------------------------------------------------------------------
void drawline(Canvas& canvas, int x1, int y1, int x2, int y2);
void yCorner(Canvas& canvas, CodeReader& codes);       // 0xF4
void xCorner(Canvas& canvas, CodeReader& codes);       // 0xF5
void absoluteLine(Canvas& canvas, CodeReader& codes);  // 0xF6
void relativeDraw(Canvas& canvas, CodeReader& codes);  // 0xF7

// ---- flood fill -----------------------------------------------------------------
void qstore(Canvas& canvas, std::uint8_t q);
std::uint8_t qretrieve(Canvas& canvas);  // 0xFF when the queue is empty
bool okToFill(const Canvas& canvas, std::uint8_t x, std::uint8_t y);
void agiFill(Canvas& canvas, std::uint8_t x, std::uint8_t y);
void fill(Canvas& canvas, CodeReader& codes);  // 0xF8

// ---- brush patterns ---------------------------------------------------------------
void plotPattern(Canvas& canvas, std::uint8_t x, std::uint8_t y);
void plotBrush(Canvas& canvas, CodeReader& codes);  // 0xFA

// ---- the interpreter --------------------------------------------------------------
// Renders the codes from `first` up to `stop` (null: the whole list) into
// the canvas, as if the list ended at `stop`: its rasters cleared, the
// colours 0, the brush a solid circle of size 0 with pattern number 0, the
// drawing enables as the canvas holds them (the caller clears them). Stops
// at an unknown code and reports it, its offset counted from `first`.
std::optional<UnknownCode> renderCodes(Canvas& canvas, picCodeNode* first, const picCodeNode* stop);
// Renders a whole code stream into the canvas.
std::optional<UnknownCode> renderCodes(Canvas& canvas, const std::vector<std::uint8_t>& codes);
// Draws the codes onto the canvas as it stands, as if they followed the codes
// drawn into it before: its rasters, colours, enables and brush are kept.
std::optional<UnknownCode> continueCodes(Canvas& canvas, const std::vector<std::uint8_t>& codes);
// Renders the codes in front of the cursor into the canvas, as renderCodes
// does; stops at an unknown code and reports it. patCode and patNum are left
// as they were.
std::optional<UnknownCode> drawPicture(Canvas& canvas);
// The first code of `codes` that a rendering would stop at, if any; no state
// of the editor changes.
std::optional<UnknownCode> checkPicture(const std::vector<std::uint8_t>& codes);

// ---- picture files ------------------------------------------------------------------
// The largest picture file read: sixteen times the largest picture a game
// can hold. A larger file is refused before it is read.
constexpr std::size_t maxPictureFileSize = std::size_t(1) << 20;
// The codes of a picture file's bytes: those before the first 0xFF.
std::vector<std::uint8_t> pictureCodes(std::vector<std::uint8_t> bytes);
// The codes of a picture file: its bytes up to the first 0xFF or the end of
// the file. Nothing else is touched. `fileName` is a DOS-style path, or with
// `exactName` the file's real name as it stands (a name listed from a
// directory, which may hold a backslash).
std::optional<std::vector<std::uint8_t>> readPicture(const std::string& fileName,
                                                     std::string* error = nullptr, bool exactName = false);
// Replaces the code list by `codes`, cursor at the end. On failure (no
// memory) the list is left as it was.
bool storePicture(const std::vector<std::uint8_t>& codes, std::string* error = nullptr);
// readPicture, then storePicture: the list holds the file's codes, cursor at
// the end. When the file cannot be read the list is left as it was.
bool loadPicture(const std::string& fileName, std::string* error = nullptr);
// Writes every code of the list and the closing 0xFF. The file is replaced
// only when all of it was written; an existing file is otherwise unchanged.
// A picture whose file would pass maxPictureFileSize is refused.
// `exactName` as for readPicture.
bool savePicture(const std::string& fileName, std::string* error = nullptr, bool exactName = false);

}  // namespace picture

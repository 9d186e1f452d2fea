// The picture renderer: the visual and priority rasters with their drawing
// state, lines, flood fill, brush patterns, the picture interpreter and the
// picture files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "linklist.h"

namespace agicode {

constexpr int rasterSize = 55000;        // bytes allocated per raster
constexpr int rasterBytes = 320 * 168;   // bytes in use: 168 rows of 320
constexpr int pictureAreaOffset = 2880;  // screen row 9

struct State {
    std::array<std::uint8_t, rasterSize> picture{};
    std::array<std::uint8_t, rasterSize> priority{};
    std::uint8_t picColour = 0, priColour = 0;
    bool picDrawEnabled = false, priDrawEnabled = false;
    bool priorityScreen = false;  // the priority raster is the one shown
    bool backAvail = false;       // a background image was loaded
    bool backEnabled = false;     // the background shows through unpainted pixels
    std::uint8_t* vgaScreen = nullptr;  // background buffer, rasterSize bytes, or null
    std::uint8_t patCode = 0, patNum = 0;
};

extern State state;

// An action code the interpreter does not know, where it stands in the list.
struct UnknownCode {
    std::uint8_t code;
    std::int64_t offset;  // index of the code in the list, from 0
};

void graphicsScreen();
void initAGIScreen();
void closeAGIScreen();
void showPicture();
void showPriority();

std::uint8_t getCode(picCodeNode** temp);
// Renders the codes in front of the cursor into both rasters; stops at an
// unknown code and reports it.
std::optional<UnknownCode> drawPicture();

}  // namespace agicode

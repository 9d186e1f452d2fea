// The tracing image as the screen shows it: palette indices in the rasters'
// layout, image colour k shown as palette index k + 16, and the image's
// palette. A 256-colour PCX image and every other kind are decoded by the
// image layer; the image is a value that its holder keeps, and the palette is
// set from it when it is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "picture/agicode.h"

namespace screen {

struct RGB_Rec {
    std::uint8_t Red, Green, Blue;  // 0..63
};

struct Palette_Info {
    RGB_Rec Pall[256];
};

// A tracing image ready to show.
struct Background {
    // rasterSize palette indices, 16..255; index 16 where the image does not reach.
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(picture::rasterSize, 16);
    Palette_Info Pal{};  // the image's palette, 6-bit components
};

// The padding a line may have beyond the image width, in bytes.
constexpr long maxLinePadding = image::pcxMaxLinePadding;

// What makes a PCX header unusable as a tracing image, or empty when it is
// one: the PCX signature, run-length encoding, 8 bits per pixel in one
// plane, a line length that fits the width (at most maxLinePadding more),
// and room for the 256-colour palette in a file of `length` bytes.
std::string checkHeader(const std::uint8_t* header, long length);

// Decodes a 256-colour PCX image into `into` with its top left corner at
// (x1, y1), palette included. 1 when the file was read and decoded, 0 when it
// could not be read or is not a usable image: then `error` says why and
// `into` is unchanged. Only the bytes between the header and the palette are
// decoded.
int LoadPCX(Background& into, int x1, int y1, const std::string& fname, std::string* error = nullptr);
// The same for an image held in memory.
int LoadPCX(Background& into, int x1, int y1, const std::uint8_t* data, std::size_t size,
            std::string* error = nullptr);

// Any tracing image, told apart by its content: a 256-colour PCX image as
// LoadPCX at (0, 0), every other kind decoded and placed by image::decode.
// 1 when it was loaded into `into`; 0 with the reason in `error`, `into`
// unchanged.
int loadImage(Background& into, const std::string& fname, const image::Options& options,
              std::string* error = nullptr);
int loadImage(Background& into, const std::uint8_t* data, std::size_t size, const image::Options& options,
              std::string* error = nullptr);

void SetRGBPal(const Palette_Info& pal);  // palette entries 16..255 from colours 0..239
void restorePal(const Background& image);  // the palette of the image shown
// Palette index (16..255) of the nearest of the palette's colours 0..239.
int closeCol(const Palette_Info& pal, int col);

}  // namespace screen

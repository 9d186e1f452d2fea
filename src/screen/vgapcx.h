// The tracing image: decoded into the background buffer in the rasters'
// layout, image colour k shown as palette index k + 16. A 256-colour PCX
// image is decoded here; every other kind by the image layer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "image/image.h"

namespace vgapcx {

struct RGB_Rec {
    std::uint8_t Red, Green, Blue;  // 0..63 once loaded
};

struct Palette_Info {
    RGB_Rec Pall[256];
};

struct PCX_Win {
    std::uint16_t x1, y1, x2, y2;
};

// The 128-byte header, fields in file order.
struct PCX_Hdr {
    std::uint8_t manaf, Vers, Encode, BPP;
    PCX_Win Window;
    std::uint16_t HDPI, VDPI;
    std::uint8_t ColorMap[48];
    std::uint8_t Res, NPlanes;
    std::uint16_t BytesPerLine, PaletteInfo, HScreenSize, VScreenSize;
    std::uint8_t Filler[54];
};

constexpr int bufferSize = 751;

struct State {
    Palette_Info Pal{};        // the image's palette, 6-bit components; zero until loaded
    std::uint8_t buff[bufferSize]{};
    std::uint16_t countb = 0;  // next byte to take from buff
    std::uint16_t maxb = 0;    // bytes the buffer was last filled with
    std::FILE* f = nullptr;
    long dataLeft = 0;         // image data bytes not yet read from f
};

extern State state;

// The padding a line may have beyond the image width, in bytes.
constexpr long maxLinePadding = 7;

// What makes a PCX header unusable as a tracing image, or empty when it is
// one: the PCX signature, run-length encoding, 8 bits per pixel in one
// plane, a line length that fits the width (at most maxLinePadding more),
// and room for the 256-colour palette in a file of `length` bytes.
std::string checkHeader(const std::uint8_t* header, long length);

// Decodes the image into the background buffer (agicode::state.vgaScreen)
// with its top left corner at (x1, y1), and loads its palette. 1 when the
// file was opened and decoded, 0 when it could not be read or is not a
// usable image: then `error` says why and nothing has changed. Only the
// bytes between the header and the palette are decoded.
int LoadPCX(int x1, int y1, const std::string& fname, std::string* error = nullptr);
// The same for an image held in memory.
int LoadPCX(int x1, int y1, const std::uint8_t* data, std::size_t size, std::string* error = nullptr);
// The same for an open stream, which it closes.
int loadStream(int x1, int y1, std::FILE* f, std::string* error);

// Any tracing image, told apart by its content: a 256-colour PCX image as
// LoadPCX at (0, 0), every other kind decoded and placed by image::decode.
// 1 when it was loaded into the background buffer (which must exist) and
// the palette; 0 with the reason in `error`, nothing changed.
int loadImage(const std::string& fname, const image::Options& options, std::string* error = nullptr);
int loadImage(const std::uint8_t* data, std::size_t size, const image::Options& options,
              std::string* error = nullptr);

void SetRGBPal(const Palette_Info& pal);  // palette entries 16..255 from colours 0..239
void restorePal();
int closeCol(int col);  // palette index (16..255) of the nearest of PCX colours 0..239
// The next byte of the image data; false at the end of the file.
bool GetByte(std::uint8_t* a);
long getFLength(std::FILE* aFile);  // leaves the read position at the start

}  // namespace vgapcx

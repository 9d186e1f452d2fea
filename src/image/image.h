// Tracing images of every common kind: PNG, JPEG, BMP, GIF (the first frame)
// and 24-bit PCX, decoded from memory, placed in the picture area and reduced
// to the palette entries the editor leaves free (240 of them).
//
// Decoding uses stb_image (libstb-dev): one well-kept library that reads all
// of these kinds from memory, reports their size from the header alone, and
// has no global state to set up. Scaling uses stb_image_resize, reduction
// libimagequant. The 24-bit PCX kind, which no such library reads, is
// decoded here: the same run-length coding as the 8-bit kind, three planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace image {

// An image of more pixels than this is refused, by its header's claim too.
constexpr long long maxPixels = 100'000'000;
// The most pixels any kind of image read here holds in one byte of its file.
constexpr long long maxPixelsPerByte = 8'400;
// The largest file read as an image.
constexpr std::size_t maxFileBytes = std::size_t(512) * 1024 * 1024;

// The picture area in screen pixels; a picture pixel is two of them across.
constexpr int areaWidth = 320;
constexpr int areaHeight = 168;
constexpr int pictureWidth = 160;
// The palette entries an image may use.
constexpr int freeColours = 240;

enum class Kind { unknown, png, jpeg, bmp, gif, pcx };

// What the first bytes say the file is.
Kind sniff(const std::uint8_t* data, std::size_t size);
const char* kindName(Kind kind);  // "PNG", "JPEG"...

struct Options {
    bool dither = false;   // dither an image reduced to the free colours
    bool stretch = false;  // fill the picture area instead of fitting into it
};

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The image as the picture area shows it: areaWidth x areaHeight colour
// numbers, each an index into `palette` (at most freeColours entries; a
// 256-colour PCX image keeps all 256 of its file, its pixels below 240).
struct Tracing {
    std::vector<std::uint8_t> pixels;
    std::vector<Rgb> palette;
};

// The width and height an image's header claims; false with the reason when
// the header cannot be read.
bool claimedSize(const std::uint8_t* data, std::size_t size, int& width, int& height, std::string& error);

// Decodes an image and places it: an image of exactly 160x168 one picture
// pixel per image pixel; of exactly 320x168 or 320x200 pixel for pixel from
// the top left; any other fitted into the picture area keeping its
// proportions and centred (or stretched over it), the area it leaves black.
// Transparent pixels are shown over black. An image of at most 240 colours
// keeps them exactly; one of more is reduced to 240. False with the reason
// when the data is no image, a damaged one, or one of more than maxPixels.
bool decode(const std::uint8_t* data, std::size_t size, const Options& options, Tracing& out,
            std::string& error);

// The reduction where libimagequant is not at hand (the web page): width x
// height RGBA pixels (alpha ignored) to a fixed cube of 6 reds, 8 greens and
// 5 blues, 240 entries, each pixel to the nearest level; with `dither` the
// error spreads to the neighbours (Floyd and Steinberg).
void reduceToCube(const std::uint8_t* rgba, int width, int height, bool dither, std::vector<std::uint8_t>& numbers,
                  std::vector<Rgb>& palette);

// ---- the 256-colour PCX image ------------------------------------------------
// Its colours are taken as they are: colour k of the image is colour number
// k, and a colour of 240 or more (the editor's own range) becomes the
// nearest of colours 0..239.

// The padding a line may have beyond the image width, in bytes.
constexpr long pcxMaxLinePadding = 7;

// What makes a PCX header (its first 128 bytes) unusable as a tracing image,
// or empty when it is one: the PCX signature, run-length encoding, 8 bits per
// pixel in one plane, a line length that fits the width (at most
// pcxMaxLinePadding more), and room for the 256-colour palette in a file of
// `length` bytes.
std::string checkPcxHeader(const std::uint8_t* header, long length);

// Decodes a 256-colour PCX image held in memory with its top left corner at
// (x1, y1) of the picture area: `out` gets areaWidth x areaHeight colour
// numbers (0 where the image does not reach) and the file's 256 colours.
// Only the bytes between the header and the palette are decoded; data that
// ends early leaves the rest at 0. False with the reason when the data is no
// usable image: then `out` is unchanged.
bool decodePcx256(const std::uint8_t* data, std::size_t size, int x1, int y1, Tracing& out, std::string& error);

// The number (0..239) of the colour of `palette` nearest to colour `col`,
// compared as the screen shows them (six bits a component); the last of
// 0..239 when none is nearer than 1000.
int nearestFreeColour(const std::vector<Rgb>& palette, int col);

}  // namespace image

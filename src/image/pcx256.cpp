// The 256-colour PCX image, decoded from memory: run-length coded rows of
// one byte a pixel, and the palette in the last 769 bytes of the file.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "image/image.h"

namespace image {

namespace {

// Turns a run-length coded PCX image into colour numbers for the picture area. decodePcx256 is the
// way in: it checks the length, has checkPcxHeader judge the header, tests the palette marker,
// reads the 256 colours, then hands the bytes between header and palette to decodeRows. Pixels of
// 240 and up go through nearestFreeColour there, so the palette must be filled before the rows are
// decoded. The result is built aside and moved into `out` last, which leaves `out` alone on
// failure.
constexpr long headerSize = 128;
constexpr long paletteBlock = 769;  // marker byte and 256 colours at the end of the file

struct Header {
    std::uint8_t signature, encoding, bitsPerPixel, planes;
    std::uint16_t x1, y1, x2, y2;
    std::uint16_t bytesPerLine;
};

Header parseHeader(const std::uint8_t* h) {
    // Words are stored low byte first: bytes 0x3F 0x01 give 0x013F, 319. Word 66 makes byte 67 the
    // last one read, so `h` must hold at least 68 bytes.
    auto word = [h](int at) { return std::uint16_t(h[at] | h[at + 1] << 8); };
    return {h[0], h[2], h[3], h[65], word(4), word(6), word(8), word(10), word(66)};
}

// The image data, a byte at a time; false at its end.
struct DataReader {
    const std::uint8_t* at;
    const std::uint8_t* end;
    bool next(std::uint8_t& b) {
        if (at == end) return false;
        b = *at++;
        return true;
    }
};

// Decodes the run-length data: the image's own rows and columns, at most the
// picture area; everything else keeps colour 0.
void decodeRows(const Header& pcx, int x1, int y1, DataReader data, const std::vector<Rgb>& palette,
                std::vector<std::uint8_t>& pixels) {
    const long lineBytes = long(pcx.planes) * long(pcx.bytesPerLine);
    // The corners are inclusive: x1 = 0 and x2 = 319 make 320 columns.
    const int imageWidth = int(pcx.x2) - int(pcx.x1) + 1;
    const int imageHeight = int(pcx.y2) - int(pcx.y1) + 1;
    const int columns = std::clamp(imageWidth, 0, areaWidth);
    const int rows = std::clamp(imageHeight, 0, areaHeight);
    for (int row = 0; row < rows; ++row) {
        const int y = y1 + row;
        int x = x1;
        long used = 0;
        // A row ends when its coded bytes reach lineBytes, padding included, not at the image
        // width. What a run has beyond that is not carried into the next row.
        do {
            std::uint8_t b = 0;
            int count = 1;
            if (!data.next(b)) return;  // the data ends here
            // Two top bits set mark a run, the low six its count: 0xC5 0x07 is five pixels of 7. A
            // single pixel of 0xC0 or more therefore has to come as a run of one.
            if ((b & 0xC0) == 0xC0) {
                count = b & 0x3F;
                if (!data.next(b)) return;
            }
            const std::uint8_t pixel = b < 0xF0 ? b : std::uint8_t(nearestFreeColour(palette, b));
            // x moves on even where nothing is stored: with x1 = -10 the first ten pixels fall off
            // the left edge.
            for (int n = 0; n < count; ++n, ++x)
                if (x >= 0 && x < x1 + columns && x < areaWidth && y >= 0 && y < areaHeight)
                    pixels[std::size_t(x + areaWidth * y)] = pixel;
            used += count;
        } while (used < lineBytes);
    }
}

}  // namespace

int nearestFreeColour(const std::vector<Rgb>& palette, int col) {
    auto six = [&palette](int c) {
        const Rgb rgb = std::size_t(c) < palette.size() ? palette[std::size_t(c)] : Rgb{0, 0, 0};
        return Rgb{std::uint8_t(rgb.r / 4), std::uint8_t(rgb.g / 4), std::uint8_t(rgb.b / 4)};
    };
    const Rgb target = six(col & 0xFF);
    // Six-bit components differ by 63 at most, so no gap exceeds 63 and colour 0 replaces these
    // start values at once.
    int minGap = 1000, bestMatch = freeColours - 1;
    for (int c = 0; c < freeColours; ++c) {
        const Rgb rgb = six(c);
        const int gap =
            (std::abs(rgb.r - target.r) + std::abs(rgb.g - target.g) + std::abs(rgb.b - target.b)) / 3;
        // Strictly less, so of equal gaps the lowest colour number wins.
        if (gap < minGap) {
            minGap = gap;
            bestMatch = c;
        }
    }
    return bestMatch;
}

std::string checkPcxHeader(const std::uint8_t* h, long length) {
    const Header pcx = parseHeader(h);
    if (pcx.signature != 0x0A) return "not a PCX image (no PCX signature)";
    if (pcx.encoding != 1) return "not run-length encoded (uncompressed PCX)";
    if (pcx.bitsPerPixel != 8 || pcx.planes != 1)
        return std::to_string(pcx.bitsPerPixel) + " bits per pixel in " + std::to_string(pcx.planes) +
               (pcx.planes == 1 ? " plane" : " planes") + ", not 8 bits in one plane (256 colours)";
    if (pcx.x2 < pcx.x1 || pcx.y2 < pcx.y1) return "an image of no size";
    const long width = long(pcx.x2) - long(pcx.x1) + 1;
    if (pcx.bytesPerLine < width || pcx.bytesPerLine > width + pcxMaxLinePadding)
        return "a line length of " + std::to_string(pcx.bytesPerLine) + " bytes for an image " +
               std::to_string(width) + " pixels wide";
    if (length < headerSize + paletteBlock) return "no 256-colour palette at its end";
    return "";
}

bool decodePcx256(const std::uint8_t* data, std::size_t size, int x1, int y1, Tracing& out, std::string& error) {
    const long length = long(size);
    std::string problem;
    // The order counts: the header is parsed only once 128 bytes are known to be there, and the
    // marker is looked up only after checkPcxHeader has made sure of 897 bytes (128 + 769).
    if (length == 0)
        problem = "the file is empty";
    else if (length < headerSize)
        problem = "too short for a PCX header";
    else if (!(problem = checkPcxHeader(data, length)).empty())
        ;
    else if (data[length - paletteBlock] != 0x0C)
        problem = "no 256-colour palette at its end";
    if (!problem.empty()) {
        error = problem;
        return false;
    }
    Tracing image;
    image.palette.resize(256);
    const std::uint8_t* block = data + length - paletteBlock + 1;
    for (std::size_t c = 0; c < 256; ++c) image.palette[c] = {block[3 * c], block[3 * c + 1], block[3 * c + 2]};
    image.pixels.assign(std::size_t(areaWidth) * areaHeight, 0);
    // The image data lies between the header and the palette.
    decodeRows(parseHeader(data), x1, y1, {data + headerSize, data + length - paletteBlock}, image.palette,
               image.pixels);
    out = std::move(image);
    return true;
}

}  // namespace image

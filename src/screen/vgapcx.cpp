#include "screen/vgapcx.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "picture/agicode.h"
#include "platform/platform.h"

namespace vgapcx {

State state;

namespace {

constexpr int XSize = 320;  // the area decoded: the picture area
constexpr int YSize = 168;
constexpr long paletteBlock = 769;  // marker byte and 256 colours at the end of the file
constexpr long headerSize = 128;

PCX_Hdr parseHeader(const std::uint8_t* h) {
    auto word = [h](int at) { return std::uint16_t(h[at] | h[at + 1] << 8); };
    PCX_Hdr pcx{};
    pcx.manaf = h[0];
    pcx.Vers = h[1];
    pcx.Encode = h[2];
    pcx.BPP = h[3];
    pcx.Window = {word(4), word(6), word(8), word(10)};
    pcx.HDPI = word(12);
    pcx.VDPI = word(14);
    std::copy(h + 16, h + 64, pcx.ColorMap);
    pcx.Res = h[64];
    pcx.NPlanes = h[65];
    pcx.BytesPerLine = word(66);
    pcx.PaletteInfo = word(68);
    pcx.HScreenSize = word(70);
    pcx.VScreenSize = word(72);
    std::copy(h + 74, h + 128, pcx.Filler);
    return pcx;
}

void readPalette(std::FILE* f, long length) {
    if (length < paletteBlock || std::fseek(f, length - paletteBlock, SEEK_SET) != 0) return;
    std::uint8_t block[paletteBlock];
    if (std::fread(block, 1, sizeof block, f) != sizeof block || block[0] != 0x0C) return;
    for (int c = 0; c < 256; ++c)
        state.Pal.Pall[c] = {std::uint8_t(block[1 + 3 * c] / 4), std::uint8_t(block[2 + 3 * c] / 4),
                             std::uint8_t(block[3 + 3 * c] / 4)};
    SetRGBPal(state.Pal);
}

// Decodes the run-length data into the background buffer: the image's own
// rows and columns, at most the picture area; everything else keeps index 16.
void decode(const PCX_Hdr& pcx, int x1, int y1, std::uint8_t* background) {
    const long TBytes = long(pcx.NPlanes) * long(pcx.BytesPerLine);
    const int imageWidth = int(pcx.Window.x2) - int(pcx.Window.x1) + 1;
    const int imageHeight = int(pcx.Window.y2) - int(pcx.Window.y1) + 1;
    const int columns = std::clamp(imageWidth, 0, XSize);
    const int rows = std::clamp(imageHeight, 0, YSize);
    for (int row = 0; row < rows; ++row) {
        const int y = y1 + row;
        int x = x1;
        long bused = 0;
        do {
            std::uint8_t b = 0;
            int count = 1;
            if (!GetByte(&b)) return;  // the data ends here
            if ((b & 0xC0) == 0xC0) {
                count = b & 0x3F;
                if (!GetByte(&b)) return;
            }
            const std::uint8_t pixel = b < 0xF0 ? std::uint8_t(b + 16) : std::uint8_t(closeCol(b));
            for (int n = 0; n < count; ++n, ++x)
                if (x >= 0 && x < x1 + columns && x < XSize && y >= 0 && y < YSize)
                    background[x + XSize * y] = pixel;
            bused += count;
        } while (bused < TBytes);
    }
}

}  // namespace

long getFLength(std::FILE* aFile) {
    if (std::fseek(aFile, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(aFile);
    std::fseek(aFile, 0, SEEK_SET);
    return length;
}

bool GetByte(std::uint8_t* a) {
    if (state.countb == state.maxb) {
        const long want = std::min<long>(bufferSize, state.dataLeft);
        state.maxb = want > 0 ? std::uint16_t(std::fread(state.buff, 1, std::size_t(want), state.f)) : 0;
        state.dataLeft -= state.maxb;
        state.countb = 0;
        if (state.maxb == 0) return false;
    }
    *a = state.buff[state.countb++];
    return true;
}

int closeCol(int col) {
    const RGB_Rec& target = state.Pal.Pall[col & 0xFF];
    int minGap = 1000, bestMatch = 239;
    for (int cNum = 0; cNum <= 239; ++cNum) {
        const RGB_Rec& c = state.Pal.Pall[cNum];
        const int gap = (std::abs(c.Red - target.Red) + std::abs(c.Green - target.Green) +
                         std::abs(c.Blue - target.Blue)) / 3;
        if (gap < minGap) {
            minGap = gap;
            bestMatch = cNum;
        }
    }
    return bestMatch + 16;
}

void SetRGBPal(const Palette_Info& pal) {
    platform::Rgb6 entries[240];
    for (int i = 0; i < 240; ++i) entries[i] = {pal.Pall[i].Red, pal.Pall[i].Green, pal.Pall[i].Blue};
    platform::setPalette(16, 240, entries);
}

void restorePal() { SetRGBPal(state.Pal); }

std::string checkHeader(const std::uint8_t* h, long length) {
    const PCX_Hdr pcx = parseHeader(h);
    if (pcx.manaf != 0x0A) return "not a PCX image (no PCX signature)";
    if (pcx.Encode != 1) return "not run-length encoded (uncompressed PCX)";
    if (pcx.BPP != 8 || pcx.NPlanes != 1)
        return std::to_string(pcx.BPP) + " bits per pixel in " + std::to_string(pcx.NPlanes) +
               (pcx.NPlanes == 1 ? " plane" : " planes") + ", not 8 bits in one plane (256 colours)";
    if (pcx.Window.x2 < pcx.Window.x1 || pcx.Window.y2 < pcx.Window.y1) return "an image of no size";
    const long width = long(pcx.Window.x2) - long(pcx.Window.x1) + 1;
    if (pcx.BytesPerLine < width || pcx.BytesPerLine > width + maxLinePadding)
        return "a line length of " + std::to_string(pcx.BytesPerLine) + " bytes for an image " +
               std::to_string(width) + " pixels wide";
    if (length < headerSize + paletteBlock) return "no 256-colour palette at its end";
    return "";
}

int LoadPCX(int x1, int y1, const std::string& fname, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return 0;
    };
    state.countb = state.maxb = 0;
    state.dataLeft = 0;
    auto path = platform::resolvePath(fname);
    if (!path) return fail("No such file or directory");
    // Decided on the opened file itself; opening never waits on a FIFO.
    const int fd = open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return fail(S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file");
    }
    std::FILE* f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return fail(std::strerror(errno));
    }
    return loadStream(x1, y1, f, error);
}

int LoadPCX(int x1, int y1, const std::uint8_t* data, std::size_t size, std::string* error) {
    state.countb = state.maxb = 0;
    state.dataLeft = 0;
    if (size == 0) {
        if (error) *error = "the file is empty";
        return 0;
    }
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!f) {
        if (error) *error = std::strerror(errno);
        return 0;
    }
    return loadStream(x1, y1, f, error);
}

int loadStream(int x1, int y1, std::FILE* f, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return 0;
    };
    const long length = getFLength(f);
    std::uint8_t header[headerSize];
    std::uint8_t marker = 0;
    std::string problem;
    if (length < 0)
        problem = "cannot be read";
    else if (length == 0)
        problem = "the file is empty";
    else if (length < headerSize || std::fread(header, 1, sizeof header, f) != sizeof header)
        problem = "too short for a PCX header";
    else if (!(problem = checkHeader(header, length)).empty())
        ;
    else if (std::fseek(f, length - paletteBlock, SEEK_SET) != 0 || std::fread(&marker, 1, 1, f) != 1 ||
             marker != 0x0C)
        problem = "no 256-colour palette at its end";
    if (!problem.empty()) {
        std::fclose(f);
        return fail(problem);
    }
    state.f = f;
    std::uint8_t* background = agicode::state.vgaScreen;
    std::fill_n(background, agicode::rasterSize, std::uint8_t(16));
    readPalette(state.f, length);
    std::fseek(state.f, headerSize, SEEK_SET);
    // The image data lies between the header and the palette.
    state.dataLeft = length - paletteBlock - headerSize;
    decode(parseHeader(header), x1, y1, background);
    std::fclose(state.f);
    state.f = nullptr;
    return 1;
}

int loadImage(const std::uint8_t* data, std::size_t size, const image::Options& options, std::string* error) {
    const bool pcx256 = size >= headerSize && image::sniff(data, size) == image::Kind::pcx && data[65] != 3;
    if (size == 0 || pcx256) return LoadPCX(0, 0, data, size, error);
    image::Tracing tracing;
    std::string why;
    if (!image::decode(data, size, options, tracing, why)) {
        if (error) *error = why;
        return 0;
    }
    std::uint8_t* background = agicode::state.vgaScreen;
    std::fill_n(background, agicode::rasterSize, std::uint8_t(16));
    for (int i = 0; i < agicode::rasterBytes; ++i) background[i] = std::uint8_t(tracing.pixels[std::size_t(i)] + 16);
    state.Pal = {};
    for (std::size_t c = 0; c < tracing.palette.size(); ++c) {
        const image::Rgb& rgb = tracing.palette[c];
        state.Pal.Pall[c] = {std::uint8_t(rgb.r / 4), std::uint8_t(rgb.g / 4), std::uint8_t(rgb.b / 4)};
    }
    SetRGBPal(state.Pal);
    return 1;
}

int loadImage(const std::string& fname, const image::Options& options, std::string* error) {
    std::string why;
    auto bytes = platform::readFile(fname, &why, image::maxFileBytes);
    if (!bytes) {
        if (error) *error = why;
        return 0;
    }
    return loadImage(bytes->data(), bytes->size(), options, error);
}

}  // namespace vgapcx

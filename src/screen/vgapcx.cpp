/*
 * Loads tracing images and sets their colours on the screen. Bytes from a file or from memory go
 * through an image-layer decoder into a local tracing, which is then converted to a Background
 * with every colour moved up by 16, leaving palette entries 0 to 15 to the rest of the screen. The
 * caller's Background is assigned only after decoding succeeds, so a failed load leaves the old
 * image intact. Loading does not touch the hardware palette; restorePal does that separately.
 */
#include "screen/vgapcx.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace screen {

namespace {

constexpr std::size_t headerSize = 128;

// The decoded image as the screen shows it.
Background shown(const image::Tracing& tracing) {
    Background b;
    // Colour 239 becomes 255, but 240 would wrap to 0, so decoded pixels must stay within 0..239.
    for (int i = 0; i < picture::rasterBytes; ++i) b.pixels[std::size_t(i)] = std::uint8_t(tracing.pixels[std::size_t(i)] + 16);
    for (std::size_t c = 0; c < tracing.palette.size() && c < 256; ++c) {
        const image::Rgb& rgb = tracing.palette[c];
        // Dividing by 4 takes 8-bit components to 6 bits: 255 gives 63. Colours beyond the
        // tracing's palette stay black.
        b.Pal.Pall[c] = {std::uint8_t(rgb.r / 4), std::uint8_t(rgb.g / 4), std::uint8_t(rgb.b / 4)};
    }
    return b;
}

// The whole of a regular file; opening never waits on a FIFO.
bool readWhole(const std::string& fname, std::vector<std::uint8_t>& bytes, std::string& error) {
    auto path = platform::resolvePath(fname);
    if (!path) {
        error = "No such file or directory";
        return false;
    }
    const int fd = open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st{};
    // When fstat itself fails, st is still zeroed, so the message is "not a regular file".
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
        return false;
    }
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        // A signal can interrupt the read before any data arrives; that is retried, not reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            error = "cannot be read";
            return false;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    close(fd);
    return true;
}

}  // namespace

// Scales the components back to 8 bits for the search (63 gives 252), then adds 16 to turn the
// image colour into its screen index.
int closeCol(const Palette_Info& pal, int col) {
    std::vector<image::Rgb> palette(256);
    for (std::size_t c = 0; c < 256; ++c)
        palette[c] = {std::uint8_t(pal.Pall[c].Red * 4), std::uint8_t(pal.Pall[c].Green * 4),
                      std::uint8_t(pal.Pall[c].Blue * 4)};
    return image::nearestFreeColour(palette, col) + 16;
}

void SetRGBPal(const Palette_Info& pal) {
    platform::Rgb6 entries[240];
    // Colours 240..255 are left out: moved up by 16 they would fall past the last palette entry.
    for (int i = 0; i < 240; ++i) entries[i] = {pal.Pall[i].Red, pal.Pall[i].Green, pal.Pall[i].Blue};
    platform::setPalette(16, 240, entries);
}

void restorePal(const Background& image) { SetRGBPal(image.Pal); }

std::string checkHeader(const std::uint8_t* h, long length) { return image::checkPcxHeader(h, length); }

int LoadPCX(Background& into, int x1, int y1, const std::string& fname, std::string* error) {
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!readWhole(fname, bytes, why)) {
        if (error) *error = why;
        return 0;
    }
    return LoadPCX(into, x1, y1, bytes.data(), bytes.size(), error);
}

int LoadPCX(Background& into, int x1, int y1, const std::uint8_t* data, std::size_t size, std::string* error) {
    image::Tracing tracing;
    std::string why;
    if (!image::decodePcx256(data, size, x1, y1, tracing, why)) {
        if (error) *error = why;
        return 0;
    }
    into = shown(tracing);
    return 1;
}

int loadImage(Background& into, const std::uint8_t* data, std::size_t size, const image::Options& options,
              std::string* error) {
    // Byte 65 of a PCX header is the plane count; three-plane images go to image::decode. The size
    // test comes first so that this byte exists.
    const bool pcx256 = size >= headerSize && image::sniff(data, size) == image::Kind::pcx && data[65] != 3;
    if (size == 0 || pcx256) return LoadPCX(into, 0, 0, data, size, error);
    image::Tracing tracing;
    std::string why;
    if (!image::decode(data, size, options, tracing, why)) {
        if (error) *error = why;
        return 0;
    }
    into = shown(tracing);
    return 1;
}

int loadImage(Background& into, const std::string& fname, const image::Options& options, std::string* error) {
    std::string why;
    auto bytes = platform::readFile(fname, &why, image::maxFileBytes);
    if (!bytes) {
        if (error) *error = why;
        return 0;
    }
    return loadImage(into, bytes->data(), bytes->size(), options, error);
}

}  // namespace screen

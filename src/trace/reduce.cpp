// Images reduced to the tracer's targets: the picture area of a tracing
// image (each picture pixel the two screen pixels it covers) brought to the
// sixteen colours, nearest in RGB, after an ordered dither when asked.
#include "trace/trace.h"

#include <array>

#include "platform/platform.h"

namespace trace {

namespace {

// The sixteen colours as 8-bit RGB.
std::array<image::Rgb, 16> agiColours() {
    std::array<image::Rgb, 16> colours{};
    const auto& palette = platform::defaultPalette();
    for (int c = 0; c < 16; ++c)
        colours[std::size_t(c)] = {std::uint8_t(palette[std::size_t(c)].r * 255 / 63),
                                   std::uint8_t(palette[std::size_t(c)].g * 255 / 63),
                                   std::uint8_t(palette[std::size_t(c)].b * 255 / 63)};
    return colours;
}

std::uint8_t nearestColour(const std::array<image::Rgb, 16>& colours, int r, int g, int b) {
    int best = 0;
    long bestDistance = -1;
    for (int c = 0; c < 16; ++c) {
        const long dr = r - colours[std::size_t(c)].r, dg = g - colours[std::size_t(c)].g,
                   db = b - colours[std::size_t(c)].b;
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = c;
        }
    }
    return std::uint8_t(best);
}

}  // namespace

Screen reduceArea(const std::uint8_t* area, const std::vector<image::Rgb>& palette, bool dither) {
    static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const auto colours = agiColours();
    Screen out(screenPixels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int rgb[3] = {0, 0, 0};
            for (int half = 0; half < 2; ++half) {
                const std::uint8_t n = area[2 * x + half + image::areaWidth * y];
                const image::Rgb c = n < palette.size() ? palette[n] : image::Rgb{0, 0, 0};
                rgb[0] += c.r;
                rgb[1] += c.g;
                rgb[2] += c.b;
            }
            // The sixteen colours lie 85 apart in each channel at most.
            const int offset = dither ? (bayer[y & 3][x & 3] - 8) * 85 / 16 : 0;
            out[std::size_t(x + width * y)] =
                nearestColour(colours, rgb[0] / 2 + offset, rgb[1] / 2 + offset, rgb[2] / 2 + offset);
        }
    return out;
}

bool placeImage(const std::uint8_t* data, std::size_t size, bool stretch, bool dither, Screen& out,
                std::string& error) {
    image::Tracing tracing;
    image::Options options;
    options.stretch = stretch;
    if (!image::decode(data, size, options, tracing, error)) return false;
    out = reduceArea(tracing.pixels.data(), tracing.palette, dither);
    return true;
}

}  // namespace trace

// Tracing images of every kind decoded from memory: placement, colours kept
// or reduced, and every refusal with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "image/image.h"
#include "image_samples.h"
#include "test_util.h"

namespace {

using samples::Bytes;
using samples::Picture;

// Opaque colours of a few bits each, and two with transparency.
const std::vector<std::uint32_t> opaque = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFF00FF, 0x00FFFFFF, 0xFF00FFFF,
                                           0x804020FF, 0x204080FF, 0xFFFFFFFF, 0x000000FF, 0x808080FF, 0x40C040FF};
// Read as red, green, blue, alpha from the top byte down. 0x0000FF00 is blue with alpha 0, so it
// must come out black, and 0xFFFF0080 is yellow at alpha 128, which must come out as 128, 128, 0.
const std::vector<std::uint32_t> withAlpha = {0xFF0000FF, 0x00FF00FF, 0x0000FF00, 0xFFFF0080,
                                              0x00FFFFFF, 0xC08040C0, 0x804020FF, 0x204080FF};

// The colour expected on the screen for an RGBA pixel: each channel scaled by alpha, which amounts
// to laying it over black. Adding 127 before the division rounds to the nearest value: 192 at
// alpha 192 gives (36864 + 127) / 255 = 145. At alpha 255 the channel is unchanged.
image::Rgb over(const std::uint8_t* p) {
    auto o = [&](int c) { return std::uint8_t((c * p[3] + 127) / 255); };
    return {o(p[0]), o(p[1]), o(p[2])};
}

// Screen pixels whose colour is not the picture's at (x / step, y).
int mismatches(const image::Tracing& t, const Picture& p, int step) {
    // The pixels are palette numbers, row by row. The lookup goes through at(), so a number past
    // the palette throws and fails the test instead of reading stray memory. Rows of the picture
    // below the area are not compared, which lets a 320x200 picture be checked by its top 168
    // rows.
    int bad = 0;
    for (int y = 0; y < image::areaHeight; ++y)
        for (int x = 0; x < image::areaWidth; ++x)
            if (t.palette.at(t.pixels[std::size_t(y * image::areaWidth + x)]) != over(p.at(x / step, y))) ++bad;
    return bad;
}

// Takes screen coordinates, 0 to 319 across and 0 to 167 down. The index into the pixels is not
// checked, only the palette lookup is, so callers must stay inside the area.
image::Rgb colourAt(const image::Tracing& t, int x, int y) {
    return t.palette.at(t.pixels[std::size_t(y * image::areaWidth + x)]);
}

// The largest difference in a single channel, not a sum over the three. The bytes are promoted to
// int before subtracting, so a negative difference survives until abs. The alpha in b[3] is
// ignored, which suits opaque pictures only.
int gap(const image::Rgb& a, const std::uint8_t* b) {
    return std::max({std::abs(a.r - b[0]), std::abs(a.g - b[1]), std::abs(a.b - b[2])});
}

TEST(ImageTest, ImagesOfTheAreaSizesArePlacedPixelForPixelInTheirOwnColours) {
    const Picture half = samples::blocks(160, 168, 4, 3, opaque);
    const Picture halfAlpha = samples::blocks(160, 168, 4, 2, withAlpha);
    const Picture full = samples::blocks(320, 168, 6, 2, opaque);
    const Picture tall = samples::blocks(320, 200, 3, 5, opaque);
    // Each case refers to its picture without copying it, so the pictures are locals declared
    // before the table and outlive it. A 160 wide picture needs step 2 to fill 320 screen pixels,
    // a 320 wide one step 1.
    const struct {
        const char* what;
        Bytes bytes;
        const Picture& picture;
        int step;  // screen pixels an image pixel takes across
    } cases[] = {
        {"PNG 160x168 with transparency", samples::png(halfAlpha), halfAlpha, 2},
        {"BMP 160x168", samples::bmp(half), half, 2},
        {"GIF 160x168", samples::gif(half), half, 2},
        {"PCX 24-bit 160x168", samples::pcx24(half), half, 2},
        {"PCX 24-bit 320x168", samples::pcx24(full), full, 1},
        {"PNG 320x200, the top 168 rows", samples::png(tall), tall, 1},
    };
    for (const auto& c : cases) {
        image::Tracing t;
        std::string error;
        ASSERT_TRUE(image::decode(c.bytes.data(), c.bytes.size(), {}, t, error)) << c.what << ": " << error;
        // Exact colours alone would not show that the palette stays within the 240 entries a
        // tracing may use, so its size is checked as well.
        EXPECT_LE(t.palette.size(), 240u) << c.what;
        EXPECT_EQ(mismatches(t, c.picture, c.step), 0) << c.what;
    }
}

TEST(ImageTest, OtherSizesAreFittedCentredOrStretched) {
    // 80x21, four times as wide as tall in screen pixels: 320x84 on the
    // screen, bands of 42 rows above and below.
    const Picture wide = samples::blocks(80, 21, 2, 1, {0xFF0000FF, 0x00FF00FF});
    // Two blocks side by side: the left half is red, the right half green, so the probes can tell
    // the sides apart after scaling.
    const Bytes bytes = samples::png(wide);
    image::Tracing fit, stretched;
    std::string error;
    ASSERT_TRUE(image::decode(bytes.data(), bytes.size(), {}, fit, error)) << error;
    // The two options are, in order, dithering and stretching. An empty pair of braces gives
    // neither: the image is fitted and its colours are plain.
    ASSERT_TRUE(image::decode(bytes.data(), bytes.size(), {false, true}, stretched, error)) << error;
    const image::Rgb black{0, 0, 0}, red{255, 0, 0}, green{0, 255, 0};
    // Scaling by 4 gives 84 rows, and (168 - 84) / 2 = 42, so the image covers rows 42 to 125.
    // Rows 41 and 126 are the last black ones on either side, and a placement off by one row shows
    // up there.
    for (int x = 0; x < 320; x += 7) {
        EXPECT_EQ(colourAt(fit, x, 0), black);
        EXPECT_EQ(colourAt(fit, x, 41), black);
        EXPECT_EQ(colourAt(fit, x, 126), black);
        EXPECT_EQ(colourAt(fit, x, 167), black);
    }
    for (int y : {44, 84, 123}) {
        EXPECT_EQ(colourAt(fit, 20, y), red) << y;
        EXPECT_EQ(colourAt(fit, 300, y), green) << y;
    }
    // Stretched, the same image has no bands: the first and last rows must carry its colours too.
    for (int y : {0, 84, 167}) {
        EXPECT_EQ(colourAt(stretched, 10, y), red) << y;
        EXPECT_EQ(colourAt(stretched, 310, y), green) << y;
    }
    // 21x84, tall: 42 screen pixels wide (21 picture pixels) in the middle.
    const Picture narrow = samples::blocks(21, 84, 1, 1, {0x0000FFFF});
    // Scaling by 2 fills the height of 168. Centring works in picture pixels, two screen pixels
    // each: (160 - 21) / 2 is 69 after rounding down, so the image starts at screen pixel 138 and
    // ends before (69 + 21) * 2 = 180. Centring in screen pixels would give 139 instead.
    const Bytes tallBytes = samples::png(narrow);
    image::Tracing t;
    ASSERT_TRUE(image::decode(tallBytes.data(), tallBytes.size(), {}, t, error)) << error;
    for (int y = 0; y < 168; y += 5) {
        EXPECT_EQ(colourAt(t, 137, y), black) << y;
        EXPECT_EQ(colourAt(t, 138, y), (image::Rgb{0, 0, 255})) << y;
        EXPECT_EQ(colourAt(t, 179, y), (image::Rgb{0, 0, 255})) << y;
        EXPECT_EQ(colourAt(t, 180, y), black) << y;
    }
}

TEST(ImageTest, ManyColoursAreReducedToTheFreeEntriesWithOrWithoutDithering) {
    const Picture p = samples::gradient(160, 168);
    for (const Bytes& bytes : {samples::png(p), samples::jpeg(p, 98)}) {
        image::Tracing plain, dithered;
        std::string error;
        ASSERT_TRUE(image::decode(bytes.data(), bytes.size(), {}, plain, error)) << error;
        ASSERT_TRUE(image::decode(bytes.data(), bytes.size(), {true, false}, dithered, error)) << error;
        EXPECT_LE(plain.palette.size(), 240u);
        // The lower bound catches a reduction that stays within the limit by throwing most colours
        // away.
        EXPECT_GT(plain.palette.size(), 100u);
        // The worst pixel counts, not the average, so a single badly matched colour fails the
        // test. Only the plain tracing is measured, since dithering moves single pixels away from
        // their own colour on purpose.
        int worst = 0;
        for (int y = 0; y < 168; ++y)
            for (int x = 0; x < 320; ++x) worst = std::max(worst, gap(colourAt(plain, x, y), p.at(x / 2, y)));
        EXPECT_LE(worst, 24);
        EXPECT_NE(plain.pixels, dithered.pixels);
    }
}

// The page's reduction: colours on the cube stay exact, others go to the
// nearest level of each channel, and dithering keeps a flat area's average.
TEST(ImageTest, TheFixedCubeTakesTheNearestLevelAndDitheringKeepsTheAverage) {
    struct Case {
        std::uint8_t r, g, b;
        image::Rgb nearest;
    };
    // The expected levels lie 51 apart in red, 255 / 7 in green and 255 / 4 in blue, cut to whole
    // numbers. For 60, 40, 100: red 60 is nearer 51 than 102, green 40 is nearer 36 than 72, and
    // blue 100 is 27 from 127 but 37 from 63, which gives 51, 36, 127. Grey 128 turns into 153,
    // 145, 127 because each channel is matched by itself.
    const Case cases[] = {
        {0, 0, 0, {0, 0, 0}},           {255, 255, 255, {255, 255, 255}}, {51, 36, 63, {51, 36, 63}},
        {60, 40, 100, {51, 36, 127}},   {200, 130, 30, {204, 145, 0}},    {128, 128, 128, {153, 145, 127}},
    };
    for (const Case& c : cases) {
        const Bytes rgba{c.r, c.g, c.b, 255};
        std::vector<std::uint8_t> numbers;
        std::vector<image::Rgb> palette;
        image::reduceToCube(rgba.data(), 1, 1, false, numbers, palette);
        // Even a single pixel yields the whole palette: the cube is fixed and does not depend on
        // the colours in the image.
        ASSERT_EQ(palette.size(), std::size_t(image::freeColours));
        ASSERT_EQ(numbers.size(), 1u);
        EXPECT_EQ(palette[numbers[0]], c.nearest) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
    // A flat grey between two levels: plain, every pixel the nearest level;
    // dithered, a mix of levels whose average is the grey.
    const int w = 64, h = 64;
    Bytes flat;
    // In red, 90 lies between the levels 51 and 102 and is nearer to 102, hence the plain mean of
    // exactly 102. Mixing just these two, dithering would need about 39 / 51, or 76 percent, of
    // the pixels at 102 to average 90.
    for (int i = 0; i < w * h; ++i) flat.insert(flat.end(), {90, 90, 90, 255});
    for (bool dither : {false, true}) {
        std::vector<std::uint8_t> numbers;
        std::vector<image::Rgb> palette;
        image::reduceToCube(flat.data(), w, h, dither, numbers, palette);
        double sum = 0;
        for (std::uint8_t n : numbers) sum += palette[n].r;
        const double mean = sum / (w * h);
        // Guards the average from both sides: dithering has to use more than one number, and the
        // plain reduction of a flat area must not.
        const bool mixed = std::any_of(numbers.begin(), numbers.end(), [&](std::uint8_t n) { return n != numbers[0]; });
        EXPECT_EQ(mixed, dither);
        if (dither)
            EXPECT_NEAR(mean, 90.0, 1.0);
        else
            EXPECT_EQ(mean, 102.0);
    }
}

TEST(ImageTest, JpegImagesBaselineAndProgressive) {
    const Picture p = samples::blocks(320, 200, 4, 4, opaque);
    std::vector<std::pair<std::string, Bytes>> images = {{"baseline", samples::jpeg(p)}};
    // A progressive one as ImageMagick writes it, when it is there.
    testutil::TempDir dir;
    testutil::writeText(dir.file("p.png"), samples::text(samples::png(p)));
    // The status decides whether the progressive case is added. Without a working convert command
    // the test still runs, with the baseline image alone, and does not fail.
    if (testutil::run("convert " + testutil::quote(dir.file("p.png")) + " -quality 95 -interlace JPEG " +
                      testutil::quote(dir.file("p.jpg")) + " 2>&1")
            .status == 0) {
        const std::string jpg = testutil::readText(dir.file("p.jpg"));
        images.push_back({"progressive", Bytes(jpg.begin(), jpg.end())});
    }
    for (const auto& [what, bytes] : images) {
        image::Tracing t;
        std::string error;
        ASSERT_TRUE(image::decode(bytes.data(), bytes.size(), {}, t, error)) << what << ": " << error;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) {
                // The blocks are 80 by 50 pixels and only their centres are probed, away from the
                // borders where JPEG smears neighbouring colours together. The centres of the last
                // row lie at y = 175, below the 168 rows shown, and are skipped.
                const int x = column * 80 + 40, y = row * 50 + 25;
                if (y >= 168) continue;
                // JPEG is lossy, so the colours are compared within a tolerance and not for
                // equality.
                EXPECT_LE(gap(colourAt(t, x, y), p.at(x, y)), 12) << what << " " << x << "," << y;
            }
    }
}

// Overwrites bytes from offset `at` in a copy, so the sample passed in stays intact for the other
// cases. It serves for any header field, such as the PCX plane count at 65. The bytes must fit
// inside the buffer, as nothing is appended.
Bytes withSize(Bytes b, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
    return b;
}

TEST(ImageTest, WhatIsNoUsableImageIsRefusedWithItsReason) {
    const Picture p = samples::blocks(160, 168, 4, 3, opaque);
    const Bytes png = samples::png(p), bmp = samples::bmp(p), gif = samples::gif(p), pcx = samples::pcx24(p),
                jpeg = samples::jpeg(p);
    // The patched sizes follow each format's byte order: 0x4E20 is 20000 with the high byte first
    // in PNG, while E0 2E is 12000 with the low byte first in BMP. PCX stores the last column and
    // row, so FE FF, 65534, claims a width of 65535. The GIF of 10000 x 10000 is exactly 100
    // million pixels, which the limit still admits, so it has to be refused for its few bytes
    // instead.
    const struct {
        const char* what;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"empty", {}, "the file is empty"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "not an image (neither PNG, JPEG, BMP, GIF nor PCX)"},
        {"PNG cut short", Bytes(png.begin(), png.begin() + long(png.size() / 2)), "a damaged PNG image"},
        {"JPEG header alone", Bytes(jpeg.begin(), jpeg.begin() + 20), "a damaged JPEG image"},
        {"GIF cut in its colour table", Bytes(gif.begin(), gif.begin() + 100), "a damaged GIF image"},
        {"PCX data ending early", Bytes(pcx.begin(), pcx.begin() + 1000), "a damaged PCX image: the image data ends early"},
        {"PCX of 4 planes", withSize(pcx, 65, {4}), "8 bits per pixel in 4 planes, neither 256 colours nor 24-bit colour"},
        // Headers that claim more than 100 million pixels: refused before
        // anything is decoded.
        {"PNG claiming 20000 x 6000", withSize(png, 16, {0, 0, 0x4E, 0x20, 0, 0, 0x17, 0x70}),
         "20000 x 6000 pixels, more than the limit of 100 million pixels"},
        {"BMP claiming 12000 x 9000", withSize(bmp, 18, {0xE0, 0x2E, 0, 0, 0x28, 0x23, 0, 0}),
         "12000 x 9000 pixels, more than the limit of 100 million pixels"},
        {"GIF claiming 65535 x 65535", withSize(gif, 6, {0xFF, 0xFF, 0xFF, 0xFF}),
         "65535 x 65535 pixels, more than the limit of 100 million pixels"},
        {"PCX claiming 65535 x 2000", withSize(pcx, 8, {0xFE, 0xFF, 0xCF, 0x07}),
         "65535 x 2000 pixels, more than the limit of 100 million pixels"},
        // Within the limit, but more than the file's bytes can hold: refused
        // before memory is taken for it.
        {"PNG claiming 9000 x 9000 in a few hundred bytes", withSize(png, 16, {0, 0, 0x23, 0x28, 0, 0, 0x23, 0x28}),
         "a damaged PNG image (its header claims 9000 x 9000 pixels in "},
        {"GIF claiming 10000 x 10000 in 800 bytes",
         withSize(Bytes(gif.begin(), gif.begin() + 800), 6, {0x10, 0x27, 0x10, 0x27}),
         "a damaged GIF image (its header claims 10000 x 10000 pixels in "},
    };
    for (const auto& c : cases) {
        image::Tracing t;
        std::string error;
        EXPECT_FALSE(image::decode(c.bytes.data(), c.bytes.size(), {}, t, error)) << c.what;
        // Only the beginning is compared, because some messages go on with details such as the
        // byte count or the decoder's own reason.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.what << ": " << error;
        // A refusal must leave no pixels behind that a caller could take for an image.
        EXPECT_TRUE(t.pixels.empty()) << c.what;
    }
}

}  // namespace

namespace {

// Appends the lowest `bytes` bytes of v, low byte first, and drops the rest: 2835 in two bytes
// becomes 0x13, 0x0B.
void le(Bytes& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void be32(Bytes& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
}

// A palette image: `numbers` row by row from the top, `bits` per pixel.
struct Indexed {
    // `numbers` must hold width * height entries, each small enough for `bits`, and `bits` must be
    // 1, 2, 4 or 8 so that no number straddles two bytes. The palette may be shorter than `bits`
    // allows, which is what the refusal cases rely on.
    int width, height, bits;
    std::vector<image::Rgb> palette;
    std::vector<std::uint8_t> numbers;
    // One row packed, most significant bits first (as both kinds pack them).
    Bytes row(int y) const {
        Bytes r(std::size_t((width * bits + 7) / 8), 0);
        for (int x = 0; x < width; ++x) {
            const int bit = x * bits;
            // With 2 bits, pixel 5 starts at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4. The
            // bits are merged with OR, so the row has to start out zeroed, and a number too large
            // for `bits` would spill into its neighbour.
            r[std::size_t(bit / 8)] |= std::uint8_t(numbers[std::size_t(y * width + x)] << (8 - bits - bit % 8));
        }
        return r;
    }
};

Bytes paletteBmp(const Indexed& im) {
    Bytes b{'B', 'M'};
    // File header, info header and four bytes per palette entry come before the pixels: with 4
    // colours they start at byte 70.
    const std::uint32_t offset = 14 + 40 + 4 * std::uint32_t(im.palette.size());
    le(b, 0, 4);
    le(b, 0, 4);
    le(b, offset, 4);
    for (std::uint32_t v : {40u, std::uint32_t(im.width), std::uint32_t(im.height)}) le(b, v, 4);
    le(b, 1, 2);
    le(b, std::uint32_t(im.bits), 2);
    // The fifth value is the number of colours used. It has to be written, since 0 would stand for
    // the full 256 or 16 colours and the pixels would be looked for in the wrong place or the
    // palette taken as longer than it is.
    for (std::uint32_t v : {0u, 0u, 2835u, 2835u, std::uint32_t(im.palette.size()), 0u}) le(b, v, 4);
    // BMP stores palette entries as blue, green, red and a spare byte.
    for (const auto& c : im.palette) b.insert(b.end(), {c.b, c.g, c.r, 0});
    for (int y = im.height - 1; y >= 0; --y) {  // bottom up
        Bytes r = im.row(y);
        // BMP rows are padded to a multiple of four bytes: 5 bytes become 8, while 160 stay as
        // they are.
        r.resize((r.size() + 3) / 4 * 4, 0);
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

// The CRC-32 that PNG asks for, computed bit by bit without a table: it starts from all ones,
// takes the low bit first and is inverted at the end.
std::uint32_t crc(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

void chunk(Bytes& png, const char* type, const Bytes& data) {
    be32(png, std::uint32_t(data.size()));
    // Taken after the length is written, because the checksum covers the type and the data but not
    // the length. It is an index, not a pointer, as the inserts below may move the buffer.
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    be32(png, crc(png.data() + start, png.size() - start));
}

// The rows unfiltered, in stored (uncompressed) deflate blocks.
Bytes palettePng(const Indexed& im) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    be32(ihdr, std::uint32_t(im.width));
    be32(ihdr, std::uint32_t(im.height));
    // Bit depth, colour type 3 for palette images, then the standard compression and filter
    // methods and no interlacing.
    ihdr.insert(ihdr.end(), {std::uint8_t(im.bits), 3, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    Bytes plte;
    for (const auto& c : im.palette) plte.insert(plte.end(), {c.r, c.g, c.b});
    chunk(png, "PLTE", plte);
    Bytes raw;
    for (int y = 0; y < im.height; ++y) {
        // Each PNG row begins with its filter type; 0 means the bytes follow as they are.
        raw.push_back(0);
        const Bytes r = im.row(y);
        raw.insert(raw.end(), r.begin(), r.end());
    }
    Bytes z{0x78, 0x01};
    // A stored block gives its length in 16 bits, hence at most 65535 bytes each. The first byte
    // is 1 on the last block only, and the length is followed by its complement. The 8-bit images
    // here come to 168 * 161 = 27048 bytes and fit into one block.
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        le(z, std::uint32_t(n), 2);
        le(z, std::uint32_t(~n & 0xFFFF), 2);
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    }
    // Adler-32, the checksum that closes a zlib stream. It runs over the uncompressed bytes,
    // filter bytes included, and is stored high byte first, unlike the block lengths.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    be32(z, b << 16 | a);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

// 160 x 168 picture pixels: stripes of the colour numbers below `colours`.
Indexed stripes(int bits, std::vector<image::Rgb> palette) {
    // The palette is moved into the image, so the loop must take its size from there and not from
    // the parameter. It must not be empty, as the stripe number is a remainder by its size. With 4
    // colours the 8 pixel stripes repeat every 32 pixels.
    Indexed im{image::pictureWidth, image::areaHeight, bits, std::move(palette), {}};
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) im.numbers.push_back(std::uint8_t((x / 8) % im.palette.size()));
    return im;
}

TEST(ImageTest, PaletteNumbersPastThePaletteAndImagesCutShortAreRefused) {
    const std::vector<image::Rgb> four = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {90, 90, 90}};
    // Takes the image by value, so one pixel is changed in a copy and the base image stays valid
    // for the other cases.
    auto with = [](Indexed im, int x, int y, int number) {
        im.numbers[std::size_t(y * im.width + x)] = std::uint8_t(number);
        return im;
    };
    // Each palette is shorter than its bit depth allows: 3 colours at 2 bits leave the number 3
    // writable but without a colour.
    const Indexed bmp8 = stripes(8, four), bmp4 = stripes(4, four), png8 = stripes(8, {four[0], four[1]}),
                  png2 = stripes(2, {four[0], four[1], four[2]});
    const Picture p = samples::blocks(160, 168, 4, 3, opaque);
    const Bytes bmp24 = samples::bmp(p), gif = samples::gif(p), whole8 = paletteBmp(bmp8);

    // Whole images within their palettes keep every colour exactly.
    for (const auto& [what, bytes, im] : {std::tuple{"8-bit BMP", paletteBmp(bmp8), bmp8},
                                          std::tuple{"4-bit BMP", paletteBmp(bmp4), bmp4},
                                          std::tuple{"8-bit PNG", palettePng(png8), png8},
                                          std::tuple{"2-bit PNG", palettePng(png2), png2}}) {
        image::Tracing t;
        std::string error;
        ASSERT_TRUE(image::decode(bytes.data(), bytes.size(), {}, t, error)) << what << ": " << error;
        int bad = 0;
        for (int y = 0; y < image::areaHeight; ++y)
            for (int x = 0; x < image::areaWidth; ++x)
                bad += colourAt(t, x, y) != im.palette[im.numbers[std::size_t(y * im.width + x / 2)]];
        EXPECT_EQ(bad, 0) << what;
    }

    // Positions in the messages count from the top left of the picture, although BMP rows are
    // stored bottom up: 159, 167 is the last pixel of the picture but lies in the first stored
    // row. The byte counts are 160 * 168 * 3 = 80640 for 24 bits and 160 * 168 = 26880 for 8. A
    // GIF ends with a block terminator and a trailer byte, so dropping two bytes removes both.
    const struct {
        const char* what;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"8-bit BMP", paletteBmp(with(bmp8, 5, 7, 200)),
         "a damaged BMP image (colour number 200 at 5, 7 lies past its palette of 4 colours)"},
        {"4-bit BMP", paletteBmp(with(bmp4, 159, 167, 9)),
         "a damaged BMP image (colour number 9 at 159, 167 lies past its palette of 4 colours)"},
        {"8-bit PNG", palettePng(with(png8, 7, 3, 5)),
         "a damaged PNG image (the colour number of pixel 7, 3 lies past its palette of 2 colours)"},
        {"2-bit PNG", palettePng(with(png2, 0, 100, 3)),
         "a damaged PNG image (the colour number of pixel 0, 100 lies past its palette of 3 colours)"},
        {"24-bit BMP cut short", Bytes(bmp24.begin(), bmp24.begin() + long(bmp24.size() / 2)),
         "a damaged BMP image (its pixel data ends early: " + std::to_string(bmp24.size() / 2 - 54) + " of 80640 bytes)"},
        {"8-bit BMP cut by a byte", Bytes(whole8.begin(), whole8.end() - 1),
         "a damaged BMP image (its pixel data ends early: 26879 of 26880 bytes)"},
        {"GIF cut in its image data", Bytes(gif.begin(), gif.end() - 100),
         "a damaged GIF image (the file ends inside its image data)"},
        {"GIF without its block terminator", Bytes(gif.begin(), gif.end() - 2),
         "a damaged GIF image (the file ends inside its image data)"},
    };
    for (const auto& c : cases) {
        image::Tracing t;
        std::string error;
        EXPECT_FALSE(image::decode(c.bytes.data(), c.bytes.size(), {}, t, error)) << c.what;
        // The whole message is compared here, so the position, the colour number and the byte
        // counts must all be right.
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_TRUE(t.pixels.empty()) << c.what;
    }
}

}  // namespace

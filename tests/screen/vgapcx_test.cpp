// Decoding the PCX tracing image into the background buffer, and its palette.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "picture/agicode.h"
#include "platform/platform.h"
#include "screen/vgapcx.h"
#include "test_util.h"

namespace {

struct Pcx {
    int width = 320, height = 168;
    int planes = 1, bytesPerLine = -1;  // -1: the width
    std::vector<std::uint8_t> data;     // the run-length data as stored
    bool palette = true;
    std::uint8_t marker = 0x0C;
    std::uint8_t encoding = 1, bitsPerPixel = 8;
    std::vector<std::uint8_t> colours = std::vector<std::uint8_t>(768, 0);  // 8-bit components

    std::string bytes() const {
        std::string f(128, '\0');
        auto word = [&f](int at, int v) {
            f[at] = char(v & 0xFF);
            f[at + 1] = char((v >> 8) & 0xFF);
        };
        f[0] = 10, f[1] = 5, f[2] = char(encoding), f[3] = char(bitsPerPixel);
        word(8, width - 1);
        word(10, height - 1);
        f[65] = char(planes);
        word(66, bytesPerLine < 0 ? width : bytesPerLine);
        f.append(data.begin(), data.end());
        if (palette) {
            f += char(marker);
            f.append(colours.begin(), colours.end());
        }
        return f;
    }
};

// Literal pixels (below 0xC0) of one colour for a whole image.
std::vector<std::uint8_t> plain(int width, int height, std::uint8_t colour) {
    return std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height), colour);
}

class PcxTest : public testutil::EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t(0xAA));
    }

    int load(const Pcx& pcx) {
        testutil::writeText(dir.file("image.pcx"), pcx.bytes());
        // As the editor does: the palette is set from the image loaded.
        const int loaded = screen::LoadPCX(image, 0, 0, dir.file("image.pcx"));
        if (loaded) screen::restorePal(image);
        return loaded;
    }
    std::uint8_t at(int x, int y) const { return image.pixels[std::size_t(x + 320 * y)]; }

    screen::Background image;

    testutil::TempDir dir;
};

TEST_F(PcxTest, RunsLiteralsAndRemappedColours) {
    Pcx pcx;
    pcx.width = 8;
    pcx.height = 1;
    pcx.palette = true;
    pcx.colours[245 * 3] = 252;  // colour 245: (63, 0, 0)
    pcx.colours[4 * 3] = 240;    // colour 4: (60, 0, 0), gap 1
    pcx.colours[7 * 3] = 244, pcx.colours[7 * 3 + 1] = 8, pcx.colours[7 * 3 + 2] = 8;  // (61, 2, 2), gap 2
    for (int c = 0; c < 240; ++c)
        if (c != 4 && c != 7) pcx.colours[c * 3 + 1] = 252;  // every other colour is far
    pcx.data = {0xC5, 0x03, 0x07, 0xC1, 0xF5, 0xC0, 0x09, 0x08};
    ASSERT_EQ(load(pcx), 1);
    EXPECT_EQ(screen::closeCol(image.Pal, 245), 20);
    const std::uint8_t row[] = {19, 19, 19, 19, 19, 23, 20, 24};  // 0xC0 consumes its byte and writes nothing
    for (int x = 0; x < 8; ++x) EXPECT_EQ(at(x, 0), row[x]) << x;
    EXPECT_EQ(at(0, 1), 16);
}

TEST_F(PcxTest, CloseColPrefersTheLowestColourOnEqualGaps) {
    auto& pal = image.Pal.Pall;
    for (auto& c : pal) c = {63, 63, 63};
    pal[250] = {30, 30, 30};
    pal[9] = {33, 30, 30};    // gap 1
    pal[5] = {30, 33, 30};    // gap 1 too, and the lower number
    pal[200] = {30, 30, 31};  // gap 0 (1 / 3 truncates): the nearest
    EXPECT_EQ(screen::closeCol(image.Pal, 250), 200 + 16);
    pal[200] = {63, 63, 63};
    EXPECT_EQ(screen::closeCol(image.Pal, 250), 5 + 16);
    for (auto& c : pal) c = {0, 0, 0};  // every colour equal: colour 0
    EXPECT_EQ(screen::closeCol(image.Pal, 255), 16);
}

TEST_F(PcxTest, PaletteIsLoadedOnlyFromAMarkedBlock) {
    Pcx pcx;
    pcx.width = pcx.height = 4;
    pcx.data = plain(4, 4, 1);
    pcx.palette = true;
    for (int i = 0; i < 768; ++i) pcx.colours[i] = std::uint8_t(i);
    platform::graphicsMode();
    ASSERT_EQ(load(pcx), 1);
    EXPECT_EQ(image.Pal.Pall[1].Red, 3 / 4);
    EXPECT_EQ(image.Pal.Pall[2].Blue, 8 / 4);
    EXPECT_EQ(platform::state.palette[16 + 100], (platform::Rgb6{11, 11, 11}));  // bytes 44, 45, 46
    EXPECT_EQ(platform::state.palette[15], (platform::Rgb6{63, 63, 63}));       // the picture colours stay
}

// An image without its palette, or with a palette cut short, is refused and
// changes nothing.
TEST_F(PcxTest, NoPaletteWithoutMarkerOrInAShortFile) {
    platform::graphicsMode();
    const auto before = platform::state.palette;
    Pcx pcx;
    pcx.width = pcx.height = 4;
    pcx.data = plain(4, 4, 1);
    pcx.marker = 0x0B;
    std::fill(pcx.colours.begin(), pcx.colours.end(), 200);
    Pcx small;  // shorter than 769 bytes
    small.width = small.height = 2;
    small.data = plain(2, 2, 3);
    small.palette = false;
    for (const Pcx& bad : {pcx, small}) {
        std::string error;
        testutil::writeText(dir.file("image.pcx"), bad.bytes());
        EXPECT_EQ(screen::LoadPCX(image, 0, 0, dir.file("image.pcx"), &error), 0);
        EXPECT_EQ(error, "no 256-colour palette at its end");
        EXPECT_EQ(platform::state.palette, before);
        EXPECT_EQ(image.Pal.Pall[0].Red, 0);
        EXPECT_EQ(at(1, 1), 0xAA);
    }
}

// Everything but a 256-colour run-length encoded PCX with its palette is
// refused with what is wrong, before any of it is decoded.
TEST_F(PcxTest, FilesThatAreNoUsableImageAreRefused) {
    auto with = [](auto change) {
        Pcx pcx;
        pcx.width = pcx.height = 4;
        pcx.data = plain(4, 4, 1);
        change(pcx);
        return pcx.bytes();
    };
    std::string huge = with([](Pcx& p) { p.bytesPerLine = 65535; });
    const struct {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"empty", "", "the file is empty"},
        {"text", std::string("hello, this is no image\n") + std::string(1000, 'x'), "not a PCX image (no PCX signature)"},
        {"short header", std::string(100, '\x0a'), "too short for a PCX header"},
        {"header only", with([](Pcx& p) { p.data.clear(); p.palette = false; }), "no 256-colour palette at its end"},
        {"truncated palette", with([](Pcx& p) { p.colours.resize(700); }), "no 256-colour palette at its end"},
        {"uncompressed", with([](Pcx& p) { p.encoding = 0; }), "not run-length encoded (uncompressed PCX)"},
        {"24-bit", with([](Pcx& p) { p.planes = 3; }), "8 bits per pixel in 3 planes, not 8 bits in one plane (256 colours)"},
        {"4-plane", with([](Pcx& p) { p.planes = 4; p.bitsPerPixel = 1; }),
         "1 bits per pixel in 4 planes, not 8 bits in one plane (256 colours)"},
        {"short lines", with([](Pcx& p) { p.bytesPerLine = 3; }), "a line length of 3 bytes for an image 4 pixels wide"},
        {"huge lines", huge, "a line length of 65535 bytes for an image 4 pixels wide"},
    };
    for (const auto& c : cases) {
        std::string error;
        testutil::writeText(dir.file("bad.pcx"), c.bytes);
        EXPECT_EQ(screen::LoadPCX(image, 0, 0, dir.file("bad.pcx"), &error), 0) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(at(0, 0), 0xAA) << c.what;
    }
}

// Only the bytes between the header and the palette are image data: a
// short image never takes the palette for pixels.
TEST_F(PcxTest, ThePaletteIsNeverDecodedAsPixels) {
    Pcx pcx;
    pcx.width = 4;
    pcx.height = 2;
    pcx.data = plain(4, 1, 5);  // the second row is missing
    std::fill(pcx.colours.begin(), pcx.colours.end(), 9);
    ASSERT_EQ(load(pcx), 1);
    EXPECT_EQ(at(3, 0), 21);
    EXPECT_EQ(at(0, 1), 16);
}

TEST_F(PcxTest, ImagesLargerThanThePictureAreaAreCut) {
    Pcx wide;  // 640 wide: the first 320 columns of each row
    wide.width = 640;
    wide.height = 2;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 640; ++x) wide.data.push_back(std::uint8_t((x / 320) * 50 + y));
    ASSERT_EQ(load(wide), 1);
    EXPECT_EQ(at(0, 0), 16);
    EXPECT_EQ(at(319, 0), 16);
    EXPECT_EQ(at(0, 1), 17);
    EXPECT_EQ(at(319, 1), 17);
    EXPECT_EQ(at(0, 2), 16);

    Pcx tall;  // 320x200: rows 0 to 167
    tall.height = 200;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) tall.data.push_back(std::uint8_t(y % 100 + 1));
    ASSERT_EQ(load(tall), 1);
    EXPECT_EQ(at(5, 0), 17);
    EXPECT_EQ(at(5, 99), 116);
    EXPECT_EQ(at(5, 167), 84);
    // The bytes behind the raster are never written.
    EXPECT_EQ(image.pixels[53760], 16);
}

TEST_F(PcxTest, NarrowShortAndTruncatedImagesLeaveColourZeroBeyond) {
    Pcx narrow;  // 100x50 with a palette block: the block is never decoded as pixels
    narrow.width = 100;
    narrow.height = 50;
    narrow.bytesPerLine = 100;
    narrow.data = plain(100, 50, 0x21);
    narrow.palette = true;
    std::fill(narrow.colours.begin(), narrow.colours.end(), 0x22);
    ASSERT_EQ(load(narrow), 1);
    EXPECT_EQ(at(99, 49), 0x31);
    EXPECT_EQ(at(100, 0), 16);
    EXPECT_EQ(at(0, 50), 16);
    EXPECT_EQ(at(319, 167), 16);

    Pcx truncated;
    truncated.data = plain(320, 3, 2);
    truncated.data.resize(320 * 2 + 10);
    ASSERT_EQ(load(truncated), 1);
    EXPECT_EQ(at(319, 1), 18);
    EXPECT_EQ(at(9, 2), 18);
    EXPECT_EQ(at(10, 2), 16);
}

TEST_F(PcxTest, DamagedFilesNeverOverrun) {
    std::mt19937 random(7);
    std::vector<Pcx> bad;
    Pcx zeroPlanes;
    zeroPlanes.planes = 0;
    zeroPlanes.data = plain(320, 168, 0xC0 | 63);  // every run of 63 on one row
    bad.push_back(zeroPlanes);
    Pcx huge;
    huge.planes = 255;
    huge.bytesPerLine = 65535;
    huge.data = plain(100, 100, 0xFF);
    bad.push_back(huge);
    for (const Pcx& pcx : bad) EXPECT_EQ(load(pcx), 0);  // refused by their headers
    Pcx overlong;  // runs of 63 past every row end
    overlong.data = plain(300, 168, 0xFF);
    ASSERT_EQ(load(overlong), 1);
    EXPECT_GE(*std::min_element(image.pixels.begin(), image.pixels.end()), 16);
    for (int n : {0, 1, 100, 127, 128, 129, 769, 5000}) {  // short files and random bytes
        std::string bytes(std::size_t(n), '\0');
        for (char& c : bytes) c = char(random());
        testutil::writeText(dir.file("random.pcx"), bytes);
        screen::LoadPCX(image, 0, 0, dir.file("random.pcx"));
        EXPECT_GE(*std::min_element(image.pixels.begin(), image.pixels.end()), 16)
            << n;
        // Random data behind a sound header and in front of a palette.
        Pcx body;
        body.data.assign(bytes.begin(), bytes.end());
        ASSERT_EQ(load(body), 1) << n;
        EXPECT_GE(*std::min_element(image.pixels.begin(), image.pixels.end()), 16)
            << n;
    }
}

TEST_F(PcxTest, UnreadableFilesAreRefused) {
    EXPECT_EQ(screen::LoadPCX(image, 0, 0, dir.file("missing.pcx")), 0);
    EXPECT_EQ(screen::LoadPCX(image, 0, 0, dir.path()), 0);
    EXPECT_EQ(at(0, 0), 0xAA);  // nothing changed
}

}  // namespace

// tandrel --render: picture files drawn into PNG files, compared pixel for
// pixel with images that were checked by eye.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/platform.h"
#include "platform/pngio.h"
#include "test_util.h"

namespace {

// Runs the program on picture files and inspects the PNG in two ways: decoded to RGB for the
// pixels, and chunk by chunk for the header and palette, which decoding would hide. Golden files
// are only read; output goes to a temporary folder. Failing runs are judged by status, message
// and, where a picture cannot be drawn, the absence of an image. The last test leaves pixels aside
// and looks at which shared libraries the program is linked to and loads.
std::string golden(const std::string& name) { return std::string(TANDREL_SOURCE_DIR) + "/tests/golden/" + name; }

testutil::Run render(const std::string& args) { return testutil::run(testutil::tandrel() + " --render " + args); }

// The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
// closed before the program is started on it.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A missing file reads as empty, in which chunk() then finds nothing.
std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The first chunk of `type` in a PNG file: its data.
std::vector<std::uint8_t> chunk(const std::vector<std::uint8_t>& png, const std::string& type) {
    // Chunks start after the 8-byte PNG signature. The condition leaves room for a chunk's length
    // and type, 4 bytes each.
    for (std::size_t at = 8; at + 8 <= png.size();) {
        // The length is big-endian. The first byte is widened before the shift, as a value of 128
        // or more shifted by 24 would not fit an int.
        const std::size_t length = std::size_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (std::string(png.begin() + at + 4, png.begin() + at + 8) == type)
            return std::vector<std::uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length);
        // Besides its data a chunk has 12 bytes: length, type and a checksum after the data. IHDR,
        // at 8 with 13 bytes of data, is followed by a chunk at 33.
        at += 12 + length;
    }
    // A chunk that is not there gives the same result as one without data; callers tell by
    // checking the size.
    return {};
}

// A failed ASSERT leaves this function but not the test that called it, so the remaining cases
// still run.
void expectSameImage(const std::string& actual, const std::string& expected) {
    std::string error;
    auto a = platform::readRgb(actual, &error);
    ASSERT_TRUE(a) << actual << ": " << error;
    auto e = platform::readRgb(expected, &error);
    ASSERT_TRUE(e) << expected << ": " << error;
    // The sizes must agree before the loop, which walks both images with one index.
    ASSERT_EQ(a->width, e->width);
    ASSERT_EQ(a->height, e->height);
    for (std::size_t i = 0; i < a->rgb.size(); i += 3) {
        // Turns the byte index into coordinates for the message: in an image 320 wide, byte 963 is
        // pixel 321, which is (1, 1). The loop stops at the first pixel that differs.
        const int x = int(i / 3) % a->width, y = int(i / 3) / a->width;
        ASSERT_TRUE(std::equal(a->rgb.begin() + i, a->rgb.begin() + i + 3, e->rgb.begin() + i))
            << expected << ": pixel " << x << "," << y;
    }
}

class RenderTest : public ::testing::Test {
protected:
    testutil::TempDir tmp;
};

TEST_F(RenderTest, PicturesMatchTheirGoldenImages) {
    struct Case {
        const char* picture;
        // Appended straight after the output path, so a non-empty value brings its own leading
        // space.
        const char* options;
        const char* image;
    };
    const Case cases[] = {
        {"render_scene.pic", "", "render_scene.png"},
        {"render_scene.pic", " --priority", "render_scene_priority.png"},
        {"render_lines.pic", "", "render_lines.png"},
        {"render_brushes.pic", "", "render_brushes.png"},
    };
    for (const Case& c : cases) {
        const std::string out = tmp.file("out.png");
        const auto r = render(testutil::quote(golden(c.picture)) + " --output " + testutil::quote(out) + c.options);
        ASSERT_EQ(r.status, 0) << r.output;
        // A successful render prints nothing, not even a warning.
        EXPECT_EQ(r.output, "");
        expectSameImage(out, golden(c.image));

        // An indexed image of 320 x 168 with the 16 colours of the rasters.
        const auto png = readBytes(out);
        const auto header = chunk(png, "IHDR");
        // The fixed size of IHDR; asserted, so that the indexing below stays inside the vector.
        ASSERT_EQ(header.size(), 13u);
        // Width and height are 4-byte big-endian numbers at 0 and 4. 320 is 0x0140, so byte 2 is 1
        // and byte 3 is 0x40; 168 fits in byte 7 alone.
        EXPECT_EQ(header[3], 320 & 0xFF);
        EXPECT_EQ(header[2], 320 >> 8);
        EXPECT_EQ(header[7], 168);
        EXPECT_EQ(header[8], 8);  // bits per index
        EXPECT_EQ(header[9], 3);  // palette colour type
        const auto palette = chunk(png, "PLTE");
        // Three bytes for each of 16 entries, even when a picture uses fewer colours.
        ASSERT_EQ(palette.size(), 48u);
        for (int i = 0; i < 16; ++i) {
            const platform::Rgb6 want = platform::defaultPalette()[i];
            EXPECT_EQ(palette[3 * i], platform::to8(want.r));
            EXPECT_EQ(palette[3 * i + 1], platform::to8(want.g));
            EXPECT_EQ(palette[3 * i + 2], platform::to8(want.b));
        }
    }
}

TEST_F(RenderTest, ColoursBeyondTheSixteenGetTheirPaletteEntries) {
    const std::string pic = tmp.file("PICTURE.1"), out = tmp.file("out.png");
    // Selects colour 0x20 and draws a line from (0, 0) to (5, 0). The codes stop without a closing
    // 0xFF, and the picture must still render.
    writeBytes(pic, {0xF0, 0x20, 0xF6, 0, 0, 5, 0});
    const auto r = render(testutil::quote(pic) + " --output " + testutil::quote(out));
    ASSERT_EQ(r.status, 0) << r.output;
    // The palette has to reach the highest index used: 0x20 is 32, so entries 0 to 32 make 33.
    EXPECT_EQ(chunk(readBytes(out), "PLTE").size(), 33u * 3);
    auto image = platform::readRgb(out);
    ASSERT_TRUE(image);
    const platform::Rgb6 c = platform::defaultPalette()[0x20];
    // The line starts at (0, 0), so the image's first three bytes hold its colour.
    EXPECT_EQ(image->rgb[0], platform::to8(c.r));
    EXPECT_EQ(image->rgb[1], platform::to8(c.g));
    EXPECT_EQ(image->rgb[2], platform::to8(c.b));
}

TEST_F(RenderTest, BadPicturesAreReportedAndWriteNoImage) {
    const std::string damaged = tmp.file("PICTURE.7"), out = tmp.file("out.png");
    // A sound colour and line come first, occupying bytes 0 to 6, so something has been drawn by
    // the time 0xFC is met at offset 7. Even so no partial image may be written.
    writeBytes(damaged, {0xF0, 1, 0xF6, 1, 1, 5, 5, 0xFC, 0xF1});
    auto r = render(testutil::quote(damaged) + " --output " + testutil::quote(out));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find(damaged), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("unknown picture code 0xFC at byte offset 7"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(out));

    const std::string missing = tmp.file("PICTURE.404");
    r = render(testutil::quote(missing) + " --output " + testutil::quote(out));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("cannot read picture " + missing), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(out));

    // A directory is rendered as a batch; one without pictures is refused.
    const std::string empty = tmp.file("empty");
    std::filesystem::create_directory(empty);
    r = render(testutil::quote(empty) + " --output " + testutil::quote(out));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("no pictures in " + empty), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(RenderTest, WrongArgumentsAreRefused) {
    const std::string pic = golden("render_lines.pic");
    // In turn: no arguments, no --output, --output without a path, and an option that is not
    // accepted.
    for (const std::string& args : {std::string(""), testutil::quote(pic), testutil::quote(pic) + " --output",
                                    testutil::quote(pic) + " --output x.png --colour"}) {
        const auto r = render(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.output.find("usage"), std::string::npos) << args << r.output;
    }
    // An image that cannot be written.
    const auto r = render(testutil::quote(pic) + " --output " + testutil::quote(tmp.file("no/such/out.png")));
    // The command line is well formed here and the picture sound, but the folder no/such does not
    // exist: status 1, not the 2 of a usage error.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("cannot write"), std::string::npos) << r.output;
}

}  // namespace

namespace {

// --render needs no window: the program does not link SDL or the X
// libraries, and a render loads none of them (the dynamic loader lists
// every library it loads under LD_DEBUG=libs).
TEST(RenderLibrariesTest, ARenderLoadsNoWindowLibrary) {
    const auto linked = testutil::run("ldd " + testutil::quote(testutil::tandrel()));
    ASSERT_EQ(linked.status, 0) << linked.output;
    // Proves that ldd really listed libraries; otherwise the absences checked next would mean
    // nothing.
    EXPECT_NE(linked.output.find("libpng"), std::string::npos) << linked.output;
    for (const char* name : {"SDL", "libX11", "wayland"}) EXPECT_EQ(linked.output.find(name), std::string::npos) << linked.output;

    testutil::TempDir tmp;
    // ldd shows just what is linked in. A library opened while the program runs appears only in
    // the loader's own report, so a real render is needed too.
    const auto r = testutil::run("LD_DEBUG=libs " + testutil::tandrel() + " --render " +
                                 testutil::quote(golden("render_scene.pic")) + " --output " +
                                 testutil::quote(tmp.file("out.png")));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("calling init: "), std::string::npos) << r.output;  // the loader did report
    for (const char* name : {"SDL", "libX11", "tandrel-sdl", "wayland"}) EXPECT_EQ(r.output.find(name), std::string::npos) << name;
}

}  // namespace

// A session started with a tracing image: F10 shows the image through the
// unpainted pixels of the shown screen, in the image's own colours.
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "screen/layout.h"
#include "platform/headless/headless.h"
#include "platform/pngio.h"
#include "screen/vgapcx.h"
#include "test_util.h"

namespace {

using testutil::tracingImage;

// Plays a scripted session in the real editor through the headless back end and takes four
// screenshots: visual screen with the image hidden, visual and priority with it shown, priority
// with it hidden again. Each pixel of the picture area is then compared with a colour worked out
// from the rasters and from a second decoding of the image. The rasters are read after the session
// ends but stand for all four shots, so the script must do all its drawing before the first
// screenshot.
TEST(BackgroundSessionTest, F10ShowsTheImageThroughUnpaintedPixelsOnly) {
    testutil::resetAll();
    testutil::TempDir dir;
    testutil::writeText(dir.file("trace.pcx"), tracingImage());
    // A visual and a priority colour are both chosen before drawing, so the lines and brush
    // strokes mark both rasters and either screen has painted pixels to check.
    const std::string script =
        "click 42 193\n"         // visual colour 4
        "click 141 193 right\n"  // priority colour 15
        "key L\nclick 20 20\nclick 200 100\nclick 300 30\nclick 100 100 right\n"
        "key B\n"
        "click 204 193\nclick 204 193\nclick 204 193\nclick 204 193\nclick 204 193\n"  // brush size 5
        "click 180 193\n"        // solid
        "click 250 60\nclick 60 150\n"
        "screenshot " + dir.file("hidden.png") + "\n"
        "key F10\n"
        "screenshot " + dir.file("visual.png") + "\n"
        "key Tab\n"
        "screenshot " + dir.file("priority.png") + "\n"
        "key F10\n"
        "screenshot " + dir.file("hidden-again.png") + "\n";
    auto parsed = headless::parseScript(script);
    ASSERT_EQ(parsed.error, "");
    headless::Backend backend(std::move(parsed.commands));
    // The back end must be in place before editorMain, which takes its input from it and runs
    // until the script is used up.
    platform::setBackend(&backend);
    ASSERT_EQ(editor::editorMain({dir.file("trace.pcx")}), 0);
    // With this variable set to a folder, the two shots that show the image are copied there,
    // since the temporary folder does not outlast the test.
    if (const char* keep = std::getenv("TANDREL_KEEP_SHOTS"))
        for (const char* name : {"visual.png", "priority.png"})
            testutil::writeText(std::string(keep) + "/" + name, testutil::readText(dir.file(name)));
    // The back end is a local of this test, so the platform must not keep its address.
    platform::setBackend(nullptr);

    // The rasters as the session left them, and the image decoded once more.
    const auto picture = editor::canvas.picture;
    // Both rasters are copied, so later changes to the canvas would not affect the comparison.
    const auto priority = editor::canvas.priority;
    screen::Background decoded;
    ASSERT_EQ(screen::LoadPCX(decoded, 0, 0, dir.file("trace.pcx")), 1);
    const std::vector<std::uint8_t>& image = decoded.pixels;

    // Indices 0 to 15 are the editor's own colours; from 16 up they are the image's, stored
    // shifted by 16, so index 20 is entry 4 of the image's palette.
    auto rgbOf = [&decoded](int index) {
        const platform::Rgb6 c = index < 16 ? platform::defaultPalette()[index]
                                            : platform::Rgb6{decoded.Pal.Pall[index - 16].Red,
                                                             decoded.Pal.Pall[index - 16].Green,
                                                             decoded.Pal.Pall[index - 16].Blue};
        return std::vector<int>{platform::to8(c.r), platform::to8(c.g), platform::to8(c.b)};
    };
    struct Shot {
        const char* file;
        const std::array<std::uint8_t, picture::rasterSize>* raster;
        // The raster value that counts as unpainted: 15 on the visual screen, 4 on the priority
        // screen. No raster byte equals -1, so with the image hidden every pixel must show its own
        // colour.
        int unpainted;  // -1: the image is hidden
    };
    const Shot shots[] = {{"hidden.png", &picture, -1},
                          {"visual.png", &picture, 15},
                          {"priority.png", &priority, 4},
                          {"hidden-again.png", &priority, -1}};
    for (const Shot& shot : shots) {
        auto png = platform::readRgb(dir.file(shot.file));
        ASSERT_TRUE(png) << shot.file;
        int throughImage = 0, painted = 0, mismatches = 0;
        for (int i = 0; i < picture::rasterBytes; ++i) {
            const int value = (*shot.raster)[i];
            const bool showsImage = value == shot.unpainted;
            const auto want = rgbOf(showsImage ? image[i] : value);
            // Rasters and screen have rows of equal width, so one fixed offset leads from raster
            // index to screen pixel, at three bytes each.
            const std::uint8_t* p = &png->rgb[std::size_t(screen::pictureAreaOffset + i) * 3];
            if (std::vector<int>{p[0], p[1], p[2]} != want) ++mismatches;
            (showsImage ? throughImage : painted)++;
        }
        EXPECT_EQ(mismatches, 0) << shot.file;
        if (shot.unpainted >= 0) {
            // Guards against an empty success: without enough pixels of both kinds, zero
            // mismatches would prove little.
            EXPECT_GT(throughImage, 10000) << shot.file;
        }
        EXPECT_GT(painted, 300) << shot.file;
    }
    // The picture holds red (4) on the visual screen: shown as itself, not as the image.
    EXPECT_NE(std::find(picture.begin(), picture.begin() + picture::rasterBytes, 4),
              picture.begin() + picture::rasterBytes);
}

}  // namespace

// Sessions with tracing images of every kind: F10 shows the image's colours
// where they belong; Special, Load Background replaces the image mid-session,
// and a file that is no usable image leaves the one before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "editor/editor.h"
#include "image_samples.h"
#include "platform/headless/headless.h"
#include "platform/pngio.h"
#include "test_util.h"

namespace {

using samples::Picture;

// Packed as red, green, blue, alpha from the high byte down, so 0xFF0000FF is opaque red. There
// are eight, one for each block of a 4 by 2 picture.
const std::vector<std::uint32_t> colours = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFF00FF,
                                            0x00FFFFFF, 0xFF00FFFF, 0x804020FF, 0x204080FF};
// The same idea with alpha below 255 in some blocks: 0x0000FF00 is wholly transparent, so its blue
// must not show at all.
const std::vector<std::uint32_t> withAlpha = {0xFF0000FF, 0x00FF00FF, 0x0000FF00, 0xFFFF0080,
                                              0x00FFFFFF, 0xC08040C0, 0x804020FF, 0x204080FF};

// The colour a 24-bit colour is shown in: six bits a component on the screen.
std::array<int, 3> shown(const std::uint8_t* rgba) {
    // The colour is blended over black, rounded, then cut to six bits by the division by 4; to8
    // widens it back to the scale of a screenshot. For 0xC0 at alpha 0x40: (192 * 64 + 127) / 255
    // = 48, and 48 / 4 = 12.
    auto c = [&](int v) { return int(platform::to8(std::uint8_t((v * rgba[3] + 127) / 255 / 4))); };
    return {c(rgba[0]), c(rgba[1]), c(rgba[2])};
}

std::array<int, 3> shot(const platform::RgbImage& png, int x, int y) {
    // Rows are taken as 320 pixels of three bytes, whatever the image's own width. Nothing checks
    // the range, so callers must stay inside the screenshot.
    const std::uint8_t* p = &png.rgb[(std::size_t(y) * 320 + std::size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

// Runs a session of `script` with the files named; false when it fails.
bool session(const std::vector<std::string>& args, const std::string& script) {
    // One test may run several sessions, and the editor's state is global: without the reset a
    // session would start with the image of the one before.
    testutil::resetAll();
    auto parsed = testutil::parseScript(script);
    // EXPECT and not ASSERT, which returns void and so can't be used in a function that returns
    // bool.
    EXPECT_EQ(parsed.error, "");
    headless::Backend backend(std::move(parsed.commands));
    platform::setBackend(&backend);
    const int status = editor::editorMain(args);
    // The backend is a local, so the platform must let go of its pointer before this function
    // returns.
    platform::setBackend(nullptr);
    return status == 0;
}

TEST(ImageSessionTest, F10ShowsEachKindOfImageInItsColoursAtItsPlaces) {
    testutil::TempDir dir;
    const Picture half = samples::blocks(160, 168, 4, 2, colours);
    const Picture halfAlpha = samples::blocks(160, 168, 4, 2, withAlpha);
    const Picture full = samples::blocks(320, 168, 4, 2, colours);
    const Picture photo = samples::blocks(320, 200, 4, 2, colours);
    const struct {
        const char* file;
        samples::Bytes bytes;
        // Refers to the pictures above, which must outlive the table.
        const Picture& picture;
        // 2 for the pictures 160 wide, 1 for those 320 wide, so that each fills the screen's
        // width.
        int step;       // screen pixels an image pixel takes across
        int tolerance;  // 0: every pixel exact; else block centres within this
    } cases[] = {
        {"alpha.png", samples::png(halfAlpha), halfAlpha, 2, 0},
        {"image.bmp", samples::bmp(half), half, 2, 0},
        {"image.gif", samples::gif(half), half, 2, 0},
        {"image.pcx", samples::pcx24(full), full, 1, 0},
        {"photo.jpg", samples::jpeg(photo), photo, 1, 12},
    };
    for (const auto& c : cases) {
        testutil::writeText(dir.file(c.file), samples::text(c.bytes));
        ASSERT_TRUE(session({dir.file(c.file)}, "key F10\nscreenshot " + dir.file("shot.png") + "\n")) << c.file;
        auto png = platform::readRgb(dir.file("shot.png"));
        ASSERT_TRUE(png) << c.file;
        if (c.tolerance == 0) {
            // Counted, so that a misplaced image gives one failure and not up to 53760.
            int bad = 0;
            for (int y = 0; y < 168; ++y)
                for (int x = 0; x < 320; ++x)
                    if (shot(*png, x, y + 9) != shown(c.picture.at(x / c.step, y))) ++bad;
            EXPECT_EQ(bad, 0) << c.file;
        } else {
            // JPEG is lossy and blurs edges, so only points well inside the blocks are compared.
            // The photo has 200 rows and its lower blocks start at row 100; 42 and 126 fall on
            // either side of that.
            for (int y : {42, 126})
                for (int x : {40, 120, 200, 280}) {
                    const auto want = shown(c.picture.at(x, y)), got = shot(*png, x, y + 9);
                    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], c.tolerance) << c.file << " " << x << "," << y;
                }
        }
    }
}

TEST(ImageSessionTest, LoadBackgroundReplacesTheImageAndADamagedOneKeepsIt) {
    testutil::TempDir dir;
    const Picture first = samples::blocks(160, 168, 1, 1, {0xFF0000FF});
    // Blue left and yellow right, meeting at image column 80, which is screen column 160.
    const Picture second = samples::blocks(160, 168, 2, 1, {0x0000FFFF, 0xFFFF00FF});
    testutil::writeText(dir.file("first.png"), samples::text(samples::png(first)));
    testutil::writeText(dir.file("second.gif"), samples::text(samples::gif(second)));
    const samples::Bytes good = samples::png(second);
    // The PNG signature and header chunk take 33 bytes, so the file still starts as a proper PNG
    // but breaks off after them.
    testutil::writeText(dir.file("broken.png"), samples::text(samples::Bytes(good.begin(), good.begin() + 60)));
    // Must stay out of the list: by name it would come before second.gif, and two Downs would then
    // pick the wrong file.
    testutil::writeText(dir.file("notes.txt"), "no image\n");
    const std::string loadBackground = "menu Special \"Load Background\"\nkey Enter\n";  // the directory as it is
    const std::string script =
        "key F10\n"
        "screenshot " + dir.file("first.png.shot") + "\n" +
        // The list: broken.png, first.png, second.gif; the third is picked.
        loadBackground + "key Down\nkey Down\nkey Enter\n"
        "screenshot " + dir.file("second.shot") + "\n" +
        // A damaged image, typed: a message, and the image stays.
        loadBackground + "key Tab\ntype broken.png\nkey Enter\n"
        "screenshot " + dir.file("message.shot") + "\n"
        "key Enter\n"
        "screenshot " + dir.file("kept.shot") + "\n" +
        // Escape from the list: nothing changes.
        loadBackground + "key Esc\n"
        "screenshot " + dir.file("escaped.shot") + "\n";
    ASSERT_TRUE(session({dir.file("first.png"), dir.path()}, script));
    const std::array<int, 3> red{255, 0, 0}, blue{0, 0, 255}, yellow{255, 255, 0};
    auto at = [&](const std::string& name, int x, int y) {
        auto png = platform::readRgb(dir.file(name));
        EXPECT_TRUE(png) << name;
        // Black on failure, which matches none of the colours expected below.
        return png ? shot(*png, x, y) : std::array<int, 3>{};
    };
    EXPECT_EQ(at("first.png.shot", 100, 100), red);
    EXPECT_EQ(at("first.png.shot", 250, 100), red);
    // The same picture is due after the load, after the refused file and after Escape.
    for (const char* name : {"second.shot", "kept.shot", "escaped.shot"}) {
        EXPECT_EQ(at(name, 100, 100), blue) << name;
        EXPECT_EQ(at(name, 250, 100), yellow) << name;
        // Image row 161, near the bottom: the new image must cover the full height.
        EXPECT_EQ(at(name, 100, 170), blue) << name;
    }
    // The message box names the file and the reason.
    auto message = platform::readRgb(dir.file("message.shot"));
    ASSERT_TRUE(message);
    // The screen with the message up must differ from the one after Enter has dismissed it.
    EXPECT_NE(message->rgb, platform::readRgb(dir.file("kept.shot"))->rgb);
}

TEST(ImageSessionTest, LoadBackgroundWithoutAnImageBeforeShowsTheNewOne) {
    testutil::TempDir dir;
    testutil::writeText(dir.file("only.bmp"), samples::text(samples::bmp(samples::blocks(160, 168, 1, 1, {0x00FF00FF}))));
    // Only the six bytes of the GIF signature, with no image after them.
    testutil::writeText(dir.file("bad.gif"), "GIF89a");
    const std::string loadBackground = "menu Special \"Load Background\"\nkey Enter\n";
    // The list holds bad.gif, then only.bmp. The first Enter after opening it picks bad.gif and
    // the next dismisses the message. The second time, Down moves to only.bmp. F10 is not pressed
    // before one.shot, so loading must itself turn the image on.
    ASSERT_TRUE(session({dir.path()}, loadBackground + "key Enter\nkey Enter\nscreenshot " + dir.file("none.shot") + "\n" +
                                          loadBackground + "key Down\nkey Enter\nscreenshot " + dir.file("one.shot") +
                                          "\nkey F10\nscreenshot " + dir.file("hidden.shot") + "\n"));
    auto none = platform::readRgb(dir.file("none.shot"));
    auto one = platform::readRgb(dir.file("one.shot"));
    auto hidden = platform::readRgb(dir.file("hidden.shot"));
    ASSERT_TRUE(none && one && hidden);
    EXPECT_EQ(shot(*none, 160, 100), (std::array<int, 3>{255, 255, 255}));  // bad.gif: still no image
    EXPECT_EQ(shot(*one, 160, 100), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(shot(*hidden, 160, 100), (std::array<int, 3>{255, 255, 255}));  // F10 hides it again
}

}  // namespace

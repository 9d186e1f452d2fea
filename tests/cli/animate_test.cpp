// tandrel --render ... --animate OUT.gif: the GIF decoded with giflib, each
// frame drawn over the ones before it and compared pixel by pixel, through
// the palette, with a fresh render of the codes up to the end of that
// action; wrong arguments and unreadable pictures write nothing.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "game_helpers.h"
#include "picture/agicode.h"
#include "picture/edit.h"
#include "platform/pngio.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using Codes = std::vector<std::uint8_t>;

constexpr int kWidth = 320, kHeight = picture::picHeight;

std::string golden(const std::string& name) { return std::string(TANDREL_SOURCE_DIR) + "/tests/golden/" + name; }
testutil::Run tandrel(const std::string& args) { return testutil::run(testutil::tandrel() + " " + args); }

struct Frame {
    std::vector<GifColorType> rgb;  // the whole screen after this frame, kWidth x kHeight
    int delay = 0;                  // hundredths of a second
};

struct Animation {
    std::vector<Frame> frames;
    bool loops = false;
};

// Decodes the GIF and draws each frame over the screen as it stands (every
// frame is to be kept: no disposal, no transparency).
std::optional<Animation> decode(const std::string& path) {
    int error = 0;
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(DGifOpenFileName(path.c_str(), &error),
                                                             [](GifFileType* g) { DGifCloseFile(g, nullptr); });
    if (!gif) return std::nullopt;
    EXPECT_EQ(DGifSlurp(gif.get()), GIF_OK) << GifErrorString(gif->Error);
    EXPECT_EQ(gif->SWidth, kWidth);
    EXPECT_EQ(gif->SHeight, kHeight);
    Animation a;
    std::vector<GifColorType> screen(std::size_t(kWidth * kHeight));
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        EXPECT_TRUE(map);
        EXPECT_TRUE(d.Left >= 0 && d.Top >= 0 && d.Left + d.Width <= kWidth && d.Top + d.Height <= kHeight);
        if (i == 0) {
            EXPECT_TRUE(d.Left == 0 && d.Top == 0 && d.Width == kWidth && d.Height == kHeight);
        }
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                EXPECT_LT(index, map->ColorCount);
                screen[std::size_t((d.Top + y) * kWidth + d.Left + x)] = map->Colors[index];
            }
        GraphicsControlBlock control{};
        EXPECT_EQ(DGifSavedExtensionToGCB(gif.get(), i, &control), GIF_OK);
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
        EXPECT_TRUE(control.DisposalMode == DISPOSAL_UNSPECIFIED || control.DisposalMode == DISPOSE_DO_NOT);
        a.frames.push_back({screen, control.DelayTime});
    }
    // The loop: the application block NETSCAPE2.0 with a count of 0, in
    // front of the first frame.
    const SavedImage& first = gif->SavedImages[0];
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& b = first.ExtensionBlocks[i];
        const ExtensionBlock& count = first.ExtensionBlocks[i + 1];
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
            std::string(reinterpret_cast<const char*>(b.Bytes), 11) == "NETSCAPE2.0")
            a.loops = count.ByteCount == 3 && count.Bytes[0] == 1 && count.Bytes[1] == 0 && count.Bytes[2] == 0;
    }
    return a;
}

// The frame against a fresh render of the codes, pixel by pixel through the
// standard palette.
void expectFrame(const Frame& frame, const Codes& codes, bool priority, const std::string& what) {
    auto canvas = std::make_unique<picture::Canvas>();
    ASSERT_FALSE(picture::renderCodes(*canvas, codes));
    const auto& raster = priority ? canvas->priority : canvas->picture;
    const auto& palette = platform::defaultPalette();
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const platform::Rgb6 want = palette[raster[std::size_t(i)]];
        const GifColorType got = frame.rgb[std::size_t(i)];
        ASSERT_TRUE(got.Red == platform::to8(want.r) && got.Green == platform::to8(want.g) &&
                    got.Blue == platform::to8(want.b))
            << what << ": pixel " << i % kWidth << "," << i / kWidth;
    }
}

// Every frame is the render of the codes up to the end of its action.
void expectAnimation(const std::string& gifPath, const Codes& codes, bool priority, int delay) {
    const auto animation = decode(gifPath);
    ASSERT_TRUE(animation) << gifPath;
    EXPECT_TRUE(animation->loops);
    auto spans = picture::actionSpans(codes);
    if (spans.empty()) spans.push_back({0, 0});
    ASSERT_EQ(animation->frames.size(), spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const Frame& f = animation->frames[i];
        expectFrame(f, Codes(codes.begin(), codes.begin() + std::ptrdiff_t(spans[i].end)), priority,
                    "frame " + std::to_string(i));
        EXPECT_EQ(f.delay, i + 1 == spans.size() ? 300 : delay) << "frame " << i;
    }
}

struct AnimateTest : ::testing::Test {
    testutil::TempDir tmp;
    std::string out = tmp.file("out.gif");
};

TEST_F(AnimateTest, EachFrameIsTheRenderAtTheEndOfItsAction) {
    struct Case {
        const char* picture;
        const char* options;
        bool priority;
        int delay;
    };
    const Case cases[] = {
        {"render_scene.pic", "", false, 10},  // 10 frames a second by default
        {"render_scene.pic", " --priority --fps 20", true, 5},
        {"render_lines.pic", " --fps=3", false, 33},
        {"render_brushes.pic", " --fps 100", false, 1},  // patterns and sprays carried from action to action
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + c.options);
        const auto r = tandrel("--render " + testutil::quote(golden(c.picture)) + " --animate " +
                               testutil::quote(out) + c.options);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
        const auto codes = picture::readPicture(golden(c.picture), nullptr, true);
        ASSERT_TRUE(codes);
        expectAnimation(out, *codes, c.priority, c.delay);
    }
}

TEST_F(AnimateTest, PictureOfAGameAndAnEmptyPicture) {
    // A colour, a line, a fill: three frames; priority drawing too.
    const Codes codes{0xF0, 0x01, 0xF2, 0x09, 0xF6, 10, 10, 100, 80, 0xF8, 5, 100};
    gametest::GameBuilder g;
    g.plain(game::ResourceType::Picture, 7, 0, [&] { Codes b = codes; b.push_back(0xFF); return b; }());
    g.plain(game::ResourceType::Picture, 8, 0, {0xFF});
    const std::string game = tmp.file("game");
    fs::create_directory(game);
    g.write(game);
    auto r = tandrel("--render " + testutil::quote(game) + " --picture 7 --animate " + testutil::quote(out));
    ASSERT_EQ(r.status, 0) << r.output;
    expectAnimation(out, codes, false, 10);
    // An empty picture: one frame, the cleared screen, held.
    r = tandrel("--render " + testutil::quote(game) + " --picture 8 --priority --animate " + testutil::quote(out));
    ASSERT_EQ(r.status, 0) << r.output;
    expectAnimation(out, {}, true, 10);
}

TEST_F(AnimateTest, BadArgumentsAndPicturesWriteNothing) {
    const std::string damaged = tmp.file("damaged.pic");
    testutil::writeText(damaged, std::string("\xF0\x01\xFB\x02\xFF", 5));
    const std::string pic = testutil::quote(golden("render_scene.pic"));
    const std::string gif = " --animate " + testutil::quote(out);
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {pic + gif + " --fps 0", 2, "tandrel: --fps needs frames a second, 1 to 100: 0\n"},
        {pic + gif + " --fps 101", 2, "tandrel: --fps needs frames a second, 1 to 100: 101\n"},
        {pic + gif + " --fps ten", 2, "tandrel: --fps needs frames a second, 1 to 100: ten\n"},
        {pic + " --fps 5 --output " + testutil::quote(tmp.file("x.png")), 2, "tandrel: --fps goes with --animate\n"},
        {pic + gif + " --output " + testutil::quote(tmp.file("x.png")), 2,
         "tandrel: --animate writes the GIF: not with --output\n"},
        {testutil::quote(tmp.file("missing.pic")) + gif, 1,
         "tandrel: cannot read picture " + tmp.file("missing.pic") + ": No such file or directory\n"},
        {testutil::quote(damaged) + gif, 1,
         "tandrel: damaged picture " + damaged + ": unknown picture code 0xFB at byte offset 2\n"},
        {pic + " --animate " + testutil::quote(tmp.file("no/such/dir/out.gif")), 1,
         "tandrel: cannot write " + tmp.file("no/such/dir/out.gif") + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const auto r = tandrel("--render " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        // The message is the last line (a usage text comes before it).
        EXPECT_TRUE(r.output.ends_with(c.message)) << c.args << "\n" << r.output;
        // Nothing written: the folder holds the damaged picture alone.
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(tmp.path())) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"damaged.pic"}) << c.args;
    }
}

}  // namespace

// The room's own GIF writer (the web page's encoder), read back by giflib:
// each frame's rectangle and indices, its delay, the palette and the loop,
// on cases that take the LZW through every code width, its clear codes and
// its smallest images; and whole animations of pictures, frame by frame
// against the renders, as giflib's encoding gives them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "animation/gif_writer.h"
#include "animation_helpers.h"
#include "picture/edit.h"
#include "test_util.h"

namespace {

using animation::GifColour;
using Bytes = std::vector<std::uint8_t>;

struct Rect {
    int left, top, width, height;
};

// The indices of a screen; each frame is the part of it under its
// rectangle.
struct Case {
    std::string name;
    int width, height, colours;
    Bytes pixels;
    std::vector<Rect> frames;
    bool fillsTable = false;  // some frame's table fills and is cleared
};

std::vector<GifColour> paletteOf(int colours) {
    std::vector<GifColour> p;
    for (int i = 0; i < colours; ++i) p.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)});
    return p;
}

Bytes noise(int count, int colours, unsigned seed) {
    std::mt19937 random(seed);
    Bytes b(std::size_t(count), 0);
    for (auto& v : b) v = std::uint8_t(random() % unsigned(colours));
    return b;
}

int delayOf(std::size_t frame) { return int(1 + frame * 37 % 1000); }

// The codes of a frame's image (as gifFrame writes it: after the 8 bytes of
// its graphic control and the 10 of its descriptor) read as a reader reads
// them, counting the indices each stands for: the code after the last index
// must be the end code, at the width the reader has reached by then, and
// nothing but that code's last byte may follow. (giflib stops reading at the
// last index, so it does not see this.) Gives the clear codes after the
// first.
int expectEndCode(const Bytes& frame, int indices) {
    std::size_t at = 18;
    const int minSize = frame.at(at++);
    Bytes data;
    while (at < frame.size() && frame[at] != 0) {
        data.insert(data.end(), frame.begin() + std::ptrdiff_t(at + 1), frame.begin() + std::ptrdiff_t(at + 1 + frame[at]));
        at += frame[at] + 1u;
    }
    EXPECT_EQ(at + 1, frame.size()) << "the image's blocks do not end the frame";
    const int clearCode = 1 << minSize, endCode = clearCode + 1;
    std::vector<int> length(4096, 1);
    int size = minSize + 1, next = clearCode + 2, previous = -1, count = 0, clears = -1;
    std::size_t bit = 0;
    for (;;) {
        if (bit + std::size_t(size) > data.size() * 8) {
            ADD_FAILURE() << "the codes end without the end code";
            return clears;
        }
        int code = 0;
        for (int i = 0; i < size; ++i, ++bit) code |= (data[bit / 8] >> (bit % 8) & 1) << i;
        if (code == clearCode) {
            size = minSize + 1;
            next = clearCode + 2;
            previous = -1;
            ++clears;
            continue;
        }
        if (code == endCode) break;
        if (count >= indices) {
            ADD_FAILURE() << "code " << code << " after the last index, not the end code " << endCode;
            return clears;
        }
        const int n = code < clearCode ? 1 : code < next ? length[std::size_t(code)]
                                         : code == next && previous >= 0 ? length[std::size_t(previous)] + 1
                                                                         : 0;
        if (n == 0) {
            ADD_FAILURE() << "code " << code << " is not in the table";
            return clears;
        }
        if (previous >= 0 && next < 4096) {
            length[std::size_t(next)] = length[std::size_t(previous)] + 1;
            if (++next == 1 << size && size < 12) ++size;
        }
        count += n;
        previous = code;
    }
    EXPECT_EQ(count, indices);
    EXPECT_EQ(data.size(), (bit + 7) / 8) << "bytes after the end code";
    return clears;
}

void expectRoundTrip(const Case& c) {
    SCOPED_TRACE(c.name);
    Bytes gif;
    animation::gifBegin(gif, c.width, c.height, paletteOf(c.colours));
    int clears = 0;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        const Rect& r = c.frames[i];
        Bytes frame;
        animation::gifFrame(frame, c.colours, r.left, r.top, r.width, r.height, delayOf(i),
                            c.pixels.data() + r.top * c.width + r.left, c.width);
        clears += expectEndCode(frame, r.width * r.height);
        gif.insert(gif.end(), frame.begin(), frame.end());
    }
    animation::gifEnd(gif);
    EXPECT_EQ(clears > 0, c.fillsTable) << clears << " clear codes after the first";

    animtest::GifBytes source{&gif};
    const animtest::GifHandle read = animtest::openGifBytes(source);
    ASSERT_TRUE(read);
    ASSERT_EQ(DGifSlurp(read.get()), GIF_OK) << GifErrorString(read->Error);
    EXPECT_EQ(source.at, gif.size());  // the trailer read, nothing after it
    EXPECT_EQ(read->SWidth, c.width);
    EXPECT_EQ(read->SHeight, c.height);
    ASSERT_TRUE(read->SColorMap);
    ASSERT_EQ(read->SColorMap->ColorCount, c.colours);
    const auto palette = paletteOf(c.colours);
    for (int i = 0; i < c.colours; ++i) {
        const GifColorType got = read->SColorMap->Colors[i];
        const GifColour want = palette[std::size_t(i)];
        EXPECT_TRUE(got.Red == want.r && got.Green == want.g && got.Blue == want.b) << "colour " << i;
    }
    ASSERT_EQ(read->ImageCount, int(c.frames.size()));
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Rect& r = c.frames[i];
        const SavedImage& image = read->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        ASSERT_TRUE(d.Left == r.left && d.Top == r.top && d.Width == r.width && d.Height == r.height);
        EXPECT_FALSE(d.Interlace);
        EXPECT_FALSE(d.ColorMap);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                ASSERT_EQ(image.RasterBits[y * r.width + x], c.pixels[std::size_t((r.top + y) * c.width + r.left + x)])
                    << "pixel " << x << "," << y;
        GraphicsControlBlock control{};
        ASSERT_EQ(DGifSavedExtensionToGCB(read.get(), int(i), &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, delayOf(i));
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
        EXPECT_FALSE(control.UserInputFlag);
    }
    // NETSCAPE2.0, looping forever, before the first frame.
    const SavedImage& first = read->SavedImages[0];
    ASSERT_GE(first.ExtensionBlockCount, 3);
    EXPECT_EQ(first.ExtensionBlocks[0].Function, APPLICATION_EXT_FUNC_CODE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.ExtensionBlocks[0].Bytes),
                          std::size_t(first.ExtensionBlocks[0].ByteCount)),
              "NETSCAPE2.0");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.ExtensionBlocks[1].Bytes),
                          std::size_t(first.ExtensionBlocks[1].ByteCount)),
              std::string("\x01\x00\x00", 3));
}

TEST(GifWriterTest, GiflibReadsBackEveryFrame) {
    constexpr int w = 320, h = 168;
    const Rect whole{0, 0, w, h};
    std::vector<Case> cases;
    // One colour: the strings grow a pixel longer with each code.
    cases.push_back({"one colour", w, h, 16, Bytes(w * h, 7), {whole, {0, 5, w, 1}, {3, 4, 1, 100}}});
    cases.push_back({"one colour of 256", w, h, 256, Bytes(w * h, 255), {whole}});
    // Noise: some 50,000 codes, the table filled to 4,095 and cleared again
    // and again, in every palette size's code widths.
    for (int colours : {2, 4, 16, 256})
        cases.push_back({"noise of " + std::to_string(colours) + " colours", w, h, colours,
                         noise(w * h, colours, unsigned(colours)), {whole, {17, 9, 250, 140}}, true});
    // The smallest rectangles: one pixel (the clear code, the index, the end
    // code), in each corner; one row, one column.
    cases.push_back({"1x1", w, h, 16, noise(w * h, 16, 1),
                     {whole, {319, 167, 1, 1}, {0, 0, 1, 1}, {319, 0, 1, 1}, {0, 167, 1, 1}, {0, 0, w, 1},
                      {5, 0, 1, h}},
                     true});
    // Every index of a full palette, in a 16x16 square and in bands.
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[std::size_t(i)] = std::uint8_t(i);
    cases.push_back({"all 256 colours", 16, 16, 256, all, {{0, 0, 16, 16}, {3, 2, 13, 14}}});
    Bytes bands(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bands[std::size_t(y * w + x)] = std::uint8_t((x + 3 * y) & 255);
    cases.push_back({"bands of 256 colours", w, h, 256, bands, {whole}, true});
    // Images of every length from 1 to 1,100 indices of the same noise: the
    // number of codes passes each count once, so that every code width ends
    // an image just before, at and after its change (the end code's width
    // counts the string the reader adds for the last code).
    for (int colours : {2, 16, 256}) {
        Case sweep{"lengths of noise of " + std::to_string(colours) + " colours", 1100, 1, colours,
                   noise(1100, colours, 7), {}};
        for (int n = 1; n <= 1100; ++n) sweep.frames.push_back({0, 0, n, 1});
        cases.push_back(std::move(sweep));
    }
    for (const Case& c : cases) expectRoundTrip(c);
}

TEST(GifWriterTest, AnimationsAsGiflibEncodesThem) {
    // The page's encoding of whole pictures: each frame the render at the end
    // of its action, 10 frames a second, the last held; visual and priority;
    // and a colour past the 16, which takes the palette to 256 entries.
    struct Picture {
        std::string name;
        animtest::Codes codes;
        bool priority;
    };
    auto golden = [](const std::string& file) {
        const auto codes = picture::readPicture(std::string(TANDREL_SOURCE_DIR) + "/tests/golden/" + file, nullptr, true);
        EXPECT_TRUE(codes) << file;
        return codes.value_or(animtest::Codes{});
    };
    const Picture pictures[] = {
        {"render_scene.pic", golden("render_scene.pic"), false},
        {"render_scene.pic, priority", golden("render_scene.pic"), true},
        {"render_brushes.pic", golden("render_brushes.pic"), false},
        {"a colour past the 16", {0xF0, 200, 0xF6, 10, 10, 150, 160, 0xF0, 3, 0xF8, 60, 100}, false},
        {"an empty picture", {}, false},
    };
    testutil::TempDir tmp;
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        std::string error;
        const auto own = animation::encodeAnimation(p.codes, p.priority, 10, &error, animation::Encoder::own);
        ASSERT_TRUE(own) << error;
        const auto giflib = animation::encodeAnimation(p.codes, p.priority, 10, &error, animation::Encoder::giflib);
        ASSERT_TRUE(giflib) << error;
        const std::string path = tmp.file("own.gif");
        testutil::writeText(path, std::string(own->begin(), own->end()));
        animtest::expectAnimation(path, p.codes, p.priority, 10);
        // Within a few per cent of giflib's size.
        EXPECT_LT(double(own->size()), 1.05 * double(giflib->size()));
    }
    // An unknown action: nothing, and the reason.
    std::string error;
    EXPECT_FALSE(animation::encodeAnimation({0xF0, 1, 0xFB, 2}, false, 10, &error, animation::Encoder::own));
    EXPECT_NE(error, "");
}

}  // namespace

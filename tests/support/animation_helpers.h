// Animated GIFs in the tests: decoded with giflib, each frame drawn over
// the ones before it and compared pixel by pixel, through the palette, with
// a fresh render of the codes up to the end of that action.
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picture/agicode.h"
#include "picture/edit.h"
#include "platform/pngio.h"

namespace animtest {

using Codes = std::vector<std::uint8_t>;

constexpr int kWidth = 320, kHeight = picture::picHeight;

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
using GifHandle = std::unique_ptr<GifFileType, void (*)(GifFileType*)>;
inline GifHandle openGif(GifFileType* gif) {
    return GifHandle(gif, [](GifFileType* g) { DGifCloseFile(g, nullptr); });
}

// GIF bytes in memory, read by giflib (null when it cannot open them).
struct GifBytes {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
};
inline GifHandle openGifBytes(GifBytes& source) {
    int error = 0;
    return openGif(DGifOpen(&source,
                            [](GifFileType* g, GifByteType* to, int count) {
                                auto* s = static_cast<GifBytes*>(g->UserData);
                                const int n = int(std::min<std::size_t>(std::size_t(count), s->bytes->size() - s->at));
                                std::copy_n(s->bytes->data() + s->at, n, to);
                                s->at += std::size_t(n);
                                return n;
                            },
                            &error));
}

inline std::optional<Animation> decode(const std::string& path) {
    int error = 0;
    GifHandle gif = openGif(DGifOpenFileName(path.c_str(), &error));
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
inline void expectFrame(const Frame& frame, const Codes& codes, bool priority, const std::string& what) {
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
inline void expectAnimation(const std::string& gifPath, const Codes& codes, bool priority, int delay) {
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

}  // namespace animtest

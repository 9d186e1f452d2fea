// Rendering from kept canvases gives the canvas of a rendering from the
// first code, byte for byte, whatever edits the codes went through.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "picture/agicode.h"
#include "picture/render_cache.h"
#include "picture/linklist.h"
#include "pictures.h"
#include "reference/picture_classes.h"

namespace {

using picture::Canvas;
using picture::Codes;

void expectSameCanvas(const Canvas& full, const Canvas& kept, const std::string& what) {
    ASSERT_TRUE(full.picture == kept.picture) << what << ": the visual raster differs";
    ASSERT_TRUE(full.priority == kept.priority) << what << ": the priority raster differs";
    ASSERT_EQ(full.picColour, kept.picColour) << what;
    ASSERT_EQ(full.priColour, kept.priColour) << what;
    ASSERT_EQ(full.picDrawEnabled, kept.picDrawEnabled) << what;
    ASSERT_EQ(full.priDrawEnabled, kept.priDrawEnabled) << what;
    ASSERT_EQ(full.patCode, kept.patCode) << what;
    ASSERT_EQ(full.patNum, kept.patNum) << what;
}

// Renders `codes` both ways, from the same drawing enables, and compares.
void renderBoth(Canvas& full, Canvas& kept, picture::RenderCache& cache, const Codes& codes, bool pic, bool pri,
                const std::string& what) {
    full.picDrawEnabled = kept.picDrawEnabled = pic;
    full.priDrawEnabled = kept.priDrawEnabled = pri;
    const auto a = picture::renderCodes(full, codes);
    const auto b = picture::renderCodes(kept, codes, cache);
    ASSERT_EQ(a.has_value(), b.has_value()) << what;
    if (a) {
        ASSERT_EQ(a->code, b->code) << what;
        ASSERT_EQ(a->offset, b->offset) << what;
    }
    expectSameCanvas(full, kept, what);
}

// Random edits of a drawn scene (codes taken out and random bytes put in,
// arguments and action codes), renderings of all of it and of
// the codes up to a random cursor, now and then with other drawing enables.
TEST(RenderCacheTest, KeptCanvasesGiveTheCanvasOfAWholeRenderingAfterRandomEdits) {
    auto full = std::make_unique<Canvas>(), kept = std::make_unique<Canvas>();
    picture::RenderCache cache;
    cache.interval = 64;  // many kept canvases, each edit among them
    Codes codes = benchpic::largePicture();
    codes.resize(6000);
    benchpic::Random rnd(4242);
    for (int round = 0; round < 400; ++round) {
        const std::string what = "round " + std::to_string(round);
        const int kind = rnd.below(4);
        if (kind == 0) {
            // Only the codes in front of a cursor.
            const Codes front(codes.begin(), codes.begin() + rnd.below(int(codes.size()) + 1));
            renderBoth(*full, *kept, cache, front, false, false, what + " (cursor)");
            continue;
        }
        if (kind == 1) {
            // An edit that keeps the stream well formed: a whole action
            // out, whole actions in, arguments added to an action, or an
            // argument changed.
            std::vector<std::size_t> starts;
            for (std::size_t i = 0; i < codes.size(); ++i)
                if (picture::isAction(codes[i])) starts.push_back(i);
            const std::size_t k = std::size_t(rnd.below(int(starts.size())));
            const std::size_t at = starts[k], next = k + 1 < starts.size() ? starts[k + 1] : codes.size();
            const int edit = rnd.below(4);
            if (edit == 0) {
                codes.erase(codes.begin() + std::ptrdiff_t(at), codes.begin() + std::ptrdiff_t(next));
            } else if (edit == 1) {
                const Codes in = classes::randomStream(std::uint32_t(round + 1), 1 + rnd.below(3));
                codes.insert(codes.begin() + std::ptrdiff_t(at), in.begin(), in.end());
            } else if (edit == 3) {
                // Arguments at the end of a line, fill or plot: the action
                // goes on where it stopped before.
                const std::uint8_t before = k > 0 ? codes[starts[k - 1]] : 0;
                if (before >= 0xF4 && before != 0xF9)
                    codes.insert(codes.begin() + std::ptrdiff_t(at), {std::uint8_t(rnd.below(160)), std::uint8_t(rnd.below(168))});
            } else if (next > at + 1) {
                codes[at + 1 + std::size_t(rnd.below(int(next - at - 1)))] = std::uint8_t(rnd.below(0xF0));
            }
        }
        const bool other = rnd.below(10) == 0;
        renderBoth(*full, *kept, cache, codes, other && rnd.below(2), other && rnd.below(2), what);
    }
    EXPECT_FALSE(cache.kept.empty());
}

// With no canvas kept along the codes, only those in front of the last
// action of recent renderings: edits at a cursor that walks back and
// forth, each rendered up to the cursor and up to the end of the action
// after it, as the editor renders its picture and its view.
TEST(RenderCacheTest, CanvasesInFrontOfTheLastActionFollowEditsAtTheCursor) {
    auto full = std::make_unique<Canvas>(), kept = std::make_unique<Canvas>();
    picture::RenderCache cache;
    cache.interval = std::size_t(1) << 30;
    Codes codes = benchpic::largePicture();
    codes.resize(3000);
    benchpic::Random rnd(99);
    std::size_t cursor = 1500;
    for (int round = 0; round < 200; ++round) {
        const std::string what = "round " + std::to_string(round);
        // The cursor a few actions on or back, onto an action code.
        cursor = std::size_t(std::clamp(int(cursor) + rnd.between(-40, 40), 1, int(codes.size()) - 1));
        while (cursor > 0 && !picture::isAction(codes[cursor])) --cursor;
        const int edit = rnd.below(3);
        if (edit == 0) {
            const Codes in = classes::randomStream(std::uint32_t(round + 7), 1 + rnd.below(2));
            codes.insert(codes.begin() + std::ptrdiff_t(cursor), in.begin(), in.end());
        } else if (edit == 1 && cursor < codes.size()) {
            std::size_t next = cursor + 1;
            while (next < codes.size() && !picture::isAction(codes[next])) ++next;
            codes.erase(codes.begin() + std::ptrdiff_t(cursor), codes.begin() + std::ptrdiff_t(next));
        }
        std::size_t after = std::min(cursor + 1, codes.size());
        while (after < codes.size() && !picture::isAction(codes[after])) ++after;
        renderBoth(*full, *kept, cache, Codes(codes.begin(), codes.begin() + std::ptrdiff_t(cursor)), false, false,
                   what + " (cursor)");
        renderBoth(*full, *kept, cache, Codes(codes.begin(), codes.begin() + std::ptrdiff_t(after)), false, false,
                   what + " (view)");
    }
    EXPECT_TRUE(cache.kept.empty());
    EXPECT_EQ(cache.recent.size(), cache.recentCount);
}

// The same codes again, fewer of them, and the codes grown at the end:
// each starts from a kept canvas and comes out whole.
TEST(RenderCacheTest, ShorterAndLongerRunsOfTheSameCodes) {
    auto full = std::make_unique<Canvas>(), kept = std::make_unique<Canvas>();
    picture::RenderCache cache;
    cache.interval = 256;
    const Codes codes = benchpic::largePicture();
    for (std::size_t end : {codes.size(), codes.size(), std::size_t(0), std::size_t(1), std::size_t(5000),
                            std::size_t(5001), std::size_t(12000), codes.size() / 2, codes.size()}) {
        renderBoth(*full, *kept, cache, Codes(codes.begin(), codes.begin() + std::ptrdiff_t(end)), false, false,
                   "up to " + std::to_string(end));
    }
    // A stream that stops at an unknown code reports it where it is.
    Codes bad = codes;
    bad.insert(bad.begin() + 9000, 0xFB);
    renderBoth(*full, *kept, cache, bad, false, false, "unknown code");
    renderBoth(*full, *kept, cache, bad, false, false, "unknown code again");
}

}  // namespace

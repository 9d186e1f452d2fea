// The renderer against the plain reference renderer of tests/reference:
// whole pictures of every class the benchmark measures, random well-formed
// and damaged streams and pathological cases must leave both rasters equal
// byte for byte, and stop at the same unknown code.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "picture/agicode.h"
#include "picture/linklist.h"
#include "reference/picture_classes.h"
#include "reference/reference_renderer.h"
#include "test_util.h"

namespace {

using classes::Codes;

class ReferenceRendererTest : public testutil::EditorFixture {
protected:

    // Renders with both and compares; also through the code list as the
    // editor stores a loaded picture. The first difference is reported.
    static bool same(const Codes& codes, const std::string& what) {
        auto want = std::make_unique<reference::Rasters>();
        const auto wantUnknown = reference::render(codes, *want);
        auto canvas = std::make_unique<picture::Canvas>();
        const auto unknown = picture::renderCodes(*canvas, codes);
        EXPECT_EQ(wantUnknown.has_value(), unknown.has_value()) << what;
        if (wantUnknown && unknown) {
            EXPECT_EQ(std::int64_t(*wantUnknown), unknown->offset) << what;
        }
        if (!reference::sameRasters(*want, *canvas)) {
            for (int i = 0; i < picture::rasterBytes; ++i)
                if (want->picture[i] != canvas->picture[i] || want->priority[i] != canvas->priority[i]) {
                    ADD_FAILURE() << what << ": first difference at x " << (i % 320) / 2 << ", y " << i / 320
                                  << ": reference " << int(want->picture[i]) << "/" << int(want->priority[i])
                                  << ", renderer " << int(canvas->picture[i]) << "/" << int(canvas->priority[i]);
                    break;
                }
            return false;
        }
        EXPECT_TRUE(picture::storePicture(codes));
        auto listed = std::make_unique<picture::Canvas>();
        picture::renderCodes(*listed, picture::state.picStart, nullptr);
        EXPECT_TRUE(reference::sameRasters(*want, *listed)) << what << ", from the code list";
        return !testing::Test::HasFailure();
    }
};

TEST_F(ReferenceRendererTest, EveryClassRendersAsTheReference) {
    const std::vector<std::pair<std::string, std::vector<Codes>>> sets{
        {"brush-heavy", classes::brushHeavy()},
        {"long lines", classes::longLines()},
        {"fill-heavy", classes::fillHeavy()},
        {"random", classes::randomStreams()},
        {"drawn scene", {benchpic::largePicture()}},
    };
    for (const auto& [name, pictures] : sets)
        for (std::size_t i = 0; i < pictures.size(); ++i)
            if (!same(pictures[i], name + " " + std::to_string(i))) return;
}

TEST_F(ReferenceRendererTest, RandomStreamsRenderAsTheReference) {
    for (std::uint32_t seed = 100; seed < 400; ++seed)
        if (!same(classes::randomStream(seed, 20 + int(seed % 200)), "stream " + std::to_string(seed))) return;
}

// Any bytes at all: unknown codes, arguments of 0xF0 and more, codes cut
// short at the end, coordinates far off the raster.
TEST_F(ReferenceRendererTest, DamagedStreamsRenderAndStopAsTheReference) {
    std::mt19937 rnd(18);
    for (int n = 0; n < 400; ++n) {
        Codes c(std::size_t(1 + rnd() % 300));
        for (auto& b : c) {
            const unsigned r = rnd() % 10;
            b = std::uint8_t(r < 4 ? 0xF0 + rnd() % 16 : r < 7 ? rnd() % 170 : rnd() % 256);
        }
        if (!same(c, "damaged stream " + std::to_string(n))) return;
    }
}

// Every pattern code (the unused bits set too) and pattern number at the
// corners, edges and centre; every relative step wrapping past the edges;
// fills seeded on and off the raster with each raster enabled alone.
TEST_F(ReferenceRendererTest, PathologicalCasesRenderAsTheReference) {
    Codes brushes{0xF0, 0x05, 0xF2, 0x0A};
    const int points[][2] = {{0, 0}, {159, 0}, {0, 167}, {159, 167}, {80, 84}, {1, 1}, {239, 239}, {3, 164}};
    for (int patCode = 0; patCode < 0xF0; ++patCode) {
        brushes.insert(brushes.end(), {0xF9, std::uint8_t(patCode), 0xFA});
        for (const auto& p : points) {
            brushes.push_back(std::uint8_t((patCode * 2 + 1) % 240));
            brushes.push_back(std::uint8_t(p[0]));
            brushes.push_back(std::uint8_t(p[1]));
        }
        if (patCode % 16 == 0) brushes.insert(brushes.end(), {std::uint8_t(patCode % 32 ? 0xF1 : 0xF3), 0xF0, std::uint8_t(patCode % 15)});
    }
    EXPECT_TRUE(same(brushes, "every pattern code"));

    Codes pen{0xF0, 0x01, 0xF7, 2, 3};
    for (int d = 0; d < 0xF0; ++d) pen.push_back(std::uint8_t(d));
    pen.insert(pen.end(), {0xF7, 158, 166});
    for (int d = 0xEF; d >= 0; --d) pen.push_back(std::uint8_t(d));
    EXPECT_TRUE(same(pen, "every pen step"));

    Codes lines{0xF2, 0x03};
    for (int k = 0; k < 240; k += 7) lines.insert(lines.end(), {0xF6, 80, 84, std::uint8_t(k), 239, 0xF6, 80, 84, 239, std::uint8_t(k)});
    lines.insert(lines.end(), {0xF5, 200, 200, 10, 20, 230, 5, 0xF4, 0, 0, 239, 239, 0});
    EXPECT_TRUE(same(lines, "lines off the raster"));

    for (const Codes& fill : std::vector<Codes>{{0xF2, 0x04, 0xF8, 10, 10},
                                                {0xF0, 0x0F, 0xF8, 10, 10},
                                                {0xF2, 0x06, 0xF8, 200, 10, 159, 167, 0, 0},
                                                {0xF0, 0x02, 0xF6, 0, 50, 159, 60, 0xF8, 5, 5, 5, 100, 0xF8, 0xF8, 1}})
        EXPECT_TRUE(same(fill, "fill"));
}

}  // namespace

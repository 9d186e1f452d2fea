// Rendering whole pictures with drawPicture: a small picture, a large one
// made of lines, one made of fills, one made of brush plots and a large one
// that mixes every action; and single fills of the whole raster.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "picture/agicode.h"
#include "picture/linklist.h"
#include "pictures.h"

namespace {

// The canvas the benchmarks render into.
picture::Canvas& benchCanvas() {
    static const std::unique_ptr<picture::Canvas> canvas = std::make_unique<picture::Canvas>();
    return *canvas;
}

using benchpic::Codes;

// A few lines, fills and brush plots: a house on a hill under the sun.
Codes smallPicture() {
    return {0xF2, 0x03, 0xF0, 0x01, 0xF6, 0, 100, 159, 100, 0xF3, 0xF0, 0x06, 0xF6, 40, 100, 40, 70, 80, 70, 80,
            100, 0xF6, 35, 70, 60, 50, 85, 70, 35, 70, 0xF0, 0x0C, 0xF8, 60, 85, 0xF0, 0x04, 0xF8, 60, 65, 0xF0, 0x00,
            0xF4, 55, 100, 88, 65, 100, 0xF0, 0x0B, 0xF8, 80, 10, 0xF0, 0x02, 0xF8, 80, 130, 0xF0, 0x0E, 0xF9, 0x07,
            0xFA, 130, 20, 0xF0, 0x0A, 0xF9, 0x24, 0xFA, 0x10, 20, 110, 0x22, 30, 115, 0xF0, 0x08, 0xF7, 100, 140,
            0x33, 0x3B, 0x33, 0x3B, 0x40, 0x88};
}

// Absolute, relative and corner lines in every direction: over 10,000 codes.
Codes linePicture() {
    Codes c;
    benchpic::Random rnd(12345);
    auto next = [&](int range) { return rnd.below(range); };
    while (c.size() < 12000) {
        c.insert(c.end(), {0xF0, std::uint8_t(next(15)), 0xF2, std::uint8_t(next(16))});
        c.push_back(0xF6);
        for (int i = 0; i < 40; ++i) c.insert(c.end(), {std::uint8_t(next(160)), std::uint8_t(next(168))});
        c.insert(c.end(), {0xF7, std::uint8_t(next(160)), std::uint8_t(next(168))});
        for (int i = 0; i < 40; ++i) c.push_back(std::uint8_t(next(0xEF)));
        c.insert(c.end(), {0xF5, std::uint8_t(next(160)), std::uint8_t(next(168))});
        for (int i = 0; i < 20; ++i) c.push_back(std::uint8_t(next(i % 2 ? 168 : 160)));
    }
    return c;
}

// The top half a single one-pixel corridor that winds from side to side,
// the bottom half a grid of cells; both filled in the visual raster alone and
// then in the priority raster alone, the cells one seed each.
Codes fillPicture() {
    Codes c{0xF0, 0x00, 0xF2, 0x00};
    for (int x = 1; x < 160; x += 2) {
        const std::uint8_t top = x % 4 == 1 ? 1 : 0;
        c.insert(c.end(), {0xF6, std::uint8_t(x), top, std::uint8_t(x), std::uint8_t(top + 82)});
    }
    for (int y = 84; y < 168; y += 16) c.insert(c.end(), {0xF6, 0, std::uint8_t(y), 159, std::uint8_t(y)});
    for (int x = 0; x < 160; x += 16) c.insert(c.end(), {0xF6, std::uint8_t(x), 84, std::uint8_t(x), 167});
    auto seeds = [&c] {
        c.insert(c.end(), {0xF8, 0, 0});
        for (int y : {92, 108, 124, 140, 156, 166})
            for (int x = 8; x < 160; x += 16) c.insert(c.end(), {std::uint8_t(x), std::uint8_t(y)});
    };
    c.insert(c.end(), {0xF3, 0xF0, 0x01});
    seeds();
    c.insert(c.end(), {0xF1, 0xF2, 0x05});
    seeds();
    return c;
}

// Thousands of brush plots of every shape, size and texture.
Codes brushPicture() {
    Codes c{0xF0, 0x01, 0xF2, 0x02};
    int n = 0;
    for (int patCode = 0; patCode < 0x40; ++patCode) {
        if (patCode & 0x08) continue;
        c.insert(c.end(), {0xF9, std::uint8_t(patCode), 0xFA});
        for (int i = 0; i < 100; ++i, ++n) {
            if (patCode & 0x20) c.push_back(std::uint8_t((n * 2) % 240));
            c.insert(c.end(), {std::uint8_t((n * 37) % 160), std::uint8_t((n * 53) % 168)});
        }
    }
    return c;
}

// The actions and the fill seeds of a picture.
void countActions(benchmark::State& st, const Codes& codes) {
    int actions = 0, seeds = 0;
    bool inFill = false;
    for (std::uint8_t code : codes) {
        if (code >= 0xF0) {
            ++actions;
            inFill = code == 0xF8;
        } else if (inFill) {
            ++seeds;
        }
    }
    st.counters["actions"] = actions;
    st.counters["fill_seeds"] = seeds / 2;
}

// The pixels that the fill actions of the stored picture paint: each fill
// action rendered and left out, the pixels that differ in either raster.
double filledPixels() {
    auto renderUpTo = [](picCodeNode* node) {
        picture::state.picPos = node;
        benchCanvas().picDrawEnabled = benchCanvas().priDrawEnabled = false;
        picture::drawPicture(benchCanvas());
    };
    double filled = 0;
    for (picCodeNode* n = picture::state.picStart; n; n = n->next) {
        if (n->node != 0xF8) continue;
        renderUpTo(n);
        const auto picture = benchCanvas().picture, priority = benchCanvas().priority;
        picCodeNode* next = n->next;
        while (next && next->node < 0xF0) next = next->next;
        renderUpTo(next);
        for (int i = 0; i < picture::rasterBytes; i += 2)
            filled += picture[i] != benchCanvas().picture[i] || priority[i] != benchCanvas().priority[i];
    }
    picture::state.picPos = nullptr;
    return filled;
}

void renderBenchmark(benchmark::State& st, const Codes& codes) {
    benchCanvas() = {};
    picture::storePicture(codes);
    if (picture::drawPicture(benchCanvas())) {
        st.SkipWithError("the picture does not render");
        return;
    }
    for (auto _ : st) {
        benchCanvas().picDrawEnabled = benchCanvas().priDrawEnabled = false;
        auto unknown = picture::drawPicture(benchCanvas());
        benchmark::DoNotOptimize(unknown);
        benchmark::DoNotOptimize(benchCanvas().picture.data());
        benchmark::ClobberMemory();
    }
    st.counters["codes"] = double(codes.size());
    st.counters["codes/s"] = benchmark::Counter(double(codes.size()), benchmark::Counter::kIsIterationInvariantRate);
    countActions(st, codes);
    st.counters["filled_pixels"] = filledPixels();
    picture::freeList();
}

void BM_DrawSmallPicture(benchmark::State& st) { renderBenchmark(st, smallPicture()); }
void BM_DrawLinePicture(benchmark::State& st) { renderBenchmark(st, linePicture()); }
void BM_DrawFillPicture(benchmark::State& st) { renderBenchmark(st, fillPicture()); }
void BM_DrawBrushPicture(benchmark::State& st) { renderBenchmark(st, brushPicture()); }
void BM_DrawLargePicture(benchmark::State& st) { renderBenchmark(st, benchpic::largePicture()); }

BENCHMARK(BM_DrawSmallPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawLinePicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawFillPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawBrushPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawLargePicture)->Unit(benchmark::kMicrosecond);

// One fill of the whole unpainted raster from its centre: 26,880 pixels.
// Argument 0: the visual raster alone, 1: the priority raster alone, 2: both.
void BM_FullRasterFill(benchmark::State& st) {
    const int mode = int(st.range(0));
    benchCanvas() = {};
    auto& s = benchCanvas();
    std::int64_t painted = 0;
    for (auto _ : st) {
        st.PauseTiming();
        picture::clearRasters(benchCanvas());
        s.picDrawEnabled = mode != 1;
        s.priDrawEnabled = mode != 0;
        s.picColour = 1;
        s.priColour = 9;
        st.ResumeTiming();
        picture::agiFill(benchCanvas(), 80, 84);
        benchmark::DoNotOptimize(s.picture.data());
        benchmark::DoNotOptimize(s.priority.data());
        benchmark::ClobberMemory();
    }
    // Every pixel of the checked raster must have been painted.
    const auto& checked = mode == 1 ? s.priority : s.picture;
    painted = std::count(checked.begin(), checked.begin() + picture::rasterBytes, mode == 1 ? 9 : 1) / 2;
    if (painted != picture::picWidth * picture::picHeight) st.SkipWithError("the fill left pixels unpainted");
    st.counters["pixels"] = double(painted);
    st.counters["pixels/s"] = benchmark::Counter(double(painted), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FullRasterFill)->ArgName("rasters")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

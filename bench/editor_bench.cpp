// The editor's paths that run while the user works on a large picture:
// stepping back through it action by action, each step rendering the picture
// up to the cursor, and the pointer moving over the picture area.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "pictures.h"
#include "platform/platform.h"
#include "screen/mouse.h"

namespace {

// A freshly started editor with the large picture loaded, the cursor at its
// end and the editor screen drawn.
void startEditor() {
    editor::resetEditor();
    editor::initAGIScreen();
    editor::drawEditorScreen();
    if (!picture::storePicture(benchpic::largePicture())) return;
    editor::drawPicture();
    editor::adjustStatusLine();
    editor::updateScreen();
    editor::showPos();
    screen::initMouse();
    screen::showCursor();
}

void stopEditor() {
    picture::freeList();
    editor::state.view.tracing.reset();
}

// Left from the end of the picture to its start. Each step moves the cursor
// back one action, rebuilds the status line from the codes in front of it,
// renders the picture up to it and copies it to the screen: the whole of
// left_proc. The time shown is that of the whole walk; "per_step" is the
// mean step, "p99_step_ms" and "slowest_step_ms" the 99th percentile and the
// longest of all steps timed, in milliseconds (the longest are those near
// the end, where almost all of the picture is rendered; the slowest one
// also catches the machine's hiccups).
void BM_NavigateLeftToStart(benchmark::State& st) {
    startEditor();
    if (picture::state.bufLen < 20000) {
        st.SkipWithError("the picture was not stored");
        return;
    }
    std::int64_t steps = 0;
    std::vector<double> times;
    for (auto _ : st) {
        st.PauseTiming();
        picture::state.picPos = nullptr;
        picture::state.bufPos = picture::state.bufLen;
        steps = 0;
        st.ResumeTiming();
        while (picture::state.bufPos > 0) {
            const auto start = std::chrono::steady_clock::now();
            editor::left_proc();
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            ++steps;
        }
        benchmark::DoNotOptimize(platform::state.frame.data());
    }
    std::sort(times.begin(), times.end());
    st.counters["steps"] = double(steps);
    st.counters["per_step"] = benchmark::Counter(double(steps), benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
    st.counters["p99_step_ms"] = times[times.size() * 99 / 100] * 1000;
    st.counters["slowest_step_ms"] = times.back() * 1000;
    stopEditor();
}
BENCHMARK(BM_NavigateLeftToStart)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The pointer moves to a new place over the picture area while a line waits
// for its next point: what the event loop does for it, in its order: the
// pointer hidden, the status line drawn with the new position, the shown
// raster copied to the picture area (wiping the old rubber band), the rubber
// band drawn to the new position, the pointer shown again. The pointer goes
// round a path of 4096 places, each one different from the one before.
// Argument 0: the visual raster shown; 1: the priority raster; 2: the visual
// raster with the tracing image showing through its unpainted pixels.
void BM_PointerMove(benchmark::State& st) {
    startEditor();
    if (st.range(0) == 1) editor::state.view.priorityScreen = true;
    if (st.range(0) == 2) {
        screen::Background image;
        for (int i = 0; i < picture::rasterSize; ++i) image.pixels[std::size_t(i)] = std::uint8_t(16 + (i * 7 + i / 320) % 240);
        editor::state.view.tracing = std::move(image);
        editor::state.view.backEnabled = true;
    }
    // A line started at screen (100, 60): the rubber band follows the pointer.
    editor::tool_proc("Line");
    auto& ed = editor::state;
    ed.marks.numClicks = 1;
    ed.marks.clickX = 100;
    ed.marks.clickY = 60;

    benchpic::Random rnd(7);
    int path[4096][2];
    for (auto& p : path) p[0] = rnd.below(320), p[1] = rnd.between(9, 176);
    std::size_t i = 0;
    for (auto _ : st) {
        const int x = path[i][0], y = path[i][1];
        i = (i + 1) % 4096;
        screen::hideCursor();
        editor::drawStatusLine(ed.marks.tool, ed.marks.vColour, ed.marks.pColour, x, y);
        editor::updateScreen(editor::toolPreview(x, y));
        screen::showCursor();
        benchmark::DoNotOptimize(platform::state.frame.data());
        benchmark::ClobberMemory();
    }
    st.counters["moves/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    stopEditor();
}
BENCHMARK(BM_PointerMove)->ArgName("screen")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

// The undo history's share of a command on the largest picture: one code
// stored in front of the cursor (a tool's addCode) and the change taken
// into the history (recordChange), on a picture of 1,024 codes and on one
// of 65,535, the largest a picture file holds. The counters give the mean
// time of a command on each and their ratio: a history whose work grows
// with the picture shows a ratio far above 1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/linklist.h"

namespace {

// A picture of `size` codes: pen strokes, the cursor in its middle, the
// history started from it as the editor starts it.
bool startPicture(std::size_t size) {
    editor::resetEditor();
    std::vector<std::uint8_t> codes;
    codes.reserve(size);
    while (codes.size() < size) {
        codes.push_back(codes.size() % 64 == 0 ? 0xF7 : std::uint8_t(codes.size() % 0x70));
    }
    if (!picture::storePicture(codes)) return false;
    editor::recordChange(editor::currentMarks(), 0);
    picture::moveTo(std::int64_t(size / 2));
    return true;
}

// The mean seconds of `commands` commands on a picture of `size` codes.
double commandSeconds(std::size_t size, int commands) {
    if (!startPicture(size)) return -1;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < commands; ++i) {
        const editor::Marks before = editor::currentMarks();
        const std::int64_t cursor = picture::state.bufPos;
        editor::addCode(std::uint8_t(i % 0x70));
        editor::recordChange(before, cursor);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    editor::resetEditor();
    return took.count() / commands;
}

void BM_CommandHistorySmallVsLargest(benchmark::State& st) {
    constexpr int commands = 2000;
    double small = 0, large = 0;
    for (auto _ : st) {
        small += commandSeconds(1024, commands);
        large += commandSeconds(65535, commands);
    }
    if (small <= 0 || large <= 0) {
        st.SkipWithError("the picture was not stored");
        return;
    }
    const double n = double(st.iterations());
    st.counters["us_per_command_1k"] = small / n * 1e6;
    st.counters["us_per_command_65535"] = large / n * 1e6;
    st.counters["ratio_65535_to_1k"] = large / small;
}
BENCHMARK(BM_CommandHistorySmallVsLargest)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// Benchmarks of the editor's hot paths.
#include <benchmark/benchmark.h>

#include "editor/editor.h"
#include "picture/linklist.h"

namespace {

// Storing codes at the cursor and walking back over them action by action.
void BM_StoreAndWalk(benchmark::State& st) {
    const int actions = int(st.range(0));
    for (auto _ : st) {
        picture::freeList();
        for (int i = 0; i < actions; ++i) {
            editor::addCode(0xF6);
            for (int j = 0; j < 6; ++j) editor::addCode(std::uint8_t(j * 20));
        }
        while (picture::state.bufPos > 0) picture::moveBackAction();
        benchmark::DoNotOptimize(picture::state.picPos);
    }
    picture::freeList();
    st.SetItemsProcessed(st.iterations() * actions * 7);
}
BENCHMARK(BM_StoreAndWalk)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();

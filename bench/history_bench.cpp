// The recovery copy written after every change: a 20,000-code picture, its
// temporary file written and renamed over the last copy. It must take well
// under a millisecond, so that a click never waits for it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "history/recovery.h"

namespace {

void BM_WriteRecoveryCopy(benchmark::State& st) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tandrel-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        st.SkipWithError("no temporary directory");
        return;
    }
    const std::string directory = pattern;
    std::vector<std::uint8_t> codes(20000);
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = i % 7 == 0 ? 0xF6 : std::uint8_t(i % 160);
    history::Keeper keeper;
    if (!history::open(keeper, directory)) {
        st.SkipWithError("cannot keep recovery copies");
        return;
    }
    for (auto _ : st) {
        codes[std::size_t(st.iterations()) % codes.size()] ^= 1;  // a change between copies
        if (!history::write(keeper, directory + "/PICTURE.1", codes)) st.SkipWithError("write failed");
    }
    history::close(keeper, false);
    rmdir(directory.c_str());
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(codes.size()));
}
BENCHMARK(BM_WriteRecoveryCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

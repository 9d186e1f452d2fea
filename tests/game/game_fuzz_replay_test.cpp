// The game decoders' fuzz target replayed over its committed corpus, and over
// every input cut short, without libFuzzer: an input that once found a fault
// stays fixed.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../fuzz/game_fuzz.cpp"
#include "test_util.h"

namespace {

TEST(GameFuzzReplayTest, CorpusAndItsPrefixes) {
    int inputs = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(TANDREL_SOURCE_DIR) + "/fuzz/corpus/game_fuzz")) {
        const std::string bytes = testutil::readText(entry.path().string());
        for (std::size_t n = 0; n <= bytes.size(); ++n) {
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), n);
            ++inputs;
        }
    }
    EXPECT_GE(inputs, 4);
}

}  // namespace

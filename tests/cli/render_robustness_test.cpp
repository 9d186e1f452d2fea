// --render over a few hundred random and truncated picture files: each ends
// with a rendered PNG or a clear message naming the file and a non-zero
// status; never a crash, a hang or a sanitizer report.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

TEST(RenderRobustnessTest, RandomAndTruncatedPictures) {
    testutil::TempDir dir;
    std::mt19937 random(20261216);
    std::vector<std::string> files;
    // Random streams, mostly made of action codes and small arguments.
    for (int i = 0; i < 200; ++i) {
        std::string bytes(random() % 3000, '\0');
        for (char& c : bytes) {
            const unsigned r = random() % 100;
            c = char(r < 25 ? 0xF0 + random() % 11 : r < 27 ? 0xF0 + random() % 16 : random() % 0xF0);
        }
        const std::string name = dir.file("random" + std::to_string(i) + ".pic");
        testutil::writeText(name, bytes);
        files.push_back(name);
    }
    // Every picture of the tests cut short at many lengths.
    for (const auto& entry : fs::directory_iterator(std::string(TANDREL_SOURCE_DIR) + "/tests/golden")) {
        if (entry.path().extension() != ".pic") continue;
        const std::string whole = testutil::readText(entry.path().string());
        for (std::size_t n = 0; n < whole.size(); n += 1 + whole.size() / 40) {
            const std::string name = dir.file(entry.path().stem().string() + "-" + std::to_string(n) + ".pic");
            testutil::writeText(name, whole.substr(0, n));
            files.push_back(name);
        }
    }
    ASSERT_GE(files.size(), 250u);
    int rendered = 0, refused = 0;
    for (const std::string& file : files) {
        const std::string png = file + ".png";
        auto r = testutil::run("timeout 20 " + testutil::tandrel() + " --render " + testutil::quote(file) +
                               " --output " + testutil::quote(png));
        ASSERT_NE(r.status, 124) << file << ": hangs";
        ASSERT_GE(r.status, 0) << file << ": crashed\n" << r.output;
        EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << file << "\n" << r.output;
        EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << file << "\n" << r.output;
        if (r.status == 0) {
            ++rendered;
            EXPECT_TRUE(fs::exists(png)) << file;
            EXPECT_EQ(r.output, "") << file;
        } else {
            ++refused;
            EXPECT_EQ(r.status, 1) << file << "\n" << r.output;
            EXPECT_FALSE(fs::exists(png)) << file;
            EXPECT_NE(r.output.find(file), std::string::npos) << r.output;
        }
    }
    // Both outcomes occur: the files are neither all damaged nor all sound.
    EXPECT_GT(rendered, 20);
    EXPECT_GT(refused, 20);
}

}  // namespace

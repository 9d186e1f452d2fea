// tandrel --render ... --animate OUT.gif: every frame the render at the end
// of its action (animation_helpers.h); wrong arguments and unreadable
// pictures write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "animation_helpers.h"
#include "game_helpers.h"
#include "picture/agicode.h"
#include "picture/edit.h"
#include "platform/pngio.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using Codes = std::vector<std::uint8_t>;

std::string golden(const std::string& name) { return std::string(TANDREL_SOURCE_DIR) + "/tests/golden/" + name; }
testutil::Run tandrel(const std::string& args) { return testutil::run(testutil::tandrel() + " " + args); }
using animtest::expectAnimation;

struct AnimateTest : ::testing::Test {
    testutil::TempDir tmp;
    std::string out = tmp.file("out.gif");
};

TEST_F(AnimateTest, EachFrameIsTheRenderAtTheEndOfItsAction) {
    struct Case {
        const char* picture;
        const char* options;
        bool priority;
        int delay;
    };
    const Case cases[] = {
        {"render_scene.pic", "", false, 10},  // 10 frames a second by default
        {"render_scene.pic", " --priority --fps 20", true, 5},
        {"render_lines.pic", " --fps=3", false, 33},
        {"render_brushes.pic", " --fps 100", false, 1},  // patterns and sprays carried from action to action
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + c.options);
        const auto r = tandrel("--render " + testutil::quote(golden(c.picture)) + " --animate " +
                               testutil::quote(out) + c.options);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
        const auto codes = picture::readPicture(golden(c.picture), nullptr, true);
        ASSERT_TRUE(codes);
        expectAnimation(out, *codes, c.priority, c.delay);
    }
}

TEST_F(AnimateTest, PictureOfAGameAndAnEmptyPicture) {
    // A colour, a line, a fill: three frames; priority drawing too.
    const Codes codes{0xF0, 0x01, 0xF2, 0x09, 0xF6, 10, 10, 100, 80, 0xF8, 5, 100};
    gametest::GameBuilder g;
    g.plain(game::ResourceType::Picture, 7, 0, [&] { Codes b = codes; b.push_back(0xFF); return b; }());
    g.plain(game::ResourceType::Picture, 8, 0, {0xFF});
    const std::string game = tmp.file("game");
    fs::create_directory(game);
    g.write(game);
    auto r = tandrel("--render " + testutil::quote(game) + " --picture 7 --animate " + testutil::quote(out));
    ASSERT_EQ(r.status, 0) << r.output;
    expectAnimation(out, codes, false, 10);
    // An empty picture: one frame, the cleared screen, held.
    r = tandrel("--render " + testutil::quote(game) + " --picture 8 --priority --animate " + testutil::quote(out));
    ASSERT_EQ(r.status, 0) << r.output;
    expectAnimation(out, {}, true, 10);
}

TEST_F(AnimateTest, BadArgumentsAndPicturesWriteNothing) {
    const std::string damaged = tmp.file("damaged.pic");
    testutil::writeText(damaged, std::string("\xF0\x01\xFB\x02\xFF", 5));
    const std::string pic = testutil::quote(golden("render_scene.pic"));
    const std::string gif = " --animate " + testutil::quote(out);
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {pic + gif + " --fps 0", 2, "tandrel: --fps needs frames a second, 1 to 100: 0\n"},
        {pic + gif + " --fps 101", 2, "tandrel: --fps needs frames a second, 1 to 100: 101\n"},
        {pic + gif + " --fps ten", 2, "tandrel: --fps needs frames a second, 1 to 100: ten\n"},
        {pic + " --fps 5 --output " + testutil::quote(tmp.file("x.png")), 2, "tandrel: --fps goes with --animate\n"},
        {pic + gif + " --output " + testutil::quote(tmp.file("x.png")), 2,
         "tandrel: --animate writes the GIF: not with --output\n"},
        {testutil::quote(tmp.file("missing.pic")) + gif, 1,
         "tandrel: cannot read picture " + tmp.file("missing.pic") + ": No such file or directory\n"},
        {testutil::quote(damaged) + gif, 1,
         "tandrel: damaged picture " + damaged + ": unknown picture code 0xFB at byte offset 2\n"},
        {pic + " --animate " + testutil::quote(tmp.file("no/such/dir/out.gif")), 1,
         "tandrel: cannot write " + tmp.file("no/such/dir/out.gif") + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const auto r = tandrel("--render " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        // The message is the last line (a usage text comes before it).
        EXPECT_TRUE(r.output.ends_with(c.message)) << c.args << "\n" << r.output;
        // Nothing written: the folder holds the damaged picture alone.
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(tmp.path())) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"damaged.pic"}) << c.args;
    }
}

}  // namespace

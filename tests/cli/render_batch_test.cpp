// tandrel --render GAMEDIR|PICDIR --output DIR: every picture of a game or a
// folder in one process, each image byte for byte the one a single render
// writes; a picture that fails is named and the rest are rendered.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game_helpers.h"
#include "test_util.h"

namespace {

using game::Bytes;
using gametest::GameBuilder;
using game::ResourceType;

std::string golden(const std::string& name) { return std::string(TANDREL_SOURCE_DIR) + "/tests/golden/" + name; }
testutil::Run tandrel(const std::string& args) { return testutil::run(testutil::tandrel() + " " + args); }

Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
void put(const std::string& path, const Bytes& b) { testutil::writeText(path, std::string(b.begin(), b.end())); }

// The image a single render of `picture` writes.
Bytes singleRender(const testutil::TempDir& tmp, const Bytes& picture, const std::string& options) {
    const std::string pic = tmp.file("single.pic"), out = tmp.file("single.png");
    put(pic, picture);
    const auto r = tandrel("--render " + testutil::quote(pic) + " --output " + testutil::quote(out) + options);
    EXPECT_EQ(r.status, 0) << r.output;
    return fileBytes(out);
}

// A folder of the tests' pictures, in either case of name, one damaged and
// a file that is no picture; rendered on one thread and on three, both
// rasters.
TEST(RenderBatchTest, AFolderIsRenderedAsSingleFilesAndADamagedPictureIsNamed) {
    testutil::TempDir tmp;
    const std::string dir = tmp.file("pics");
    std::filesystem::create_directory(dir);
    const std::vector<std::pair<std::string, Bytes>> pictures{
        {"PICTURE.1", fileBytes(golden("render_lines.pic"))},
        {"picture.2", fileBytes(golden("render_scene.pic"))},
        {"PICTURE.30", fileBytes(golden("render_brushes.pic"))},
        {"PICTURE.4", {0xF0, 0x01, 0xF6, 1, 1, 50, 50, 0xFB, 0xFF}},
    };
    for (const auto& [name, bytes] : pictures) put(dir + "/" + name, bytes);
    put(dir + "/README", gametest::bytes("not a picture"));
    for (const std::string& options : std::vector<std::string>{"", " --priority -j 3", " -j 0 --quiet"}) {
        const std::string out = tmp.file("out" + std::to_string(options.size()));
        const auto r = tandrel("--render " + testutil::quote(dir) + " --output " + testutil::quote(out) + options);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("damaged picture " + dir + "/PICTURE.4: unknown picture code 0xFB at byte offset 7"),
                  std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("1 of 4 pictures not rendered"), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(out + "/PICTURE.4.png"));
        EXPECT_FALSE(std::filesystem::exists(out + "/README.png"));
        for (const auto& [name, bytes] : pictures) {
            if (name == "PICTURE.4") continue;
            const std::string png = out + "/PICTURE." + name.substr(8) + ".png";
            EXPECT_EQ(fileBytes(png), singleRender(tmp, bytes, options.find("--priority") != std::string::npos ? " --priority" : ""))
                << png;
        }
    }
}

// Games of both versions, their pictures stored as is, picture-compressed
// and LZW-compressed: every picture rendered, nothing printed when the
// output is no terminal, status 0.
TEST(RenderBatchTest, EveryPictureOfAGameIsRenderedAsASingleRender) {
    for (int version : {2, 3}) {
        testutil::TempDir tmp;
        GameBuilder g;
        g.version = version;
        std::vector<std::pair<int, Bytes>> pictures;
        for (int n : {0, 7, 12, 200}) pictures.emplace_back(n, fileBytes(golden(n % 2 ? "render_scene.pic" : "render_lines.pic")));
        pictures[2].second = fileBytes(golden("render_brushes.pic"));
        g.plain(ResourceType::Logic, 0, 0, gametest::bytes("logic"));
        g.plain(ResourceType::Picture, pictures[0].first, 0, pictures[0].second);
        if (version == 3) {
            g.packed(pictures[1].first, 0, pictures[1].second);
            g.lzw(ResourceType::Picture, pictures[2].first, 1, pictures[2].second);
        } else {
            g.plain(ResourceType::Picture, pictures[1].first, 0, pictures[1].second);
            g.plain(ResourceType::Picture, pictures[2].first, 1, pictures[2].second);
        }
        g.plain(ResourceType::Picture, pictures[3].first, 1, pictures[3].second);
        const std::string gameDir = tmp.file("game"), out = tmp.file("out");
        std::filesystem::create_directory(gameDir);
        g.write(gameDir);
        const auto r = tandrel("--render " + testutil::quote(gameDir) + " --output " + testutil::quote(out) + " -j 2");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
        for (const auto& [n, bytes] : pictures)
            EXPECT_EQ(fileBytes(out + "/PICTURE." + std::to_string(n) + ".png"), singleRender(tmp, bytes, ""))
                << "version " << version << ", picture " << n;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 4);
    }
}

// On a terminal (made with script(1)) the progress line shows the pictures
// done of the total and the rate; --quiet leaves it out.
TEST(RenderBatchTest, AProgressLineOnATerminalUnlessQuiet) {
    if (testutil::run("command -v script").status != 0) GTEST_SKIP() << "script(1) is not installed";
    testutil::TempDir tmp;
    const std::string dir = tmp.file("pics");
    std::filesystem::create_directory(dir);
    for (int n = 0; n < 3; ++n) put(dir + "/PICTURE." + std::to_string(n), fileBytes(golden("render_scene.pic")));
    auto onTerminal = [&](const std::string& options) {
        const std::string command = testutil::tandrel() + " --render " + testutil::quote(dir) + " --output " +
                                    testutil::quote(tmp.file("out")) + options;
        return testutil::run("script -qec " + testutil::quote(command) + " /dev/null");
    };
    auto r = onTerminal("");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("rendered 3 of 3 pictures, "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" a second"), std::string::npos) << r.output;
    r = onTerminal(" --quiet -j 2");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
}

// Every file of a folder named like a picture is rendered or named. Zeros in
// front mean nothing: PICTURE.007 is picture 7, rendered as PICTURE.7.png.
// Two files of one number: the one named as the picture is written
// (PICTURE.7) is rendered, the other named as left out, and the run fails.
// A name that gives no number is named and passed over.
TEST(RenderBatchTest, EveryFileWithAPictureNameIsRenderedOrNamed) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name, golden picture
        int status;
        std::vector<std::pair<std::string, std::string>> images;  // every image written, golden picture
        std::vector<std::string> said;                             // DIR stands for the folder
    };
    const Case cases[] = {
        {"zeros in front",
         {{"PICTURE.007", "render_lines.pic"}, {"PICTURE.8", "render_scene.pic"}},
         0,
         {{"PICTURE.7.png", "render_lines.pic"}, {"PICTURE.8.png", "render_scene.pic"}},
         {}},
        {"one number twice",
         {{"PICTURE.007", "render_lines.pic"}, {"PICTURE.7", "render_scene.pic"}, {"picture.8", "render_brushes.pic"}},
         1,
         {{"PICTURE.7.png", "render_scene.pic"}, {"PICTURE.8.png", "render_brushes.pic"}},
         {"left out DIR/PICTURE.007: DIR/PICTURE.7 has the same number", "1 of 3 pictures not rendered"}},
        {"no number",
         {{"PICTURE.BAK", "render_lines.pic"}, {"PICTURE.1000", "render_lines.pic"}, {"PICTURE.3", "render_scene.pic"}},
         0,
         {{"PICTURE.3.png", "render_scene.pic"}},
         {"left out DIR/PICTURE.BAK: not a picture name", "left out DIR/PICTURE.1000: not a picture name"}},
    };
    for (const Case& c : cases) {
        testutil::TempDir tmp;
        const std::string dir = tmp.file("pics"), out = tmp.file("out");
        std::filesystem::create_directory(dir);
        for (const auto& [name, pic] : c.files) put(dir + "/" + name, fileBytes(golden(pic)));
        const auto r = tandrel("--render " + testutil::quote(dir) + " --output " + testutil::quote(out));
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.output;
        for (std::string said : c.said) {
            for (std::size_t at; (at = said.find("DIR")) != std::string::npos;) said.replace(at, 3, dir);
            EXPECT_NE(r.output.find(said), std::string::npos) << c.what << ": " << said << "\n" << r.output;
        }
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(out, std::filesystem::directory_options::none))
            written.push_back(entry.path().filename().string());
        std::sort(written.begin(), written.end());
        std::vector<std::string> expected;
        for (const auto& [png, pic] : c.images) {
            expected.push_back(png);
            EXPECT_EQ(fileBytes(out + "/" + png), singleRender(tmp, fileBytes(golden(pic)), "")) << c.what << ": " << png;
        }
        EXPECT_EQ(written, expected) << c.what;
    }
}

TEST(RenderBatchTest, WrongThreadCountsAreRefused) {
    for (const char* j : {"-j", "-j x", "-j -1", "-j 2x"}) {
        const auto r = tandrel("--render " + testutil::quote(golden("")) + " --output /nonexistent " + std::string(j));
        EXPECT_EQ(r.status, 2) << j << ": " << r.output;
    }
}

}  // namespace

namespace {

// A batch larger than the writes made durable together at a time: every
// image is in place under its own name, the same bytes as a single render,
// an existing image replaced, and no temporary file is left, on one thread
// and on two.
TEST(RenderBatchTest, ABatchOfManyImagesPutsEachInPlaceAndLeavesNoTemporaries) {
    testutil::TempDir tmp;
    const std::string dir = tmp.file("pics");
    std::filesystem::create_directory(dir);
    const Bytes picture = fileBytes(golden("render_scene.pic"));
    for (int n = 0; n < 520; ++n) put(dir + "/PICTURE." + std::to_string(n), picture);
    const Bytes expected = singleRender(tmp, picture, "");
    for (const std::string options : {"", " -j 2"}) {
        const std::string out = tmp.file(options.empty() ? "out" : "out-j2");
        std::filesystem::create_directory(out);
        put(out + "/PICTURE.7.png", gametest::bytes("an older image"));
        const auto r = tandrel("--render " + testutil::quote(dir) + " --output " + testutil::quote(out) + options);
        ASSERT_EQ(r.status, 0) << r.output;
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            EXPECT_NE(name[0], '.') << name;
            ++files;
        }
        EXPECT_EQ(files, 520);
        for (int n : {0, 7, 499, 500, 519}) EXPECT_EQ(fileBytes(out + "/PICTURE." + std::to_string(n) + ".png"), expected) << n;
    }
}

}  // namespace

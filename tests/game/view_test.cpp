// The game's views decoded from bytes made here: rows and their runs, the
// transparent colour, mirroring, damaged views, and views read from games.
#include <gtest/gtest.h>

#include "game/view.h"
#include "game_helpers.h"

namespace {

using game::Bytes;
using game::ResourceType;
using gametest::cel;
using gametest::GameBuilder;

// A cel's colours as rows of hexadecimal digits, top row first.
std::vector<std::string> rowsOf(const game::Cel& c) {
    std::vector<std::string> rows;
    for (int y = 0; y < c.height; ++y) {
        std::string row;
        for (int x = 0; x < c.width; ++x) row += "0123456789ABCDEF"[c.at(x, y)];
        rows.push_back(row);
    }
    return rows;
}

game::View decode(const Bytes& bytes) {
    std::string error;
    auto view = game::decodeView(bytes, "VIEW.7", &error);
    EXPECT_TRUE(view) << error;
    return view ? *view : game::View{};
}

TEST(ViewTest, RowsOfRunsShortRowsFilledWithTheTransparentColour) {
    // Transparent colour 5; the second row is short, the third empty.
    const auto v = decode(gametest::view({{cel(5, 4, 0x05, {{0x12, 0x33}, {0x41}, {}, {0xA2, 0x30, 0xB2}})}}));
    ASSERT_EQ(v.loops.size(), 1u);
    const auto c = game::celImage(v, 0, 0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->transparent, 5);
    EXPECT_FALSE(c->mirrored);
    // A run of length 0 (0x30: colour 3, no pixels) adds nothing.
    EXPECT_EQ(rowsOf(*c), (std::vector<std::string>{"11333", "45555", "55555", "AABB5"}));
    EXPECT_FALSE(game::celImage(v, 0, 1));
    EXPECT_FALSE(game::celImage(v, 1, 0));
}

TEST(ViewTest, MirroringByBit7AndTheLoopInBits4To6) {
    // One cel, its rows short so that mirroring moves the fill too; loop 1
    // and loop 9 name the bytes of loop 0, as the mirrored loops of a game do.
    const std::vector<Bytes> rows{{0x12, 0x21}, {0x31}};
    const std::vector<std::string> plain{"112FF", "3FFFF"}, mirrored{"FF211", "FFFF3"};
    struct Case {
        std::uint8_t flags;
        bool inLoop0, inLoop1, inLoop9;
    };
    const Case cases[] = {
        {0x0F, false, false, false},  // bit 7 clear: never mirrored
        {0x8F, false, true, true},    // names loop 0: mirrored in the others
        {0x9F, true, false, true},    // names loop 1; loop 9 is not loop 1
        {0xFF, true, true, true},     // names loop 7, which does not hold it
        {0x7F, false, false, false},  // bits 4-6 without bit 7 mean nothing
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.flags));
        std::vector<std::vector<Bytes>> loops(10);
        loops[0] = {cel(5, 2, k.flags, rows)};
        std::vector<int> sameAs(10, -1);
        for (int l = 1; l < 10; ++l) sameAs[std::size_t(l)] = 0;
        const auto v = decode(gametest::view(loops, "", sameAs));
        ASSERT_EQ(v.loops.size(), 10u);
        const std::pair<int, bool> expected[] = {{0, k.inLoop0}, {1, k.inLoop1}, {9, k.inLoop9}};
        for (const auto& [l, mirror] : expected) {
            const auto c = game::celImage(v, l, 0);
            ASSERT_TRUE(c);
            EXPECT_EQ(c->mirrored, mirror) << "loop " << l;
            EXPECT_EQ(rowsOf(*c), mirror ? mirrored : plain) << "loop " << l;
        }
    }
}

TEST(ViewTest, DescriptionAndSeveralLoopsAndCels) {
    const auto v = decode(gametest::view(
        {{cel(1, 1, 0, {{0x11}}), cel(2, 1, 0, {{0x22}})}, {cel(1, 2, 0x03, {{0x41}, {0x51}})}}, "A brass key"));
    EXPECT_EQ(v.description, "A brass key");
    ASSERT_EQ(v.loops.size(), 2u);
    EXPECT_EQ(v.loops[0].size(), 2u);
    EXPECT_EQ(rowsOf(*game::celImage(v, 0, 1)), std::vector<std::string>{"22"});
    EXPECT_EQ(rowsOf(*game::celImage(v, 1, 0)), (std::vector<std::string>{"4", "5"}));
    EXPECT_EQ(decode(gametest::view({{cel(1, 1, 0, {{0x11}})}})).description, "");
}

TEST(ViewTest, LargestCelAndManyLoopsSharingIt) {
    // A 160x168 cel named by 255 loops of 255 cels each: decoded once.
    std::vector<Bytes> rows(168, Bytes(10, 0xFF));  // 10 runs of 15 pixels, short by 10
    Bytes bytes{1, 1, 255, 0, 0};
    const std::size_t loopAt = 5 + 2 * 255;
    for (int l = 0; l < 255; ++l) bytes.insert(bytes.end(), {std::uint8_t(loopAt), std::uint8_t(loopAt >> 8)});
    bytes.push_back(255);
    const std::size_t celRel = 1 + 2 * 255;
    for (int c = 0; c < 255; ++c) bytes.insert(bytes.end(), {std::uint8_t(celRel), std::uint8_t(celRel >> 8)});
    const Bytes c = cel(160, 168, 0x04, rows);
    bytes.insert(bytes.end(), c.begin(), c.end());
    const auto v = decode(bytes);
    ASSERT_EQ(v.loops.size(), 255u);
    ASSERT_EQ(v.loops[254].size(), 255u);
    const auto image = game::celImage(v, 254, 254);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->at(149, 167), 15);
    EXPECT_EQ(image->at(150, 0), 4);
}

TEST(ViewTest, DamagedViewsAreRefusedWithWhatIsWrong) {
    const Bytes good = gametest::view({{cel(3, 2, 0, {{0x13}, {0x21}})}});
    auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    // The cel's header stands at 8: loop at 7 (count), its table at 8..9.
    ASSERT_EQ(good[7], 1);
    const std::size_t celAt = 7 + good[8];
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty", {}, "too short for a view's header (0 bytes)"},
        {"header cut", {1, 1, 0, 0}, "too short for a view's header (4 bytes)"},
        {"loop table cut", {1, 1, 2, 0, 0, 7, 0}, "the offsets of its 2 loops run past the end"},
        {"loop past the end", with(5, 200), "loop 0: offset 200 is past the end"},
        {"cel table past the end", with(7, 9), "loop 0: the offsets of its 9 cels run past the end"},
        {"cel past the end", with(8, 250), "loop 0, cel 0: offset 257 is past the end"},
        {"row past the width", with(celAt + 3, 0x14), "loop 0, cel 0: row 0 runs past the width (4 pixels, the width 3)"},
        {"rows end early", with(celAt + 1, 3), "loop 0, cel 0: its rows end at row 2 of 3"},
        {"more rows than the height", with(celAt + 1, 1), "loop 0, cel 0: more rows than its height (1)"},
        {"too wide", gametest::view({{cel(161, 1, 0, {{0x11}})}}), "loop 0, cel 0: 161x1 is larger than the picture (160x168)"},
        {"too tall", gametest::view({{cel(1, 169, 0, std::vector<Bytes>(169, Bytes{0x11}))}}),
         "loop 0, cel 0: 1x169 is larger than the picture"},
        {"description past the end", with(3, 100), "the description's offset 100 is past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(game::decodeView(c.bytes, "VIEW.7", &error));
        EXPECT_EQ(error.rfind("VIEW.7: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // A lone 0 after the last row is not a row: such bytes are left alone.
    Bytes padded = good;
    padded.push_back(0);
    EXPECT_TRUE(game::decodeView(padded, "VIEW.7", nullptr));
}

TEST(ViewTest, ReadFromGamesOfBothVersions) {
    const Bytes v = gametest::view({{cel(2, 1, 0x80, {{0x12}}), cel(1, 1, 0, {{0x31}})}, {}}, "", {-1, 0});
    testutil::TempDir dir;
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        GameBuilder g;
        g.version = version;
        g.plain(ResourceType::Picture, 0, 0, {0xFF});
        if (version == 2) {
            g.plain(ResourceType::View, 4, 0, v);
        } else {
            // LZW-compressed, and with bit 7 of the volume byte set: a view is
            // never picture-compressed.
            g.raw(ResourceType::View, 4, 0, 0x80, v.size(), game::lzwEncode(v));
        }
        g.plain(ResourceType::View, 5, 0, gametest::bytes("not a view at all"));
        const std::string folder = dir.file("v" + std::to_string(version));
        std::filesystem::create_directory(folder);
        g.write(folder);
        game::Game opened;
        std::string error;
        ASSERT_TRUE(game::openGame(folder, opened, &error)) << error;
        EXPECT_EQ(game::viewNumbers(opened), (std::vector<int>{4, 5}));
        const auto view = game::readView(opened, 4, &error);
        ASSERT_TRUE(view) << error;
        EXPECT_EQ(rowsOf(*game::celImage(*view, 1, 0)), std::vector<std::string>{"11"});
        EXPECT_TRUE(game::celImage(*view, 1, 0)->mirrored);
        // A damaged view is named; the game and its pictures stay readable.
        EXPECT_FALSE(game::readView(opened, 5, &error));
        EXPECT_EQ(error.rfind("VIEW.5: ", 0), 0u) << error;
        EXPECT_FALSE(game::readView(opened, 6, &error));
        EXPECT_EQ(error, "the game has no VIEW 6");
        EXPECT_TRUE(game::readPicture(opened, 0, &error));
    }
}

}  // namespace

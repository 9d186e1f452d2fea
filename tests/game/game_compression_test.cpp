// Picture compression and LZW: exact streams, round trips, and streams that
// end early or hold impossible codes.
#include <gtest/gtest.h>

#include <random>

#include "game_helpers.h"

namespace {

using game::Bytes;

const Bytes kExample{0xF0, 0x06, 0xF8, 0x12, 0x45, 0xF0, 0x07, 0xF2, 0x05, 0xF8, 0x14, 0x67};
const Bytes kExamplePacked{0xF0, 0x6F, 0x81, 0x24, 0x5F, 0x07, 0xF2, 0x5F, 0x81, 0x46, 0x70};

TEST(PictureCompressionTest, ExampleByteForByte) {
    EXPECT_EQ(game::packPicture(kExample), kExamplePacked);
    std::string error;
    EXPECT_EQ(game::unpackPicture(kExamplePacked, kExample.size(), &error), kExample) << error;
}

TEST(PictureCompressionTest, RoundTrips) {
    const std::vector<Bytes> pictures = {
        {},
        {0xFF},
        {0xF0},              // a colour code with no colour after it
        {0xF0, 0x0F, 0xFF},  // one nibble: a half-used last byte
        {0xF2, 0x00, 0xF0, 0x01, 0xFF},
        gametest::samplePicture(999, 1),
        gametest::samplePicture(65535, 2),
    };
    for (const Bytes& p : pictures) {
        auto packed = game::packPicture(p);
        ASSERT_TRUE(packed);
        std::string error;
        EXPECT_EQ(game::unpackPicture(*packed, p.size(), &error), p) << p.size() << " bytes: " << error;
    }
}

TEST(PictureCompressionTest, ColourBeyondANibbleCannotBePacked) {
    EXPECT_FALSE(game::packPicture(Bytes{0xF0, 0x10, 0xFF}));
    EXPECT_FALSE(game::packPicture(Bytes{0xF6, 0x00, 0xF2, 0xF0}));
}

TEST(PictureCompressionTest, StreamsEndingEarly) {
    struct Case {
        Bytes stored;
        std::size_t size;
    };
    const Case cases[] = {
        {{}, 1},
        {{0xF0, 0x6F}, 4},        // the byte after the colour is half there
        {{0xF0}, 2},              // the colour is missing
        {kExamplePacked, 13},     // one byte more than the stream holds
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(game::unpackPicture(c.stored, c.size, &error)) << c.size;
        EXPECT_NE(error.find("ends early"), std::string::npos) << error;
    }
}

TEST(PictureCompressionTest, BytesAfterTheLastNibbleAreIgnored) {
    Bytes stored = kExamplePacked;
    stored.insert(stored.end(), {0x12, 0x34});
    EXPECT_EQ(game::unpackPicture(stored, kExample.size(), nullptr), kExample);
}

// Codes written with explicit widths, least significant bit first.
Bytes codes(const std::vector<std::pair<unsigned, int>>& list) {
    Bytes out;
    std::size_t bit = 0;
    for (auto [code, width] : list) {
        for (int i = 0; i < width; ++i, ++bit) {
            if (bit % 8 == 0) out.push_back(0);
            if (code >> i & 1) out.back() |= std::uint8_t(1 << (bit % 8));
        }
    }
    return out;
}

TEST(LzwTest, CodesAreNineBitsLeastSignificantFirst) {
    const Bytes stream{0x41, 0x84, 0x04, 0x04};  // 65, 66, 257
    EXPECT_EQ(game::lzwEncode(gametest::bytes("AB")), stream);
    EXPECT_EQ(game::lzwDecode(stream, 2, nullptr), gametest::bytes("AB"));
}

TEST(LzwTest, WidthGrowsWhenTheNextFreeEntryReaches512) {
    // 255 literal codes fill entries 258 to 511; the next code is 10 bits.
    std::vector<std::pair<unsigned, int>> list;
    Bytes want;
    for (unsigned i = 0; i < 255; ++i) {
        list.push_back({i, 9});
        want.push_back(std::uint8_t(i));
    }
    list.push_back({511, 10});  // the last entry made: 253 254
    want.insert(want.end(), {253, 254});
    list.push_back({257, 10});
    std::string error;
    EXPECT_EQ(game::lzwDecode(codes(list), want.size(), &error), want) << error;
    list[255].second = 9;  // read as 9 bits it is another code
    EXPECT_NE(game::lzwDecode(codes(list), want.size(), nullptr), want);
}

TEST(LzwTest, ClearCodeStartsOver) {
    // A, B, 258 (AB); clear; C, then 258 is the entry not yet made (CC).
    const Bytes good = codes({{65, 9}, {66, 9}, {258, 9}, {256, 9}, {67, 9}, {258, 9}, {257, 9}});
    std::string error;
    EXPECT_EQ(game::lzwDecode(good, 7, &error), gametest::bytes("ABABCCC")) << error;
    // After a clear the table is empty again: 259 cannot follow C.
    const Bytes bad = codes({{65, 9}, {66, 9}, {256, 9}, {67, 9}, {259, 9}, {257, 9}});
    EXPECT_FALSE(game::lzwDecode(bad, 4, &error));
    EXPECT_NE(error.find("impossible code 259"), std::string::npos) << error;
}

TEST(LzwTest, RoundTrips) {
    std::mt19937 random(14);
    Bytes noise(65535), runs, text;
    for (auto& b : noise) b = std::uint8_t(random());
    for (int i = 0; i < 60000; ++i) runs.push_back(std::uint8_t(i / 700));
    for (int i = 0; i < 40000; ++i) text.push_back(std::uint8_t("the picture of the game "[i % 24] + (i / 997) % 3));
    const std::vector<Bytes> inputs = {{}, {7}, Bytes(5000, 0x41), gametest::samplePicture(30000, 3), noise, runs,
                                       text};
    for (const Bytes& input : inputs) {
        const Bytes stream = game::lzwEncode(input);
        std::string error;
        EXPECT_EQ(game::lzwDecode(stream, input.size(), &error), input) << input.size() << ": " << error;
    }
    // Random bytes fill the 4096-entry table several times over: the stream
    // must hold clear codes, and the widths must have reached 12 bits.
    EXPECT_GT(game::lzwEncode(noise).size(), noise.size());
}

TEST(LzwTest, DamagedStreams) {
    struct Case {
        const char* name;
        Bytes stream;
        std::size_t size;
        const char* message;
    };
    const Bytes ab = game::lzwEncode(gametest::bytes("ABABABAB"));
    const Case cases[] = {
        {"no bits", {}, 1, "ends early"},
        {"cut before the end code", Bytes(ab.begin(), ab.end() - 2), 8, "ends early"},
        {"a first code past the literals", codes({{300, 9}, {257, 9}}), 1, "impossible code 300"},
        {"a code past the table", codes({{65, 9}, {260, 9}, {257, 9}}), 3, "impossible code 260"},
        {"more bytes than the header", ab, 7, "more bytes"},
        {"fewer bytes than the header", ab, 9, "fewer bytes"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(game::lzwDecode(c.stream, c.size, &error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace

// tandrel --render GAMEDIR --picture N: a picture of a game alone, with an
// object of one of its views, or through the walk lens; damaged views and
// wrong arguments write no image.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "game_helpers.h"
#include "platform/pngio.h"
#include "test_util.h"

namespace {

using game::Bytes;
using game::ResourceType;
using gametest::cel;

// Runs the command-line program as a child process on a small game folder that the fixture writes
// anew for each test, and judges it by exit status, printed text and the PNG it leaves. The
// fixture's render() and image() share one file, out.png: a render replaces the last one, so a
// test reads what it needs before rendering again. Expected images are not stored; they start from
// the plain render of the same picture, and paint() adds the pixels that an option should change.
// Refused commands must leave no PNG behind.
testutil::Run tandrel(const std::string& args) { return testutil::run(testutil::tandrel() + " " + args); }
// An empty-braced second iterator is the end of the stream. A file that cannot be opened gives an
// empty vector, not an error, so callers check the render's status first.
Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Priority 15 down column 50, a barrier (0) down column 60, then priority
// drawing off and a blue visual line along row 160.
const Bytes kPicture{0xF2, 0x0F, 0xF6, 50, 0, 50, 167, 0xF2, 0x00, 0xF6, 60, 0,   60,
                     167,  0xF3, 0xF0, 1,  0xF6, 0, 160, 159, 160,  0xFF};

// tmp is declared before game because members are initialised in that order and game takes its
// path from tmp.
struct RoomTest : ::testing::Test {
    testutil::TempDir tmp;
    std::string game = tmp.file("game");
    void SetUp() override {
        gametest::GameBuilder g;
        // The picture is number 2 because render() asks for that number; the game has no other.
        g.plain(ResourceType::Picture, 2, 0, kPicture);
        // View 0: a 4x3 cel of colour 12, its transparent colour 0, the
        // middle of its top row transparent.
        g.plain(ResourceType::View, 0, 0, gametest::view({{cel(4, 3, 0x00, {{0xC1, 0x02, 0xC1}, {0xC4}, {0xC4}})}}));
        // In a cel byte the high half is the colour and the low half the run length: 0x13 is three
        // pixels of colour 1 in a cel two wide.
        g.plain(ResourceType::View, 1, 0, gametest::view({{cel(2, 1, 0x00, {{0x13}})}}));  // a row past the width
        std::filesystem::create_directory(game);
        g.write(game);
    }
    // `status` is the exit status expected. The checks do not stop the test, so a loop over many
    // options reports each one that fails.
    std::string render(const std::string& options, int status = 0) {
        const std::string out = tmp.file("out.png");
        // Without this, an image left by an earlier render would satisfy the existence check
        // below. Removing a file that is not there is no error.
        std::filesystem::remove(out);
        const auto r = tandrel("--render " + testutil::quote(game) + " --picture 2 --output " +
                               testutil::quote(out) + " " + options);
        EXPECT_EQ(r.status, status) << options << "\n" << r.output;
        // The image must exist exactly when success was expected, so a refused command that still
        // writes a file fails here.
        EXPECT_EQ(std::filesystem::exists(out), status == 0) << options;
        return r.output;
    }
    // Reads what the last render() wrote. An unreadable file is recorded as a failure and gives an
    // empty image, so the empty optional is not dereferenced.
    platform::RgbImage image() {
        auto img = platform::readRgb(tmp.file("out.png"));
        EXPECT_TRUE(img);
        return img ? *img : platform::RgbImage{};
    }
};

// Sets picture pixel (x, y), both screen pixels, to palette colour `index`.
void paint(platform::RgbImage& img, int x, int y, int index) {
    const auto c = platform::defaultPalette()[std::size_t(index)];
    for (int dx = 0; dx < 2; ++dx) {
        // A picture is 160 pixels wide and the image 320, with three bytes per screen pixel.
        // Picture pixel (60, 0) covers screen pixels 120 and 121, which are bytes 360 to 365.
        // Nothing is clipped here: x must be 0 to 159 and y 0 to 167.
        std::uint8_t* p = &img.rgb[std::size_t(3 * ((2 * x + dx) + 320 * y))];
        p[0] = platform::to8(c.r), p[1] = platform::to8(c.g), p[2] = platform::to8(c.b);
    }
}

// Whole files are compared, not just pixels, so the header and palette must agree too. ofGame is
// read before the priority render overwrites out.png.
TEST_F(RoomTest, APictureAloneIsTheRenderOfItsFile) {
    render("");
    const Bytes ofGame = fileBytes(tmp.file("out.png"));
    const std::string pic = tmp.file("PICTURE.2"), single = tmp.file("single.png");
    testutil::writeText(pic, std::string(kPicture.begin(), kPicture.end()));
    ASSERT_EQ(tandrel("--render " + testutil::quote(pic) + " --output " + testutil::quote(single)).status, 0);
    EXPECT_EQ(ofGame, fileBytes(single));
    render("--priority");
    ASSERT_EQ(tandrel("--render " + testutil::quote(pic) + " --output " + testutil::quote(single) + " --priority").status, 0);
    EXPECT_EQ(fileBytes(tmp.file("out.png")), fileBytes(single));
}

TEST_F(RoomTest, AnObjectInFrontOfAndBehindThePicture) {
    render("");
    const platform::RgbImage plain = image();
    // At (48, 100): band 9, in front of the floor (4), behind column 50 (15).
    struct Case {
        const char* options;
        // Whether the object covers column 50, whose priority is 15: an equal priority wins, 14
        // loses.
        bool column50;
    };
    // The options also come in different orders, which must not matter.
    for (const Case& k : {Case{"--view 0 --at 48,100", false}, Case{"--view 0 --loop 0 --cel 0 --at 48,100 --priority 15", true},
                          Case{"--priority 14 --at 48,100 --view 0", false}}) {
        SCOPED_TRACE(k.options);
        render(k.options);
        platform::RgbImage expected = plain;
        // --at gives the bottom-left pixel, so a 4x3 cel at (48, 100) covers columns 48 to 51 and
        // rows 98 to 100.
        for (int y = 98; y <= 100; ++y)
            for (int x = 48; x <= 51; ++x) {
                if (y == 98 && (x == 49 || x == 50)) continue;  // transparent
                if (x == 50 && !k.column50) continue;
                paint(expected, x, y, 12);
            }
        EXPECT_TRUE(image().rgb == expected.rgb);
    }
    // Partly outside the picture, at its bottom-right corner: clipped.
    render("--view 0 --at 158,169");
    // At (158, 169) the cel would cover columns 158 to 161 and rows 167 to 169. The picture ends
    // at column 159 and row 167, so just two pixels of the cel's top row fall inside.
    platform::RgbImage expected = plain;
    paint(expected, 158, 167, 12);  // the top row's first pixel; the next is transparent
    EXPECT_TRUE(image().rgb == expected.rgb);
}

TEST_F(RoomTest, TheWalkLensWithAndWithoutAnObject) {
    render("");
    const platform::RgbImage plain = image();
    render("--lens walk");
    platform::RgbImage expected = plain;
    // The blue line crosses column 60 at row 160, but it was drawn with priority off, so the
    // barrier's 0 is still there and the red covers that pixel as well.
    for (int y = 0; y < 168; ++y) paint(expected, 60, y, 40);  // the barrier in red
    EXPECT_TRUE(image().rgb == expected.rgb);
    render("--lens walk --view 0 --at 58,20");
    // The object is painted after the barrier and hides it at (60, 19) and (60, 20). At (60, 18)
    // the cel is transparent and the red stays.
    for (int y = 18; y <= 20; ++y)
        for (int x = 58; x <= 61; ++x)
            if (!(y == 18 && (x == 59 || x == 60))) paint(expected, x, y, 12);
    EXPECT_TRUE(image().rgb == expected.rgb);
}

TEST_F(RoomTest, DamagedViewsAndWrongArgumentsWriteNoImage) {
    struct Case {
        const char* options;
        int status;
        const char* message;
    };
    // Status 1 means that the game lacks something or holds damaged data; status 2 means that the
    // command line itself is wrong.
    const Case cases[] = {
        {"--view 1 --at 10,10", 1, "tandrel: damaged view VIEW.1: loop 0, cel 0: row 0 runs past the width"},
        {"--view 5 --at 10,10", 1, "the game has no view 5 (VIEW.5)"},
        {"--view 0 --loop 1 --at 10,10", 1, "VIEW.0 has no loop 1 (it has 1)"},
        {"--view 0 --cel 3 --at 10,10", 1, "VIEW.0 loop 0 has no cel 3 (it has 1)"},
        {"--view 0", 2, "--view needs --at X,Y"},
        {"--view 0 --at 10", 2, "--at needs the object's bottom-left pixel as X,Y"},
        {"--view 0 --at 10,10 --priority 3", 2, "--priority with --view needs the object's priority, 4 to 15"},
        {"--at 10,10", 2, "--loop, --cel and --at need --view"},
        {"--lens priority", 2, "--lens needs walk"},
        {"--lens walk --priority", 2, "--lens walk shows the visual screen: not with --priority"},
        {"-j 2", 2, "-j and --quiet are for a whole folder"},
    };
    for (const Case& c : cases) {
        const std::string output = render(c.options, c.status);
        EXPECT_NE(output.find(c.message), std::string::npos) << c.options << "\n" << output;
    }
    // Run directly, since render() always asks for picture 2, which exists.
    const auto r = tandrel("--render " + testutil::quote(game) + " --picture 7 --output " + testutil::quote(tmp.file("x.png")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("cannot read picture PICTURE.7: the game has no PICTURE 7"), std::string::npos) << r.output;
    // The folder given here is the parent of the game folder, so it exists but is no game.
    const auto noGame = tandrel("--render " + testutil::quote(tmp.path()) + " --picture 2 --output " +
                                testutil::quote(tmp.file("x.png")) + " --view 0 --at 1,1");
    EXPECT_EQ(noGame.status, 1);
    EXPECT_NE(noGame.output.find("--picture needs a game folder"), std::string::npos) << noGame.output;
    // One check serves both runs above, as both name x.png.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("x.png")));
    const auto noPicture = tandrel("--render " + testutil::quote(game) + " --output " + testutil::quote(tmp.file("x.png")) +
                                   " --view 0 --at 1,1");
    EXPECT_EQ(noPicture.status, 2);
    EXPECT_NE(noPicture.output.find("--view, --at and --lens need --picture N"), std::string::npos) << noPicture.output;
}

}  // namespace

// The room in the editor, driven by scripts as --play drives it: the test
// object drawn over the picture area exactly as the scene draws it, the
// lens cycle, the walk test stopped at a barrier and its water and alarm
// notes, the drawing state at the cursor shown; the codes and the game
// untouched throughout.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "editor/editor.h"
#include "game/view.h"
#include "game_helpers.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "screen/layout.h"
#include "platform/headless/headless.h"
#include "scene/scene.h"

namespace {

namespace fs = std::filesystem;
using game::Bytes;
using game::ResourceType;
using gametest::cel;
using Frame = decltype(platform::state.frame);

// Priority 15 down column 50, a barrier (0) down column 60, water (3) along
// rows 140 and 141, an alarm line (2) down column 100, then priority
// drawing off and a blue visual line along row 160.
const Bytes kPicture{0xF2, 0x0F, 0xF6, 50,  0,    50,   167, 0xF2, 0x00, 0xF6, 60,  0,   60,  167,
                     0xF2, 0x03, 0xF6, 0,   140,  159,  140, 0xF6, 0,    141,  159, 141, 0xF2, 0x02,
                     0xF6, 100,  0,    100, 167,  0xF3, 0xF0, 1,   0xF6, 0,    160, 159, 160, 0xFF};
const Bytes kCodes(kPicture.begin(), kPicture.end() - 1);

// View 0: a 4x3 cel of colour 12 (transparent 0, the middle of its top row
// transparent); loop 0 has a second cel, 2x2 of colour 9. View 3: 1x1 of 5.
const Bytes kView0 = gametest::view(
    {{cel(4, 3, 0x00, {{0xC1, 0x02, 0xC1}, {0xC4}, {0xC4}}), cel(2, 2, 0x00, {{0x92}, {0x92}})}});
const Bytes kView3 = gametest::view({{cel(1, 1, 0x00, {{0x51}})}});

// File, Load Picture; the game's folder; its one picture; the pointer to
// picture pixel (72, 130), where F6 puts the object.
const std::string kLoad = "menu File \"Load Picture\"\nkey Enter\nkey Enter\nmove 144 139\n";

class RoomEditorTest : public testutil::InTempDirTest {
protected:
    void SetUp() override {
        InTempDirTest::SetUp();
        gametest::GameBuilder g;
        g.plain(ResourceType::Picture, 2, 0, kPicture);
        g.plain(ResourceType::View, 0, 0, kView0);
        g.plain(ResourceType::View, 3, 0, kView3);
        fs::create_directory(gameDir());
        g.write(gameDir());
        picture::renderCodes(canvas, kCodes);
    }
    std::string gameDir() const { return dir.file("ROOM"); }

    // Runs the editor on the game with the script (after loading its
    // picture); shots holds the screen as each command found it, the last
    // one the screen after the script.
    void session(const std::string& script) {
        const auto before = gametest::snapshot(gameDir());
        run(kLoad + script, {gameDir()});
        EXPECT_EQ(codes, kCodes) << "the codes never change";
        EXPECT_EQ(gametest::snapshot(gameDir()), before) << "nor the game";
    }
    void run(const std::string& script, const std::vector<std::string>& args) {
        auto parsed = testutil::parseScript(script + "key Space\n");
        ASSERT_EQ(parsed.error, "");
        shots.clear();
        editor::dispatchTrace = [this](const std::string& what) {
            if (what == "quit") return;  // the script ran out
            shots.push_back(platform::state.frame);
            codes = picture::codes();
        };
        headless::Backend backend(std::move(parsed.commands));
        platform::setBackend(&backend);
        EXPECT_EQ(editor::editorMain(args), 0);
        platform::setBackend(nullptr);
        editor::dispatchTrace = nullptr;
    }
    const Frame& last() const { return shots.back(); }

    // The picture area of a frame, and what the scene draws there.
    static scene::Image area(const Frame& f) {
        return scene::Image(f.begin() + screen::pictureAreaOffset,
                            f.begin() + screen::pictureAreaOffset + picture::rasterBytes);
    }
    scene::Image withObject(scene::Image image, int view, int loop, int celNo, scene::Placement at) const {
        std::string error;
        const auto v = game::decodeView(view == 0 ? kView0 : kView3, "VIEW", &error);
        const auto c = game::celImage(*v, loop, celNo);
        scene::drawObject(image, canvas, *c, at);
        return image;
    }
    scene::Image visual() const { return scene::visualImage(canvas); }
    scene::Image priority() const {
        return scene::Image(canvas.priority.begin(), canvas.priority.begin() + picture::rasterBytes);
    }

    picture::Canvas canvas;
    std::vector<Frame> shots;
    Bytes codes;  // the picture's codes at the last command
};

TEST_F(RoomEditorTest, TheTestObjectIsTheScenesDrawingOverThePictureArea) {
    struct Case {
        const char* name;
        std::string script;
        int view, loop, cel;
        scene::Placement at;
    };
    const Case cases[] = {
        {"F6: view 0, loop 0, cel 0 where the object starts", "key F6\n", 0, 0, 0, {72, 130, {}}},
        {"the View menu's entry", "menu View \"Test Object\"\n", 0, 0, 0, {72, 130, {}}},
        // At column 48, row 100 (band 9): column 50 (priority 15) hides it.
        {"placed by a click, behind column 50", "key F6\nclick 160 60 right\nclick 96 109\n", 0, 0, 0, {48, 100, {}}},
        {"arrows move it a pixel", "key F6\nclick 160 60 right\nclick 96 109\nkey Right\nkey Right\nkey Up\n", 0, 0, 0, {50, 99, {}}},
        {"a fixed priority of 15 stands in front", "key F6\nclick 160 60 right\nclick 96 109\n" + std::string(12, 'r'), 0, 0, 0,
         {48, 100, 15}},
        {"R goes back from off to 15", "key F6\nclick 160 60 right\nclick 96 109\nkey R\n", 0, 0, 0, {48, 100, 15}},
        {"the next cel", "key F6\nkey c\n", 0, 0, 1, {72, 130, {}}},
        {"the next view", "key F6\nkey v\n", 3, 0, 0, {72, 130, {}}},
        {"a cel partly off the picture", "key F6\nclick 160 60 right\nclick 318 10\n", 0, 0, 0, {159, 1, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::resetAll();
        std::string script = c.script;
        // "rrr..." stands for as many r keys.
        if (script.find("\nrr") != std::string::npos) {
            const std::size_t at = script.find("\nrr") + 1, n = script.size() - at;
            script = script.substr(0, at);
            for (std::size_t i = 0; i < n; ++i) script += "key r\n";
        }
        session(script);
        EXPECT_EQ(area(last()), withObject(visual(), c.view, c.loop, c.cel, c.at));
    }
    // F6 again takes it off: the picture alone.
    testutil::resetAll();
    session("key F6\nkey F6\n");
    EXPECT_EQ(area(last()), visual());
    EXPECT_NE(area(shots[shots.size() - 2]), visual());
}

TEST_F(RoomEditorTest, F7CyclesTheLensesAndTabKeepsItsMeaning) {
    session("key F7\nkey F7\nkey F7\nkey F7\nkey F7\nkey Tab\nkey Tab\n");
    const auto& f = shots;
    const std::size_t n = f.size();
    ASSERT_GE(n, 8u);
    // The last eight screens: priority, walk, visual, priority, walk, then
    // TAB from the walk lens to priority, and back to visual.
    const scene::Image expected[] = {priority(), scene::walkLens(canvas), visual(), priority(),
                                     scene::walkLens(canvas), priority(), visual()};
    for (std::size_t i = 0; i < 7; ++i) {
        const scene::Image got = area(f[n - 7 + i]);
        std::size_t at = 0;
        while (at < got.size() && got[at] == expected[i][at]) ++at;
        EXPECT_EQ(at, got.size()) << "screen " << i << " differs at x " << at % 320 << ", y " << at / 320 << ": "
                                  << int(got[at]) << " for " << int(expected[i][at]);
    }
    // The walk lens: the barrier red, water cyan, the alarm line magenta,
    // the blue line where no control colour is.
    const scene::Image lens = area(f[n - 3]);
    EXPECT_EQ(lens[2 * 60 + 320 * 10], 40);
    EXPECT_EQ(lens[2 * 10 + 320 * 140], 52);
    EXPECT_EQ(lens[2 * 100 + 320 * 20], 36);
    EXPECT_EQ(lens[2 * 10 + 320 * 160], 1);
}

TEST_F(RoomEditorTest, TheWalkTestStopsAtTheBarrierAndTellsWaterAndAlarm) {
    struct Case {
        const char* name;
        std::string keys;
        std::string line;  // in the status line's place
        scene::Placement at;
    };
    auto times = [](int n, const std::string& key) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "key " + key + "\n";
        return s;
    };
    const Case cases[] = {
        {"left to the barrier at column 60", times(11, "Left"), "Walk 61,130", {61, 130, {}}},
        {"and no further", times(14, "Left"), "Walk 61,130 barrier", {61, 130, {}}},
        {"down onto the water", times(10, "Down"), "Walk 72,140 on water", {72, 140, {}}},
        {"along the water to the alarm line", times(10, "Down") + times(25, "Right"), "Walk 97,140 alarm",
         {97, 140, {}}},
        {"arrows move a pixel again after w", "key w\n" + times(14, "Left"), "View 0 Loop 0/1 Cel 0/2 Pri=11",
         {58, 130, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::resetAll();
        session("key F6\nkey w\n" + c.keys);
        platform::state.frame = last();
        EXPECT_EQ(testutil::textAt(0, 0, 40, 0, 15), (c.line + std::string(40 - c.line.size(), ' ')));
        EXPECT_EQ(area(last()), withObject(visual(), 0, 0, 0, c.at));
    }
    // A conditional barrier stops the walk unless barriers are ignored: a
    // priority screen of its own.
    picture::Canvas room;
    picture::renderCodes(room, Bytes{0xF2, 0x01, 0xF6, 60, 0, 60, 167});
    std::string error;
    const auto cel0 = game::celImage(*game::decodeView(kView0, "VIEW", &error), 0, 0);
    EXPECT_EQ(scene::step(room, *cel0, 61, 130, scene::Direction::Left, false).stop,
              scene::Stop::ConditionalBarrier);
    EXPECT_EQ(scene::step(room, *cel0, 61, 130, scene::Direction::Left, true).x, 60);
}

TEST_F(RoomEditorTest, WithoutAGameTheTestObjectSaysWhyAndNothingChanges) {
    auto parsed = headless::parseScript("key F6\nkey Enter\nkey Space\n");
    testutil::Recorder recorder(std::move(parsed.commands));
    platform::setBackend(&recorder);
    EXPECT_EQ(editor::editorMain({}), 0);
    platform::setBackend(nullptr);
    // The box waits for Enter with the reason in it; then the empty picture.
    bool said = false;
    for (const Frame& f : recorder.frames)
        for (int y = 0; y < 200 && !said; ++y)
            for (int x = 0; x < 64 && !said; ++x) said = testutil::shows(f, x, y, "Test Object needs a game");
    EXPECT_TRUE(said);
    EXPECT_EQ(area(platform::state.frame), scene::Image(picture::rasterBytes, picture::unpaintedPicture));
}

// Priority drawing on while the visual screen is shown: P: lit, and the
// first action drawn gives the note until the next change.
TEST_F(RoomEditorTest, DrawingOnTheScreenNotShownIsShown) {
    run("click 4 193 right\n"                // priority colour 0
        "key L\nclick 20 40\nclick 60 40\n"     // a line: its first two points
        "click 80 60\n"                         // the next point
        "key Tab\n",                            // the priority screen: nothing unseen
        {});
    const auto& f = shots;
    const std::size_t n = f.size();
    auto lit = [](const Frame& frame) { return testutil::shows(frame, 136, 0, "P:0", 15, 4); };
    auto noted = [](const Frame& frame) {
        // Forty characters fill the width: the note breaks at a space.
        return testutil::shows(frame, 0, 161, "also drawn on the priority screen in", 14, 0) &&
               testutil::shows(frame, 0, 169, "colour 0", 14, 0);
    };
    // Screens after: the colour, L, the first click, the second, the third, TAB.
    ASSERT_GE(n, 6u);
    EXPECT_FALSE(lit(f[n - 7]));
    EXPECT_TRUE(lit(f[n - 6]));
    EXPECT_FALSE(noted(f[n - 4]));
    EXPECT_TRUE(noted(f[n - 3]));
    EXPECT_FALSE(noted(f[n - 2]));
    EXPECT_TRUE(lit(f[n - 2]));
    EXPECT_FALSE(lit(f[n - 1]));
    EXPECT_TRUE(testutil::shows(f[n - 1], 136, 0, "P:0", 0, 15));
}

}  // namespace

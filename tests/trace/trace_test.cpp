// The tracer: targets traced and rendered back, the budget, the codes'
// form, and tandrel --trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include "picture/agicode.h"
#include "picture/edit.h"
#include "editor/editor.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/pngio.h"
#include "test_util.h"
#include "trace/trace.h"

namespace {

using namespace testutil;
using trace::Screen;

Screen blank(std::uint8_t value = 15) { return Screen(trace::screenPixels, value); }
void set(Screen& s, int x, int y, std::uint8_t c) { s[std::size_t(x + 160 * y)] = c; }
void box(Screen& s, int x1, int y1, int x2, int y2, std::uint8_t c) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) set(s, x, y, c);
}

// The rasters that the codes draw, rendered by the renderer alone.
struct Drawn {
    Screen visual, priority;
};
Drawn render(const trace::Codes& codes) {
    auto canvas = std::make_unique<picture::Canvas>();
    EXPECT_FALSE(picture::renderCodes(*canvas, codes));
    Drawn d{blank(), blank()};
    for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 160; ++x) {
            d.visual[std::size_t(x + 160 * y)] = canvas->picture[std::size_t(2 * x + 320 * y)];
            d.priority[std::size_t(x + 160 * y)] = canvas->priority[std::size_t(2 * x + 320 * y)];
        }
    return d;
}

// Codes that a picture file holds: whole actions that the renderer knows,
// every argument below 0xF0, no closing 0xFF inside.
void expectWellFormed(const trace::Codes& codes) {
    ASSERT_FALSE(picture::checkPicture(codes));
    if (codes.empty()) return;
    EXPECT_GE(codes[0], 0xF0);
    std::string error;
    EXPECT_TRUE(picture::codesFromText(picture::codesText(codes), &error)) << error;
    for (std::uint8_t b : codes) EXPECT_NE(b, 0xFF);
}

struct Target {
    const char* name;
    std::function<void(Screen& visual, Screen& priority)> draw;
    bool withPriority = false;
};

const Target targets[] = {
    {"one fill", [](Screen& v, Screen&) { box(v, 20, 30, 120, 100, 1); }},
    {"nested areas",
     [](Screen& v, Screen&) {
         box(v, 10, 10, 150, 150, 2);
         box(v, 30, 30, 130, 130, 4);
         box(v, 50, 50, 110, 110, 15);
         box(v, 70, 70, 90, 90, 2);
     }},
    {"thin diagonal",
     [](Screen& v, Screen&) {
         for (int i = 0; i < 150; ++i) set(v, 5 + i, 10 + i, 0);
     }},
    {"single pixels",
     [](Screen& v, Screen&) {
         set(v, 0, 0, 4);
         set(v, 159, 167, 4);
         set(v, 0, 80, 9);
         set(v, 80, 0, 9);
         set(v, 40, 40, 0);
         set(v, 42, 40, 1);
     }},
    {"an area that leaks through a one-pixel gap",
     [](Screen& v, Screen&) {
         box(v, 20, 20, 60, 60, 6);
         box(v, 21, 21, 59, 59, 14);
         set(v, 40, 20, 14);  // the gap: the yellow inside touches the white outside
         box(v, 40, 0, 40, 19, 14);
     }},
    {"every colour",
     [](Screen& v, Screen&) {
         for (int c = 0; c < 16; ++c) box(v, c * 10, 0, c * 10 + 9, 167, std::uint8_t(c));
         for (int c = 0; c < 16; ++c) box(v, 5, c * 10, 154, c * 10 + 4, std::uint8_t(15 - c));
     }},
    {"white specks and crossing lines over an area",
     [](Screen& v, Screen&) {
         box(v, 0, 0, 159, 167, 1);
         for (int i = 0; i < 40; ++i) set(v, (i * 37) % 160, (i * 53) % 168, 15);
         for (int i = 0; i < 150; ++i) set(v, 5 + i, 10 + i, 4), set(v, 155 - i, 10 + i, 12);
         box(v, 70, 70, 90, 80, 15);
     }},
    {"priority specks under visual specks in other places",
     [](Screen& v, Screen& p) {
         box(v, 0, 0, 159, 167, 1), box(p, 0, 0, 159, 167, 5);
         for (int i = 0; i < 30; ++i) set(v, (i * 37) % 160, (i * 53) % 168, 15), set(p, (i * 41 + 7) % 160, (i * 29 + 3) % 168, 4);
     },
     true},
    {"a target with priority",
     [](Screen& v, Screen& p) {
         box(v, 10, 100, 150, 167, 2);
         box(v, 60, 40, 100, 120, 6);
         box(p, 0, 48, 159, 167, 7);
         box(p, 60, 40, 100, 120, 11);
         box(p, 20, 150, 140, 152, 0);
         set(p, 3, 3, 15);
     },
     true},
};

TEST(TraceTest, EachTargetComesBackExactlyFromItsCodes) {
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        Screen visual = blank(), priority = blank(4);
        t.draw(visual, priority);
        std::string error;
        auto result = trace::traceScreens(visual, t.withPriority ? &priority : nullptr, {}, &error);
        ASSERT_TRUE(result) << error;
        expectWellFormed(result->codes);
        const Drawn d = render(result->codes);
        EXPECT_EQ(d.visual, visual);
        EXPECT_EQ(d.priority, t.withPriority ? priority : blank(4));
        EXPECT_TRUE(result->exact);
        EXPECT_EQ(result->visualEqual, trace::screenPixels);
        EXPECT_EQ(result->priorityEqual, trace::screenPixels);
    }
}

TEST(TraceTest, AFillIsCheaperThanItsPixels) {
    // One rectangle: an outline and a fill, a few dozen bytes.
    Screen visual = blank();
    box(visual, 20, 30, 120, 100, 1);
    auto result = trace::traceScreens(visual, nullptr, {});
    ASSERT_TRUE(result);
    EXPECT_LE(result->codes.size(), 30u);
    EXPECT_TRUE(trace::traceScreens(blank(), nullptr, {})->codes.empty());
}

TEST(TraceTest, SmallAreasArePaintedOverByTheAreaAroundThem) {
    // Areas painted whole, then white specks and a priority of 4 drawn over
    // them (a fill would need a ring of lines round each speck): a few
    // bytes a speck. The screens differ, so they are traced apart, and the
    // priority fill must come after the white visual drawing has ended.
    Screen visual = blank(1), priority = blank(5);
    for (int i = 0; i < 30; ++i) {
        set(visual, 3 + (i * 37) % 150, 3 + (i * 53) % 160, 15);
        set(priority, 3 + (i * 41 + 7) % 150, 3 + (i * 29 + 3) % 160, 4);
    }
    auto result = trace::traceScreens(visual, &priority, {});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->exact);
    EXPECT_LE(result->codes.size(), 200u) << picture::codesText(result->codes);
}

TEST(TraceTest, ScreensOfTheSameShapesAreDrawnTogether) {
    // Shapes whose outlines match in both screens, each with its own pair of
    // colour and priority: drawn once into both screens, they cost fewer
    // bytes than the two screens traced alone, and still come back exact.
    Screen visual = blank(), priority = blank(4);
    box(visual, 10, 20, 90, 120, 2), box(priority, 10, 20, 90, 120, 7);
    box(visual, 30, 40, 60, 80, 6), box(priority, 30, 40, 60, 80, 11);
    for (int i = 0; i < 60; ++i) set(visual, 100 + i, 30 + 2 * i / 3, 0), set(priority, 100 + i, 30 + 2 * i / 3, 3);
    auto both = trace::traceScreens(visual, &priority, {});
    auto visualAlone = trace::traceScreens(visual, nullptr, {});
    auto priorityAlone = trace::traceScreens(blank(), &priority, {});
    ASSERT_TRUE(both && visualAlone && priorityAlone);
    EXPECT_LT(both->codes.size() + 10, visualAlone->codes.size() + priorityAlone->codes.size());
    EXPECT_TRUE(both->exact);
    const Drawn d = render(both->codes);
    EXPECT_EQ(d.visual, visual);
    EXPECT_EQ(d.priority, priority);
}

TEST(TraceTest, BrushShapesAndSpraysAreFoundAsPlots) {
    // A render of scattered solid rectangles and sprays, none touching
    // another: each comes back as one brush plot, so the trace is no longer
    // than the codes that drew it, and exact.
    const trace::Codes drawn = {0xF0, 2,   0xF9, 0x15, 0xFA, 20,  20,  60,  20,  100, 20,  0xF0, 9,
                                0xF9, 0x26, 0xFA, 10,  30,  90,  40,  90,  140, 64,  40,  140};
    const Drawn d = render(drawn);
    auto result = trace::traceScreens(d.visual, nullptr, {});
    ASSERT_TRUE(result);
    EXPECT_LE(result->codes.size(), drawn.size());
    EXPECT_TRUE(result->exact);
    EXPECT_EQ(render(result->codes).visual, d.visual);
}

TEST(TraceTest, AStarOfRaysFromOnePointIsTracedRoundItsCentre) {
    // Rays drawn out from a centre and back as one absolute line, meeting in
    // a blot there: traced exactly, the rays two by two through the centre,
    // in well under half as many bytes again as the picture that drew them.
    trace::Codes drawn = {0xF0, 1, 0xF6, 70, 90};
    const int tips[][2] = {{70, 20},  {98, 26},  {121, 45}, {132, 70}, {135, 98}, {124, 128}, {100, 150}, {72, 160},
                           {44, 152}, {20, 132}, {8, 104},  {10, 74},  {24, 46},  {45, 28},  {110, 90}, {30, 90}};
    for (const auto& t : tips) drawn.insert(drawn.end(), {std::uint8_t(t[0]), std::uint8_t(t[1]), 70, 90});
    const Drawn d = render(drawn);
    auto result = trace::traceScreens(d.visual, nullptr, {});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->exact);
    EXPECT_EQ(render(result->codes).visual, d.visual);
    EXPECT_LE(2 * result->codes.size(), 3 * drawn.size()) << picture::codesText(result->codes);
}

TEST(TraceTest, ALineGoesStraightThroughSmallAreasOfALaterColour) {
    // A line under four blots of three by three pixels, over an area: the
    // line is drawn first and crosses the blots, which are drawn over it, so
    // it comes back as one line action, not five pieces between the blots.
    Screen visual = blank();
    box(visual, 5, 40, 155, 120, 2);
    for (int x = 10; x <= 150; ++x) set(visual, x, 80, 1);
    for (int x : {30, 60, 90, 120}) box(visual, x - 1, 79, x + 1, 81, 4);
    auto result = trace::traceScreens(visual, nullptr, {});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->exact);
    EXPECT_EQ(render(result->codes).visual, visual);
    int colour = -1, lines = 0;
    for (std::size_t k = 0; k < result->codes.size(); ++k) {
        const std::uint8_t b = result->codes[k];
        if (b == 0xF0) colour = result->codes[k + 1];
        if (b >= 0xF4 && b <= 0xF7 && colour == 1) ++lines;
    }
    EXPECT_EQ(lines, 1) << picture::codesText(result->codes);
}

TEST(TraceTest, PlotsPartlyCoveredByLaterOnesArePeeledOffTheTop) {
    // Solid rectangles of one class, then sprays and circles of another
    // drawn over them (one moved in from the right edge): no rectangle is
    // whole in the target, yet peeled from the top down each plot fits, so
    // the trace with the top layer is shorter than without it, and exact in
    // both screens, also when inserted after codes that left another
    // brush, colours and the priority drawing on.
    const trace::Codes drawn = {0xF0, 2,   0xF2, 6,   0xF9, 0x17, 0xFA, 30,  30,  70,  40,  110, 30, 150, 120,
                                0xF0, 9,   0xF2, 12,  0xF9, 0x04, 0xFA, 34,  40,  74,  50,  159, 125, 0xF9,
                                0x26, 0xFA, 10,  110, 36};
    const Drawn d = render(drawn);
    for (bool withPriority : {true, false})
        for (bool inserted : {false, true}) {
            SCOPED_TRACE(std::string(withPriority ? "both screens, " : "the visual screen, ") +
                         (inserted ? "inserted" : "a picture of its own"));
            const Screen* priority = withPriority ? &d.priority : nullptr;
            trace::Options options;
            options.inserted = inserted;
            auto peeled = trace::traceScreens(d.visual, priority, options);
            options.topLayer = false;
            auto flat = trace::traceScreens(d.visual, priority, options);
            ASSERT_TRUE(peeled && flat);
            EXPECT_TRUE(peeled->exact);
            EXPECT_LT(peeled->codes.size(), flat->codes.size());
            trace::Codes codes = peeled->codes;
            if (inserted) codes.insert(codes.begin(), {0xF0, 5, 0xF2, 3, 0xF9, 0x37});
            const Drawn back = render(codes);
            EXPECT_EQ(back.visual, d.visual);
            // Without a priority target nothing is drawn on the priority
            // screen, though the codes before left its drawing on.
            EXPECT_EQ(back.priority, withPriority ? d.priority : blank(4));
        }
}

TEST(TraceTest, CodesInsertedAfterAnotherBrushStillPlotSinglePixels) {
    // Inserted into a picture that left a large brush style on, the traced
    // single pixels set their own brush first.
    Screen visual = blank();
    set(visual, 40, 40, 0), set(visual, 90, 100, 4), set(visual, 120, 10, 0);
    trace::Options options;
    options.inserted = true;
    auto result = trace::traceScreens(visual, nullptr, options);
    ASSERT_TRUE(result);
    trace::Codes codes = result->codes;
    codes.insert(codes.begin(), {0xF9, 0x17});
    EXPECT_EQ(render(codes).visual, visual);
}

TEST(TraceTest, CodesInsertedAfterWhiteStillFillThePriority) {
    // Inserted into a picture whose codes left the visual colour white (a
    // fill does nothing then, even with the visual drawing off), a priority
    // area still comes back whole.
    Screen priority = blank(4);
    box(priority, 20, 30, 120, 100, 9);
    trace::Options options;
    options.inserted = true;
    auto result = trace::traceScreens(blank(), &priority, options);
    ASSERT_TRUE(result);
    trace::Codes codes = result->codes;
    codes.insert(codes.begin(), {0xF0, 0x0F, 0xF1});
    EXPECT_EQ(render(codes).priority, priority);
    EXPECT_EQ(render(codes).visual, blank());
}

// A target of many small areas: noise over a few shapes.
Screen noisy(unsigned seed) {
    Screen s = blank();
    std::mt19937 random(seed);
    box(s, 0, 100, 159, 167, 2);
    box(s, 30, 20, 90, 90, 9);
    for (int i = 0; i < 900; ++i) set(s, int(random() % 160), int(random() % 168), std::uint8_t(random() % 16));
    return s;
}

TEST(TraceTest, TheBudgetIsNeverExceededAndMoreIsNeverWorse) {
    const Screen visual = noisy(7);
    auto full = trace::traceScreens(visual, nullptr, {});
    ASSERT_TRUE(full);
    ASSERT_TRUE(full->exact);
    int before = -1;
    std::vector<long> budgets = {80, 200, 500, 1000, 2000, long(full->codes.size()) - 1, long(full->codes.size())};
    std::sort(budgets.begin(), budgets.end());
    for (long budget : budgets) {
        SCOPED_TRACE(budget);
        trace::Options options;
        options.budget = budget;
        auto result = trace::traceScreens(visual, nullptr, options);
        ASSERT_TRUE(result);
        EXPECT_LE(long(result->codes.size()), budget);
        expectWellFormed(result->codes);
        int v, p;
        trace::countEqual(result->codes, visual, nullptr, v, p);
        EXPECT_EQ(v, result->visualEqual);
        EXPECT_GE(result->visualEqual, before);
        before = result->visualEqual;
    }
    EXPECT_EQ(before, trace::screenPixels);
}

// Under a budget between a picture without its specks and the exact one,
// the specks the bytes left can pay for are plotted over the picture.
TEST(TraceTest, TheBytesLeftUnderABudgetPlotSpecks) {
    Screen shapes = blank();
    box(shapes, 0, 100, 159, 167, 2);
    box(shapes, 30, 20, 90, 90, 9);
    Screen visual = shapes;
    int specks = 0;
    for (int y = 3; y < 168; y += 8)
        for (int x = 3; x < 160; x += 8) set(visual, x, y, 0), ++specks;
    auto plain = trace::traceScreens(shapes, nullptr, {});
    ASSERT_TRUE(plain);
    trace::Options options;
    options.budget = long(plain->codes.size()) + 200;
    auto result = trace::traceScreens(visual, nullptr, options);
    ASSERT_TRUE(result);
    EXPECT_LE(long(result->codes.size()), options.budget);
    // Two bytes a speck, a byte for each run of eight: some 85 of them.
    EXPECT_GE(result->visualEqual, trace::screenPixels - specks + 80);
}

TEST(TraceTest, ABudgetBelowTheColourCodesIsRefused) {
    Screen visual = blank();
    box(visual, 0, 0, 9, 9, 1);
    box(visual, 20, 0, 29, 9, 2);
    trace::Options options;
    options.budget = 3;
    std::string error;
    EXPECT_FALSE(trace::traceScreens(visual, nullptr, options, &error));
    EXPECT_EQ(error, "a budget of 3 bytes is too small for the colour codes alone (4 bytes)");
}

TEST(TraceTest, ProgressCanStopATraceWhereverItAsks) {
    // With a priority target and a budget the trace asks in each of its
    // three screen traces (the visual, the priority, both together: a third
    // of the share each) and between the simplified candidates: a stop at
    // the first ask of each, or at the last ask, gives nothing and says so.
    const Screen visual = noisy(3), priority = noisy(4);
    trace::Options options;
    options.effort = 1;
    options.budget = 200;
    std::vector<double> shares;
    options.progress = [&](double done) { return shares.push_back(done), true; };
    bool stopped = true;
    ASSERT_TRUE(trace::traceScreens(visual, &priority, options, nullptr, &stopped));
    EXPECT_FALSE(stopped);
    auto firstAsk = [&](auto test) {
        for (std::size_t i = 0; i < shares.size(); ++i)
            if (test(i)) return int(i) + 1;
        return 0;
    };
    const int stops[] = {
        1,
        firstAsk([&](std::size_t i) { return shares[i] >= 1.0 / 3; }),
        firstAsk([&](std::size_t i) { return shares[i] >= 2.0 / 3; }),
        firstAsk([&](std::size_t i) { return i > 0 && shares[i] < shares[i - 1]; }),  // the first candidate
        int(shares.size()),
    };
    for (const int stopAt : stops) {
        ASSERT_GT(stopAt, 0);
        int n = 0;
        options.progress = [&](double) { return ++n < stopAt; };
        stopped = false;
        EXPECT_FALSE(trace::traceScreens(visual, &priority, options, nullptr, &stopped)) << "stopped at " << stopAt;
        EXPECT_TRUE(stopped) << "stopped at " << stopAt;
        EXPECT_EQ(n, stopAt) << "asked again after the stop at " << stopAt;
    }
}

TEST(TraceTest, ImagesAreReducedToTheNearestColour) {
    // Two screen pixels a picture pixel: their mean, to the nearest colour.
    std::vector<image::Rgb> palette = {{0, 0, 0}, {250, 250, 250}, {0, 0, 160}, {60, 60, 60}, {90, 90, 90}};
    std::vector<std::uint8_t> area(320 * 168, 1);
    area[0] = area[1] = 2;           // dark blue: blue (1)
    area[2] = 0, area[3] = 3;        // black and grey: black (0)
    area[4] = 4, area[5] = 4;        // grey 90: dark grey (8)
    const Screen s = trace::reduceArea(area.data(), palette, false);
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], 8);
    EXPECT_EQ(s[3], 15);
    // Dithered, a grey between two colours becomes a mix of both.
    std::vector<std::uint8_t> grey(320 * 168, 0);
    const Screen d = trace::reduceArea(grey.data(), {{128, 128, 128}}, true);
    int darkGrey = 0, lightGrey = 0;
    for (std::uint8_t c : d) {
        darkGrey += c == 8;
        lightGrey += c == 7;
    }
    EXPECT_GT(darkGrey, 0);
    EXPECT_GT(lightGrey, 0);
    EXPECT_EQ(darkGrey + lightGrey, trace::screenPixels);
}

// ---- tandrel --trace ------------------------------------------------------------

void writeScreenPng(const std::string& path, const Screen& s) {
    std::vector<std::uint8_t> pixels(320 * 168);
    for (int i = 0; i < 320 * 168; ++i) pixels[std::size_t(i)] = s[std::size_t((i % 320) / 2 + 160 * (i / 320))];
    std::string error;
    ASSERT_TRUE(platform::writeIndexed(path, 320, 168, pixels.data(), platform::defaultPalette().data(), 16, &error))
        << error;
}

TEST(TraceCommandTest, TracesAnImageAndItsPriorityIntoAPictureFile) {
    TempDir dir;
    Screen visual = blank(), priority = blank(4);
    targets[6].draw(visual, priority);
    writeScreenPng(dir.file("v.png"), visual);
    writeScreenPng(dir.file("p.png"), priority);
    const testutil::Run r = run(quote(tandrel()) + " --trace " + quote(dir.file("v.png")) + " --priority-image " +
                      quote(dir.file("p.png")) + " --output " + quote(dir.file("PICTURE.1")));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("visual 26880 of 26880 pixels equal, priority 26880 of 26880 (exact)"), std::string::npos)
        << r.output;
    auto codes = picture::readPicture(dir.file("PICTURE.1"), nullptr, true);
    ASSERT_TRUE(codes);
    const Drawn d = render(*codes);
    EXPECT_EQ(d.visual, visual);
    EXPECT_EQ(d.priority, priority);
    const auto size = std::filesystem::file_size(dir.file("PICTURE.1"));
    EXPECT_NE(r.output.find(std::to_string(size) + " bytes,"), std::string::npos) << r.output;

    // Within a budget the file is no larger.
    const testutil::Run small = run(quote(tandrel()) + " --trace " + quote(dir.file("v.png")) + " --budget 20 --output " +
                          quote(dir.file("PICTURE.2")));
    ASSERT_EQ(small.status, 0) << small.output;
    EXPECT_LE(std::filesystem::file_size(dir.file("PICTURE.2")), 20u);
}

TEST(TraceCommandTest, BadInputWritesNothing) {
    TempDir dir;
    writeText(dir.file("bad.png"), "not an image at all");
    Screen visual = blank();
    targets[5].draw(visual, visual);
    writeScreenPng(dir.file("v.png"), visual);
    const std::string out = quote(dir.file("PICTURE.3"));
    struct Case {
        std::string args, message;
        int status;
    } cases[] = {
        {quote(dir.file("bad.png")) + " --output " + out, "bad.png: ", 1},
        {quote(dir.file("none.png")) + " --output " + out, "none.png: ", 1},
        {quote(dir.file("v.png")) + " --budget 10 --output " + out, "too small for the colour codes alone", 1},
        {quote(dir.file("v.png")) + " --budget x --output " + out, "--budget needs a number", 2},
        {quote(dir.file("v.png")), "usage: tandrel --trace", 2},
        {quote(dir.file("v.png")) + " --output " + quote(dir.path()) + " --picture 3", "nothing written", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const testutil::Run r = run(quote(tandrel()) + " --trace " + c.args + " 2>&1");
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(dir.file("PICTURE.3")));
    }
}

}  // namespace

// ---- Special, Trace Image ---------------------------------------------------------

namespace {

// The codes of the list each time the editor dispatches a menu command, and
// when it quits, each change once.
std::vector<trace::Codes> traceSession(const std::vector<std::string>& args, const std::string& script) {
    testutil::resetAll();
    // The keys after a trace are the session's next commands: the trace's
    // note, which takes Esc as a stop, never comes however slow the run.
    editor::traceNoteAfterMs = 60 * 60 * 1000;
    auto parsed = testutil::parseScript(script);
    EXPECT_EQ(parsed.error, "");
    headless::Backend backend(std::move(parsed.commands));
    platform::setBackend(&backend);
    std::vector<trace::Codes> states;
    auto note = [&]() {
        const trace::Codes now = testutil::listCodes();
        if (states.empty() || states.back() != now) states.push_back(now);
    };
    editor::dispatchTrace = [&](const std::string&) { note(); };
    EXPECT_EQ(editor::editorMain(args), 0);
    editor::dispatchTrace = nullptr;
    platform::setBackend(nullptr);
    testutil::resetAll();
    return states;
}

const std::string traceImage = "menu Special \"Trace Image\"\n";
const std::string undo = "menu Edit Undo\n", redo = "menu Edit Redo\n";

TEST(TraceSessionTest, TraceImageInsertsTheCodesAsOneChangeThatUndoAndRedoTakeWhole) {
    TempDir dir;
    Screen visual = blank();
    targets[1].draw(visual, visual);
    writeScreenPng(dir.file("target.png"), visual);
    const auto states = traceSession({dir.file("target.png")},
                                     traceImage + "key Enter\n" + undo + redo);
    ASSERT_EQ(states.size(), 4u);
    EXPECT_TRUE(states[0].empty());
    EXPECT_EQ(states[2], states[0]);
    EXPECT_EQ(states[3], states[1]);
    // The codes draw the image's colours exactly; priority drawing is off.
    const Drawn d = render(states[1]);
    EXPECT_EQ(d.visual, visual);
    EXPECT_EQ(d.priority, blank(4));
    EXPECT_EQ(states[1][0], 0xF3);
}

TEST(TraceSessionTest, ABudgetIsKeptAndEscOrNoImageInsertsNothing) {
    TempDir dir;
    Screen visual = noisy(5);
    writeScreenPng(dir.file("noisy.png"), visual);
    const auto budgeted = traceSession({dir.file("noisy.png")}, traceImage + "type 300\nkey Enter\n");
    ASSERT_EQ(budgeted.size(), 2u);
    EXPECT_LE(budgeted[1].size(), 300u);
    EXPECT_GT(budgeted[1].size(), 0u);
    EXPECT_EQ(traceSession({dir.file("noisy.png")}, traceImage + "key Esc\n").size(), 1u);
    EXPECT_EQ(traceSession({dir.path()}, traceImage + "key Enter\n").size(), 1u);
}

}  // namespace

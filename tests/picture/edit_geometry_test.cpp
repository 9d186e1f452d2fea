// The geometry of changing what is drawn, on bytes: the actions of a
// stream, the points of each kind of action, moved points, shifted actions,
// the shortest lines through points, codes as clipboard text and the brush
// pattern around pasted codes.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "picture/agicode.h"
#include "picture/edit.h"
#include "reference/picture_classes.h"

namespace {

using picture::Codes;
using picture::Point;

// Both rasters of a rendering of `codes`, each picture drawn in colour 0 on
// both screens.
std::vector<std::uint8_t> rendered(const Codes& codes) {
    auto canvas = std::make_unique<picture::Canvas>();
    Codes all = codes;
    const Codes colours = {0xF0, 0x00, 0xF2, 0x01};
    all.insert(all.begin(), colours.begin(), colours.end());
    EXPECT_FALSE(picture::renderCodes(*canvas, all));
    std::vector<std::uint8_t> out(canvas->picture.begin(), canvas->picture.begin() + picture::rasterBytes);
    out.insert(out.end(), canvas->priority.begin(), canvas->priority.begin() + picture::rasterBytes);
    return out;
}

TEST(EditGeometryTest, SpansCutTheStreamIntoWholeActions) {
    const Codes codes = {0x05, 0x06, 0xF0, 0x04, 0xF1, 0xF6, 1, 2, 3, 4, 0xF8, 9, 9};
    const auto spans = picture::actionSpans(codes);
    ASSERT_EQ(spans.size(), 5u);
    const std::pair<std::size_t, std::size_t> want[] = {{0, 2}, {2, 4}, {4, 5}, {5, 10}, {10, 13}};
    for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_EQ(spans[i].start, want[i].first);
        EXPECT_EQ(spans[i].end, want[i].second);
    }
    EXPECT_EQ(picture::spanAt(spans, 0), 0u);
    EXPECT_EQ(picture::spanAt(spans, 7), 3u);
    EXPECT_EQ(picture::spanAt(spans, 13), 5u);
    EXPECT_TRUE(picture::actionSpans({}).empty());
}

// The lookups that read only the bytes around a place give what the whole
// stream's spans and a scan from the first code give: on every byte of
// well-formed and damaged streams (bytes in front of the first action, a
// pattern code without its argument, one followed straight by an action).
TEST(EditGeometryTest, LocalLookupsAgreeWithTheWholeStream) {
    std::vector<Codes> streams = {
        {},
        {0x05, 0x06, 0xF0, 0x04, 0xF1, 0xF6, 1, 2, 3, 4, 0xF8, 9, 9},
        {0xF9, 0x20, 0xFA, 0x10, 5, 5, 0xF9, 0xF9, 0x07, 0xFA, 1, 2, 0xF9},
        {0x30, 0xF9, 0xFA, 0xF9, 0x11, 0xFA, 3, 3},
    };
    classes::Random rnd(77);
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        Codes c = classes::randomStream(seed, 60);
        for (int k = 0; k < 12; ++k)
            c.insert(c.begin() + rnd.below(int(c.size()) + 1), std::uint8_t(k % 3 == 0 ? 0xF9 : rnd.below(256)));
        streams.push_back(c);
    }
    for (const Codes& codes : streams) {
        const auto spans = picture::actionSpans(codes);
        // The pattern in force in front of each byte, read from the first.
        std::vector<std::uint8_t> pattern(codes.size() + 1, 0);
        for (std::size_t i = 1; i <= codes.size(); ++i)
            pattern[i] = i >= 2 && codes[i - 2] == 0xF9 ? codes[i - 1] : pattern[i - 1];
        for (std::size_t i = 0; i <= codes.size() + 1; ++i) {
            const picture::Span s = picture::spanHolding(codes, i);
            const std::size_t k = picture::spanAt(spans, i);
            if (k < spans.size()) {
                EXPECT_EQ(s.start, spans[k].start) << i;
                EXPECT_EQ(s.end, spans[k].end) << i;
                EXPECT_EQ(picture::actionBoundary(codes, i), spans[k].start == i ? i : spans[k].end) << i;
            } else {
                EXPECT_EQ(s.start, codes.size()) << i;
                EXPECT_EQ(s.end, codes.size()) << i;
                EXPECT_EQ(picture::actionBoundary(codes, i), codes.size()) << i;
            }
            EXPECT_EQ(picture::patternInForce(codes, i), pattern[std::min(i, codes.size())]) << i;
            for (std::uint8_t code : {std::uint8_t(0xF9), std::uint8_t(0xF1), std::uint8_t(0x05)}) {
                std::optional<std::size_t> last;
                for (std::size_t j = 0; j < std::min(i, codes.size()); ++j)
                    if (codes[j] == code) last = j;
                EXPECT_EQ(picture::lastOf(codes, code, i), last) << i << " " << int(code);
            }
        }
        for (int r = 0; r < 40; ++r) {
            const std::size_t first = std::size_t(rnd.below(int(codes.size()) + 2));
            const std::size_t end = first + std::size_t(rnd.below(int(codes.size()) + 2));
            std::vector<std::pair<std::size_t, std::size_t>> want, got;
            std::vector<std::uint8_t> wantPattern, gotPattern;
            for (const picture::Span& s : spans)
                if (s.start >= first && s.end <= end) want.push_back({s.start, s.end}), wantPattern.push_back(pattern[s.start]);
            for (const picture::ActionIn& a : picture::actionsWithin(codes, first, end))
                got.push_back({a.span.start, a.span.end}), gotPattern.push_back(a.pattern);
            EXPECT_EQ(got, want) << first << ".." << end;
            EXPECT_EQ(gotPattern, wantPattern) << first << ".." << end;
        }
    }
}

// Streams that differ in one code, on either side of a block boundary, or
// only in their length.
TEST(EditGeometryTest, TheAgreeingStartAndEndOfTwoStreams) {
    const Codes base = [] {
        Codes c(5000);
        for (std::size_t i = 0; i < c.size(); ++i) c[i] = std::uint8_t(i * 7);
        return c;
    }();
    for (std::size_t at : {std::size_t(0), std::size_t(1), std::size_t(1023), std::size_t(1024), std::size_t(1025),
                           std::size_t(2048), std::size_t(4999)}) {
        Codes other = base;
        other[at] ^= 0x55;
        EXPECT_EQ(picture::sameFront(base, other), at) << at;
        EXPECT_EQ(picture::sameBack(base, other, base.size()), base.size() - 1 - at) << at;
        EXPECT_EQ(picture::sameBack(base, other, 10), std::min<std::size_t>(10, base.size() - 1 - at)) << at;
    }
    const Codes shorter(base.begin() + 3, base.end() - 2000);
    EXPECT_EQ(picture::sameFront(base, Codes(base.begin(), base.end() - 1500)), base.size() - 1500);
    EXPECT_EQ(picture::sameBack(base, Codes(base.begin() + 1200, base.end()), base.size()), base.size() - 1200);
    EXPECT_EQ(picture::sameFront(base, base), base.size());
    EXPECT_EQ(picture::sameBack(base, base, 3000), 3000u);
    EXPECT_EQ(picture::sameFront({}, base), 0u);
    EXPECT_EQ(picture::sameBack(base, shorter, base.size()), 0u);
}

TEST(EditGeometryTest, PointsOfEveryKindOfAction) {
    struct Case {
        Codes action;
        std::uint8_t pattern;
        std::vector<Point> points;
    };
    const Case cases[] = {
        {{0xF6, 10, 20, 30, 40, 50}, 0, {{10, 20}, {30, 40}}},  // the lone x draws nothing
        {{0xF4, 10, 20, 30, 40, 50}, 0, {{10, 20}, {10, 30}, {40, 30}, {40, 50}}},
        {{0xF5, 10, 20, 30, 40, 50}, 0, {{10, 20}, {30, 20}, {30, 40}, {50, 40}}},
        {{0xF7, 10, 20, 0x21, 0x9F}, 0, {{10, 20}, {12, 21}, {11, 14}}},
        {{0xF8, 5, 6, 7, 8}, 0, {{5, 6}, {7, 8}}},
        {{0xFA, 5, 6, 7, 8}, 0x07, {{5, 6}, {7, 8}}},
        {{0xFA, 0x40, 5, 6, 0x22, 7, 8}, 0x27, {{5, 6}, {7, 8}}},
        {{0xF0, 4}, 0, {}},
        {{0xF9, 0x20}, 0, {}},
        {{0xF4, 10}, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture::actionPoints(c.action, c.pattern), c.points) << testing::PrintToString(c.action);
}

TEST(EditGeometryTest, MovingAPointRewritesTheActionInPlace) {
    struct Case {
        Codes action;
        std::uint8_t pattern;
        std::size_t index;
        Point to;
        Codes want;
        bool kindChanged;
    };
    const Case cases[] = {
        // Absolute lines, fills and plots take the new coordinates.
        {{0xF6, 10, 20, 30, 40, 50, 60}, 0, 1, {33, 44}, {0xF6, 10, 20, 33, 44, 50, 60}, false},
        {{0xF8, 5, 6, 7, 8}, 0, 0, {100, 101}, {0xF8, 100, 101, 7, 8}, false},
        {{0xFA, 0x40, 5, 6, 0x22, 7, 8}, 0x20, 1, {9, 10}, {0xFA, 0x40, 5, 6, 0x22, 9, 10}, false},
        // A corner line stays one: the neighbours follow along their axes.
        {{0xF4, 10, 20, 30, 40, 50}, 0, 2, {45, 35}, {0xF4, 10, 20, 35, 45, 50}, false},
        {{0xF5, 10, 20, 30, 40, 50}, 0, 0, {12, 22}, {0xF5, 12, 22, 30, 40, 50}, false},
        // A relative line whose steps still fit stays relative.
        {{0xF7, 10, 20, 0x21, 0x11}, 0, 1, {11, 23}, {0xF7, 10, 20, 0x13, 0x29}, false},
        // Out of range: the shortest drawing of the same points.
        {{0xF7, 10, 20, 0x11}, 0, 1, {40, 21}, {0xF6, 10, 20, 40, 21}, true},
        {{0xF7, 10, 20, 0x11, 0x11, 0x11, 0x11, 0x11},
         0,
         5,
         {100, 100},
         {0xF7, 10, 20, 0x11, 0x11, 0x11, 0x11, 0xF6, 14, 24, 100, 100},
         true},
        // Kept inside the picture.
        {{0xF6, 10, 20, 30, 40}, 0, 0, {-5, 500}, {0xF6, 0, 167, 30, 40}, false},
        // No such point: unchanged.
        {{0xF8, 5, 6}, 0, 3, {1, 1}, {0xF8, 5, 6}, false},
    };
    for (const Case& c : cases) {
        const auto r = picture::movePoint(c.action, c.pattern, c.index, c.to);
        EXPECT_EQ(r.codes, c.want) << testing::PrintToString(c.action);
        EXPECT_EQ(r.kindChanged, c.kindChanged) << testing::PrintToString(c.action);
    }
}

TEST(EditGeometryTest, ARewrittenRelativeLineDrawsTheSamePixelsAsItsPoints) {
    // Points a relative line cannot step between, and ones it can, mixed.
    const std::vector<std::vector<Point>> paths = {
        {{10, 10}, {80, 100}},
        {{0, 0}, {3, 3}, {150, 160}, {152, 161}, {155, 160}, {0, 167}},
        {{50, 50}, {57, 43}, {51, 50}, {44, 57}, {44, 57}},
    };
    for (const auto& path : paths) {
        const auto r = picture::linesThrough(path);
        Codes absolute = {0xF6};
        for (const Point& p : path) absolute.insert(absolute.end(), {std::uint8_t(p.x), std::uint8_t(p.y)});
        EXPECT_EQ(rendered(r.codes), rendered(absolute)) << testing::PrintToString(r.codes);
        EXPECT_LE(r.codes.size(), absolute.size());
        // Read back, the rewrite passes through the same points.
        std::vector<Point> back;
        for (const auto& span : picture::actionSpans(r.codes)) {
            const auto pts = picture::actionPoints({r.codes.begin() + long(span.start), r.codes.begin() + long(span.end)}, 0);
            back.insert(back.end(), pts.begin() + (back.empty() ? 0 : 1), pts.end());
        }
        EXPECT_EQ(back, path);
    }
}

TEST(EditGeometryTest, ShiftingMovesEveryPointAndKeepsTheRest) {
    const struct {
        Codes action;
        std::uint8_t pattern;
        Codes want;
    } cases[] = {
        {{0xF6, 10, 20, 30, 40}, 0, {0xF6, 15, 17, 35, 37}},
        {{0xF4, 10, 20, 30, 40, 50}, 0, {0xF4, 15, 17, 27, 45, 47}},
        {{0xF5, 10, 20, 30, 40, 50}, 0, {0xF5, 15, 17, 35, 37, 55}},
        {{0xF7, 10, 20, 0x21, 0x9F}, 0, {0xF7, 15, 17, 0x21, 0x9F}},
        {{0xF8, 5, 6}, 0, {0xF8, 10, 3}},
        {{0xFA, 0x40, 5, 6}, 0x20, {0xFA, 0x40, 10, 3}},
        {{0xF0, 4}, 0, {0xF0, 4}},
        {{0xF9, 0x20}, 0, {0xF9, 0x20}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(picture::shiftAction(c.action, c.pattern, 5, -3).codes, c.want) << testing::PrintToString(c.action);

    int dx = -20, dy = 200;
    picture::shiftLimits({10, 20, 100, 150}, dx, dy);
    EXPECT_EQ(dx, -10);
    EXPECT_EQ(dy, 17);
}

TEST(EditGeometryTest, ClipboardTextRoundTripsAndRefusesWhatIsNoPicture) {
    const Codes codes = {0xF0, 0x04, 0xF6, 0x0A, 0x14, 0x1E, 0x28, 0xF8, 0x50, 0x50};
    EXPECT_EQ(picture::codesText(codes), "F0 04\nF6 0A 14 1E 28\nF8 50 50\n");
    EXPECT_EQ(picture::codesFromText(picture::codesText(codes)), codes);
    EXPECT_EQ(picture::codesFromText("0xf0, 0x4 f60a141e28\r\nF8 50 50 FF"), codes);

    const char* bad[] = {"", "hello", "0A 0B", "F0 04 FF F1", "FB 01", "F0 123"};
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(picture::codesFromText(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(EditGeometryTest, PastedPlotsKeepTheirPatternAndTheFollowingPlotsTheirs) {
    const Codes target = {0xF9, 0x20, 0xFA, 0x10, 5, 5};
    // Solid plots pasted in front of the sprayed plot: their pattern goes
    // in front, the spray comes back behind.
    EXPECT_EQ(picture::withBrushContext(target, 2, {0xFA, 9, 9}, 0x03),
              (Codes{0xF9, 0x03, 0xFA, 9, 9, 0xF9, 0x20}));
    // Same pattern: nothing added.
    EXPECT_EQ(picture::withBrushContext(target, 2, {0xFA, 0x10, 9, 9}, 0x20), (Codes{0xFA, 0x10, 9, 9}));
    // Pasted at the end: nothing follows that needs the old pattern.
    EXPECT_EQ(picture::withBrushContext(target, 6, {0xF9, 0x01, 0xFA, 9, 9}, 0),
              (Codes{0xF9, 0x01, 0xFA, 9, 9}));
    EXPECT_EQ(picture::patternInForce(target, 2), 0x20);
    EXPECT_EQ(picture::patternInForce(target, 1), 0);
}

}  // namespace

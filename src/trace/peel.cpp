// The top layer: brush plots peeled off the target from the top down. A
// plot may be drawn last when every pixel it paints is of its class in the
// target or already decided by a plot peeled before it (which is drawn after
// it). The plots are chosen greedily, the one that decides most pixels for
// its bytes first (edge pixels counting twice), in rounds: each round looks
// again at the places where pixels were decided since the last, and the bar
// of pixels a byte is lowered step by step. The pixels left undecided are
// the bottom layer, traced as any target with the decided ones given the
// class of the bottom around them; the peeled plots are drawn over it in an
// order that keeps each pixel's last plot of its class and changes colour
// and brush seldom.
#include "trace/parts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <queue>

#include "picture/agicode.h"
#include "picture/codes.h"

namespace trace {

namespace {

namespace code = picture::code;

// The bits set in each byte: a table, since the machines the editor is
// built for need not count bits in one instruction (the compiler's count
// is then a call into its support library, and this is the hottest loop).
constexpr std::array<std::uint8_t, 256> bitsIn = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 1; b < 256; ++b) t[std::size_t(b)] = std::uint8_t(t[std::size_t(b >> 1)] + (b & 1));
    return t;
}();

// A row of the screen as bits, bit x of the row for column x.
struct Row {
    std::array<std::uint64_t, 3> w{};

    Row operator&(const Row& o) const { return {{w[0] & o.w[0], w[1] & o.w[1], w[2] & o.w[2]}}; }
    Row operator|(const Row& o) const { return {{w[0] | o.w[0], w[1] | o.w[1], w[2] | o.w[2]}}; }
    Row operator~() const { return {{~w[0], ~w[1], ~w[2]}}; }
    bool any() const { return (w[0] | w[1] | w[2]) != 0; }
    void set(int x) { w[std::size_t(x >> 6)] |= std::uint64_t(1) << (x & 63); }
    bool test(int x) const { return (w[std::size_t(x >> 6)] >> (x & 63)) & 1; }
    // Bit x of the result is bit x + n of this row (n 0..7).
    Row shifted(int n) const {
        if (n == 0) return *this;
        return {{(w[0] >> n) | (w[1] << (64 - n)), (w[1] >> n) | (w[2] << (64 - n)), w[2] >> n}};
    }
    // The eight bits from column x.
    unsigned window(int x) const {
        const int word = x >> 6, bit = x & 63;
        std::uint64_t v = w[std::size_t(word)] >> bit;
        if (bit > 56 && word < 2) v |= w[std::size_t(word + 1)] << (64 - bit);
        return unsigned(v & 0xFF);
    }
    template <typename F>
    void forEach(F f) const {
        for (int k = 0; k < 3; ++k)
            for (std::uint64_t v = w[std::size_t(k)]; v; v &= v - 1) f(64 * k + __builtin_ctzll(v));
    }
};

// Bit x of the result is bit x + n of the row: the box lefts n columns to
// the left of each pixel.
Row leftBy(const Row& row, int n) { return row.shifted(n); }

Row columns(int from, int to) {
    Row r;
    for (int x = from; x <= to; ++x) r.set(x);
    return r;
}

// One brush pattern as the rows of its box (p + 1 columns, 2p + 1 rows for
// size p): bit j of a row's mask is column j of the box. Read from the
// renderer itself.
struct Shape {
    std::uint8_t style = 0, texture = 0;  // the brush code and texture byte
    int size = 0, cost = 2;               // bytes of a plot in a run of plots
    int pixels = 0;                       // pixels painted
    std::array<std::uint8_t, 15> mask{};
    std::array<std::uint8_t, 15> order{};  // the rows, those of most pixels first (tested first)
    int firstRow = 0, lastRow = 0;          // the first and last rows with pixels
};

// The patterns by size and form (circle, rectangle): the solid shape first,
// then the sprays that differ from it and from each other.
struct ShapeGroup {
    int size = 0;
    std::vector<Shape> shapes;
};

const std::vector<ShapeGroup>& shapeGroups() {
    static const std::vector<ShapeGroup> groups = [] {
        std::vector<ShapeGroup> all;
        for (int form = 0; form < 2; ++form)
            for (int size = 0; size < 8; ++size) {
                ShapeGroup group{size, {}};
                const int left = 80 - (size + 1) / 2, top = 84 - size;
                for (int spray = 0; spray < 2; ++spray)
                    for (int texture = 0; texture < (spray ? 120 : 1); ++texture) {
                        Shape shape;
                        shape.style = std::uint8_t(size | form << 4 | spray << 5);
                        shape.texture = std::uint8_t(texture << 1);
                        shape.size = size;
                        shape.cost = spray ? 3 : 2;
                        int pixels = 0;
                        for (int i : plottedPixels(shape.style, texture)) {
                            const int j = i % width - left, r = i / width - top;
                            if (j < 0 || j > size || r < 0 || r > 2 * size) continue;
                            shape.mask[std::size_t(r)] |= std::uint8_t(1 << j);
                            ++pixels;
                        }
                        // A plot of fewer than three pixels saves nothing.
                        if (pixels < 3) continue;
                        if (std::any_of(group.shapes.begin(), group.shapes.end(),
                                        [&](const Shape& s) { return s.mask == shape.mask; }))
                            continue;
                        shape.pixels = pixels;
                        while (!shape.mask[std::size_t(shape.firstRow)]) ++shape.firstRow;
                        for (int r = 0; r <= 2 * size; ++r)
                            if (shape.mask[std::size_t(r)]) shape.lastRow = r;
                        for (int r = 0; r < 15; ++r) shape.order[std::size_t(r)] = std::uint8_t(r);
                        std::stable_sort(shape.order.begin(), shape.order.begin() + 2 * size + 1, [&](int a, int b) {
                            return __builtin_popcount(shape.mask[std::size_t(a)]) > __builtin_popcount(shape.mask[std::size_t(b)]);
                        });
                        group.shapes.push_back(shape);
                    }
                // The largest sprays first: a spray smaller than the best
                // plot found at a place is not looked at.
                if (!group.shapes.empty())
                    std::stable_sort(group.shapes.begin() + 1, group.shapes.end(),
                                     [](const Shape& a, const Shape& b) { return a.pixels > b.pixels; });
                // Sprays alone (no solid shape of three pixels) are kept as
                // they are: the group's first entry is then a spray.
                if (!group.shapes.empty()) all.push_back(std::move(group));
            }
        return all;
    }();
    return groups;
}

// The box lefts at which the renderer draws a plot of size p where it is
// asked to (a plot that would cross an edge is moved).
int firstLeft(int p) { return p / 2 + 1 - (p + 1) / 2; }
int lastLeft(int p) { return width - 1 - p / 2 - (p + 1) / 2; }

// A plot peeled: a shape at a box position, of a class.
struct Plot {
    const Shape* shape;
    int left, top, cls;
};

constexpr std::size_t maxClasses = 32;

struct Peeler {
    const Screen& classes;
    std::vector<Row> decided = std::vector<Row>(height);
    std::vector<Plot> chosen;

    // Pixels next to a pixel of another class: those the bottom layer
    // would have to outline.
    std::vector<Row> edges = std::vector<Row>(height);
    void findEdges() {
        for (int i = 0; i < screenPixels; ++i) {
            const int c = classes[std::size_t(i)];
            if (anyNeighbour(i, [&](int q) { return classes[std::size_t(q)] != c; }))
                edges[std::size_t(i / width)].set(i % width);
        }
    }

    // The pixels not yet decided that a shape at a box position paints, the
    // edge pixels counted twice.
    int fresh(const Shape& s, int left, int top) const {
        int n = 0;
        for (int r = 0; r <= 2 * s.size; ++r)
            n += bitsIn[s.mask[std::size_t(r)] & wanted[std::size_t(left + width * (top + r))]] +
                 bitsIn[s.mask[std::size_t(r)] & wantedEdge[std::size_t(left + width * (top + r))]];
        return n;
    }
    // For each pixel, the pixels not yet decided from it to seven columns
    // right of it, as bits, and those of them on an edge.
    std::vector<std::uint8_t> wanted = std::vector<std::uint8_t>(screenPixels),
                              wantedEdge = std::vector<std::uint8_t>(screenPixels);
    void findWanted(int top, int bottom) {
        for (int y = std::max(0, top); y <= std::min(height - 1, bottom); ++y) {
            const Row w = ~decided[std::size_t(y)];
            for (int x = 0; x < width; ++x) wanted[std::size_t(x + width * y)] = std::uint8_t(w.window(x));
            const Row we = edges[std::size_t(y)] & ~decided[std::size_t(y)];
            for (int x = 0; x < width; ++x) wantedEdge[std::size_t(x + width * y)] = std::uint8_t(we.window(x));
        }
    }

    void decide(const Plot& p) {
        for (int r = 0; r <= 2 * p.shape->size; ++r)
            for (unsigned m = p.shape->mask[std::size_t(r)]; m; m &= m - 1)
                decided[std::size_t(p.top + r)].set(p.left + __builtin_ctz(m));
        findWanted(p.top, p.top + 2 * p.shape->size);
    }

    // The best plot found at each box position in a round.
    struct Candidate {
        int fresh = 0, cost = 1;
        Plot plot{nullptr, 0, 0, 0};
        bool better(int f, int c) const { return f * cost > fresh * c || (f * cost == fresh * c && f > fresh); }
    };

    // Peels plots while they pay: first those of most pixels a byte, the
    // bar (pixels a byte, in halves) lowered step by step to the last of
    // `bars`; then single pixels that may keep plots under them from
    // fitting, and again from the top.
    void peel(const std::vector<int>& bars, bool specks) {
        std::vector<int> present;
        {
            std::array<bool, 256> seen{};
            for (std::uint8_t c : classes) seen[c] = true;
            for (int c = 0; c < 256; ++c)
                if (seen[std::size_t(c)] && c != unpaintedClass) present.push_back(c);
        }
        // A target of many classes is a scene of areas and lines, where
        // the plots that fit are seldom worth their bytes (and the search
        // is long): no top layer.
        if (present.size() > maxClasses) return;
        std::vector<std::vector<Row>> ofClass(present.size(), std::vector<Row>(height));
        for (int i = 0; i < screenPixels; ++i) {
            const auto k = std::find(present.begin(), present.end(), classes[std::size_t(i)]);
            if (k != present.end()) ofClass[std::size_t(k - present.begin())][std::size_t(i / width)].set(i % width);
        }
        std::array<Row, 8> legal;
        for (int p = 0; p < 8; ++p) legal[std::size_t(p)] = columns(firstLeft(p), lastLeft(p));
        // For each row and each mask of eight columns, the box lefts at
        // which every column of the mask may be painted.
        std::vector<std::array<Row, 256>> fits(height);
        // And those at which some column of the mask is a pixel of the
        // class not yet decided.
        std::vector<std::array<Row, 256>> gains(height);
        std::vector<Candidate> best(screenPixels);
        std::vector<int> undecidedRows(height + 1), dirtyRows(height + 1);
        // The box positions to look at: those whose box holds a pixel
        // decided since they were looked at (all of them at first).
        std::vector<Row> dirty(height), changed(height);
        std::array<std::vector<Row>, 8> dirtyAt;
        auto allDirty = [&] {
            for (auto& d : dirtyAt) d.assign(height, ~Row{});
        };
        const int leastHalves = bars.back();
        auto lower = [](const Candidate& a, const Candidate& b) { return a.better(b.fresh, b.cost); };
        std::priority_queue<Candidate, std::vector<Candidate>, decltype(lower)> queue(lower);
        // The best plot at each dirty box position, into the queue.
        auto scan = [&] {
            std::fill(best.begin(), best.end(), Candidate{});
            for (int y = 0; y < height; ++y)
                dirtyRows[std::size_t(y + 1)] = dirtyRows[std::size_t(y)] + dirtyAt[0][std::size_t(y)].any();
            for (std::size_t k = 0; k < present.size(); ++k) {
                const auto& rows = ofClass[k];
                // Rows with pixels of the class still undecided, counted.
                for (int y = 0; y < height; ++y)
                    undecidedRows[std::size_t(y + 1)] =
                        undecidedRows[std::size_t(y)] +
                        (rows[std::size_t(y)] & ~decided[std::size_t(y)]).any();
                if (!undecidedRows[height]) continue;
                for (int y = 0; y < height; ++y) {
                    // Only rows that a box to look at may cover.
                    const int from = std::max(0, y - 14), to = std::min(height, y + 15);
                    if (undecidedRows[std::size_t(to)] == undecidedRows[std::size_t(from)] ||
                        dirtyRows[std::size_t(to)] == dirtyRows[std::size_t(from)])
                        continue;
                    const Row ok = rows[std::size_t(y)] | decided[std::size_t(y)];
                    std::array<Row, 8> shifted;
                    for (int n = 0; n < 8; ++n) shifted[std::size_t(n)] = ok.shifted(n);
                    auto& f = fits[std::size_t(y)];
                    f[0] = ~Row{};
                    for (unsigned m = 1; m < 256; ++m) f[m] = f[m & (m - 1)] & shifted[std::size_t(__builtin_ctz(m))];
                    const Row need = rows[std::size_t(y)] & ~decided[std::size_t(y)];
                    for (int n = 0; n < 8; ++n) shifted[std::size_t(n)] = need.shifted(n);
                    auto& g = gains[std::size_t(y)];
                    g[0] = Row{};
                    for (unsigned m = 1; m < 256; ++m) g[m] = g[m & (m - 1)] | shifted[std::size_t(__builtin_ctz(m))];
                }
                for (const ShapeGroup& group : shapeGroups()) {
                    const int p = group.size, h = 2 * p + 1;
                    for (int top = 0; top + h <= height; ++top) {
                        if (undecidedRows[std::size_t(top + h)] == undecidedRows[std::size_t(top)]) continue;
                        Row where = legal[std::size_t(p)] & dirtyAt[std::size_t(p)][std::size_t(top)];
                        if (!where.any()) continue;
                        {
                            const Shape& box = group.shapes[0];
                            Row gain{};
                            for (int r = 0; r < h; ++r) gain = gain | gains[std::size_t(top + r)][box.mask[std::size_t(r)]];
                            where = where & gain;
                            if (!where.any()) continue;
                        }
                        Row solid{};
                        // The wanted pixels in the group's box at each left,
                        // counted when first asked (-1 not yet).
                        std::array<int, width> inBox;
                        inBox.fill(-1);
                        for (std::size_t s = 0; s < group.shapes.size(); ++s) {
                            const Shape& shape = group.shapes[s];
                            if (2 * shape.pixels < leastHalves * shape.cost) continue;
                            // A spray where its solid shape fits is no better.
                            Row at = s == 0 ? where : where & ~solid;
                            // A spray only where its first or last row has
                            // a pixel of the class to decide: where pixels
                            // are decided nearly every spray fits, and
                            // decides little (measured: twice as fast,
                            // 1 % more bytes).
                            if (s > 0)
                                at = at & (gains[std::size_t(top + shape.firstRow)][shape.mask[std::size_t(shape.firstRow)]] |
                                           gains[std::size_t(top + shape.lastRow)][shape.mask[std::size_t(shape.lastRow)]]);
                            for (int k = 0; k < h && at.any(); ++k) {
                                const int r = shape.order[std::size_t(k)];
                                at = at & fits[std::size_t(top + r)][shape.mask[std::size_t(r)]];
                            }
                            if (s == 0 && !(shape.style & 0x20)) solid = at;
                            if (at.any() && s > 0) {
                                Row gain{};
                                for (int r = 0; r < h; ++r) gain = gain | gains[std::size_t(top + r)][shape.mask[std::size_t(r)]];
                                at = at & gain;
                            }
                            at.forEach([&](int left) {
                                Candidate& c = best[std::size_t(left + width * top)];
                                int& box = inBox[std::size_t(left)];
                                if (box < 0) box = fresh(group.shapes[0], left, top);
                                const int most = std::min(box, shape.pixels);
                                if (2 * most < leastHalves * shape.cost) return;
                                if (c.plot.shape && most * c.cost <= c.fresh * shape.cost) return;
                                const int n = fresh(shape, left, top);
                                if (2 * n < leastHalves * shape.cost) return;
                                if (c.better(n, shape.cost)) c = {n, shape.cost, {&shape, left, top, present[k]}};
                            });
                        }
                    }
                }
            }
            for (const Candidate& c : best)
                if (c.plot.shape) queue.push(c);
            for (auto& d : dirtyAt) std::fill(d.begin(), d.end(), Row{});
        };
        // The plots of at least `bar` pixels a byte (in halves), the most
        // first; one that decides fewer pixels than it did is put back with
        // its new count, one below the bar left for a lower one.
        auto take = [&](int bar) {
            const std::size_t before = chosen.size();
            while (!queue.empty()) {
                Candidate c = queue.top();
                if (2 * c.fresh < bar * c.cost) break;
                queue.pop();
                const int n = fresh(*c.plot.shape, c.plot.left, c.plot.top);
                if (n < c.fresh) {
                    c.fresh = n;
                    if (2 * n >= leastHalves * c.cost) queue.push(c);
                    continue;
                }
                decide(c.plot);
                chosen.push_back(c.plot);
                spent += std::size_t(c.cost);
                if (spent >= limit) return false;
            }
            return chosen.size() > before;
        };
        // The box positions to look at again: those whose box holds a pixel
        // decided since they were last looked at.
        auto markDirty = [&] {
            for (int y = 0; y < height; ++y) {
                const Row now = decided[std::size_t(y)] & ~changed[std::size_t(y)];
                changed[std::size_t(y)] = decided[std::size_t(y)];
                Row spread{};
                for (int n = 0; n < 8; ++n) spread = spread | leftBy(now, n);
                dirty[std::size_t(y)] = spread;
            }
            for (int p = 0; p < 8; ++p)
                for (int top = 0; top + 2 * p < height; ++top) {
                    Row d{};
                    for (int r = 0; r <= 2 * p; ++r) d = d | dirty[std::size_t(top + r)];
                    dirtyAt[std::size_t(p)][std::size_t(top)] = d;
                }
        };
        // At most two rounds at each bar, and the single pixels peeled once
        // (measured: more rounds cost time and save little).
        allDirty();
        bool speckled = !specks;
        for (std::size_t bar = 0, rounds = 0; bar < bars.size() && spent < limit;) {
            scan();
            const bool took = take(bars[bar]);
            markDirty();
            if (took && ++rounds < 2) continue;
            rounds = 0;
            if (++bar < bars.size()) continue;
            // Nothing pays: single pixels that may keep plots from fitting,
            // and again from the highest bar.
            if (!speckled && peelSpecks()) {
                markDirty();
                bar = 0;
            }
            speckled = true;
        }
    }
    // The bytes of the plots peeled, and the most they may take: past the
    // bytes of the target's own trace the top layer cannot pay.
    std::size_t spent = 0, limit = 0;

    // Single pixels of a class with no undecided neighbour of it, which may
    // keep the plots under them from fitting: plots of their own (the brush
    // cannot reach column 0).
    bool peelSpecks() {
        static const Shape speck = [] {
            Shape s;
            s.pixels = 1;
            s.mask[0] = 1;
            return s;
        }();
        const std::size_t before = chosen.size();
        for (int y = 0; y < height; ++y)
            for (int x = 1; x < width; ++x) {
                const int i = x + width * y, c = classes[std::size_t(i)];
                if (c == unpaintedClass || decided[std::size_t(y)].test(x)) continue;
                auto same = [&](int ax, int ay) {
                    return ax >= 0 && ax < width && ay >= 0 && ay < height &&
                           classes[std::size_t(ax + width * ay)] == c && !decided[std::size_t(ay)].test(ax);
                };
                if (same(x - 1, y) || same(x + 1, y) || same(x, y - 1) || same(x, y + 1)) continue;
                const Plot p{&speck, x, y, c};
                decide(p);
                chosen.push_back(p);
                spent += 2;
            }
        return chosen.size() > before;
    }

    // The bottom layer's classes: the undecided pixels their own, each
    // decided one the class most common among its neighbours nearer the
    // undecided ones (white, unpainted, where no undecided pixel is near).
    Screen bottom() const {
        Screen out = classes;
        std::vector<char> known(screenPixels, 0);
        std::vector<int> layer, next;
        for (int i = 0; i < screenPixels; ++i) known[std::size_t(i)] = !decided[std::size_t(i / width)].test(i % width);
        auto around = [](int i, auto f) { forNeighbours(i, f); };
        std::vector<char> queued(screenPixels, 0);
        for (int i = 0; i < screenPixels; ++i)
            if (!known[std::size_t(i)]) {
                bool near = false;
                around(i, [&](int q) { near = near || known[std::size_t(q)]; });
                if (near) layer.push_back(i), queued[std::size_t(i)] = 1;
            }
        std::vector<int> counts(256, 0);
        std::vector<std::uint8_t> chosenClass;
        while (!layer.empty()) {
            chosenClass.clear();
            for (int i : layer) {
                int bestClass = unpaintedClass, bestCount = 0;
                around(i, [&](int q) {
                    if (!known[std::size_t(q)]) return;
                    const int c = out[std::size_t(q)], n = ++counts[std::size_t(c)];
                    if (n > bestCount || (n == bestCount && c == unpaintedClass)) bestClass = c, bestCount = n;
                });
                around(i, [&](int q) { counts[out[std::size_t(q)]] = 0; });
                chosenClass.push_back(std::uint8_t(bestClass));
            }
            next.clear();
            for (std::size_t n = 0; n < layer.size(); ++n) {
                const int i = layer[n];
                out[std::size_t(i)] = chosenClass[n];
                known[std::size_t(i)] = 1;
            }
            for (int i : layer)
                around(i, [&](int q) {
                    if (known[std::size_t(q)] || queued[std::size_t(q)]) return;
                    queued[std::size_t(q)] = 1;
                    next.push_back(q);
                });
            std::swap(layer, next);
        }
        for (int i = 0; i < screenPixels; ++i)
            if (!known[std::size_t(i)]) out[std::size_t(i)] = unpaintedClass;
        return out;
    }

    // The peeled plots in the order drawn: every plot that shares a pixel
    // with the plot that decided it, in another class, before that one; of
    // the plots free to go next, one of the brush and class drawn last, or
    // else of the brush and class with most plots free to go.
    std::vector<Plot> drawingOrder() const {
        const int n = int(chosen.size());
        std::vector<int> decider(screenPixels, -1);
        std::vector<std::vector<int>> after(static_cast<std::size_t>(n));  // plots that must come after each
        std::vector<int> waiting(std::size_t(n), 0);
        for (int j = 0; j < n; ++j) {
            const Plot& p = chosen[std::size_t(j)];
            for (int r = 0; r <= 2 * p.shape->size; ++r)
                for (unsigned m = p.shape->mask[std::size_t(r)]; m; m &= m - 1) {
                    const int i = p.left + __builtin_ctz(m) + width * (p.top + r);
                    int& d = decider[std::size_t(i)];
                    if (d < 0) {
                        d = j;
                        continue;
                    }
                    if (chosen[std::size_t(d)].cls == p.cls) continue;
                    auto& list = after[std::size_t(j)];
                    if (list.empty() || list.back() != d) list.push_back(d);
                }
        }
        for (auto& list : after) {
            std::sort(list.begin(), list.end());
            list.erase(std::unique(list.begin(), list.end()), list.end());
            for (int d : list) ++waiting[std::size_t(d)];
        }
        // Plots of one class never wait for each other: the plots free to
        // go are drawn a class at a time, first the class with the largest
        // share of its plots free to go (measured: 0.5 to 1 % fewer bytes
        // than the class with most), each class's plots by brush (the
        // brush drawn last first).
        std::vector<std::vector<int>> ready(256);
        for (int j = 0; j < n; ++j)
            if (!waiting[std::size_t(j)]) ready[std::size_t(chosen[std::size_t(j)].cls)].push_back(j);
        std::vector<Plot> order;
        std::vector<std::size_t> left(256, 0);  // the plots of each class still to draw
        for (const Plot& p : chosen) ++left[std::size_t(p.cls)];
        int style = -1;
        while (int(order.size()) < n) {
            std::size_t k = 0;
            for (std::size_t c = 1; c < ready.size(); ++c)
                if (!ready[c].empty() && (ready[k].empty() || ready[c].size() * left[k] > ready[k].size() * left[c])) k = c;
            left[k] -= ready[k].size();
            std::vector<int> now = std::move(ready[k]);
            ready[k].clear();
            auto styleOf = [&](int j) { return int(chosen[std::size_t(j)].shape->style); };
            std::stable_sort(now.begin(), now.end(), [&](int a, int b) {
                const int sa = styleOf(a), sb = styleOf(b);
                return (sa == style) != (sb == style) ? sa == style : sa < sb;
            });
            for (int j : now) {
                order.push_back(chosen[std::size_t(j)]);
                for (int d : after[std::size_t(j)])
                    if (--waiting[std::size_t(d)] == 0) ready[std::size_t(chosen[std::size_t(d)].cls)].push_back(d);
            }
            style = styleOf(now.back());
        }
        return order;
    }
};

// The drawing state that a stream leaves: each screen on or off with its
// colour, and the brush; -1 where not known (codes inserted into a picture).
struct State {
    int visual = 0, priority = 0, visualColour = -1, priorityColour = -1, style = 0;
};

State stateAfter(const Stream& stream, bool inserted) {
    State s;
    if (inserted) s.visual = -1, s.style = -1;
    for (const Codes& a : stream) {
        switch (a[0]) {
        case code::visualColour: s.visual = 1, s.visualColour = a[1]; break;
        case code::visualOff: s.visual = 0; break;
        case code::priorityColour: s.priority = 1, s.priorityColour = a[1]; break;
        case code::priorityOff: s.priority = 0; break;
        case code::brushStyle: s.style = a[1]; break;
        default: break;
        }
    }
    return s;
}

// The plots' codes over the stream: each plot drawn into every screen the
// target has, in its class's colours.
void drawPlots(const std::vector<Plot>& plots, bool withPriority, State s, Stream& out) {
    Codes run;
    auto close = [&] {
        if (run.size() > 1) out.push_back(std::move(run));
        run.clear();
    };
    for (const Plot& p : plots) {
        const int v = p.cls & 15, q = p.cls >> 4;
        const bool colours = s.visual != 1 || s.visualColour != v ||
                             (withPriority ? s.priority != 1 || s.priorityColour != q : s.priority != 0);
        if (colours || s.style != p.shape->style) close();
        if (s.visual != 1 || s.visualColour != v) out.push_back({code::visualColour, std::uint8_t(v)});
        s.visual = 1, s.visualColour = v;
        if (withPriority) {
            if (s.priority != 1 || s.priorityColour != q) out.push_back({code::priorityColour, std::uint8_t(q)});
            s.priority = 1, s.priorityColour = q;
        } else if (s.priority != 0) {
            out.push_back({code::priorityOff});
            s.priority = 0;
        }
        if (s.style != p.shape->style) out.push_back({code::brushStyle, p.shape->style});
        s.style = p.shape->style;
        if (run.empty()) run.push_back(code::plotBrush);
        if (p.shape->style & 0x20) run.push_back(p.shape->texture);
        run.push_back(std::uint8_t(p.left + (p.shape->size + 1) / 2));
        run.push_back(std::uint8_t(p.top + p.shape->size));
    }
    close();
}

}  // namespace

std::optional<Stream> withTopLayer(const Screen& visual, const Screen* priority, const Options& options, Stream plain) {
    const Screen classes = classesOf(&visual, priority);
    Peeler peeler{classes, std::vector<Row>(height), {}};
    peeler.limit = streamBytes(plain);
    peeler.findEdges();
    peeler.findWanted(0, height - 1);
    // Pixels a byte, in halves: the bars measured on the benchmark's images.
    peeler.peel({24, 16, 10, 6, 4}, true);
    if (peeler.chosen.empty() || peeler.spent >= peeler.limit) return plain;
    const Screen under = peeler.bottom();
    Screen bottomVisual(screenPixels), bottomPriority(screenPixels);
    for (int i = 0; i < screenPixels; ++i) {
        bottomVisual[std::size_t(i)] = under[std::size_t(i)] & 15;
        bottomPriority[std::size_t(i)] = under[std::size_t(i)] >> 4;
    }
    std::optional<Stream> bottomCodes = traceBoth(bottomVisual, priority ? &bottomPriority : nullptr, options);
    if (!bottomCodes) return std::nullopt;
    Stream& layered = *bottomCodes;
    drawPlots(peeler.drawingOrder(), priority != nullptr, stateAfter(layered, options.inserted), layered);
    plotWhatDiffers(layered, visual, priority, options.inserted);
    if (streamBytes(layered) < streamBytes(plain)) return std::move(layered);
    return plain;
}

}  // namespace trace

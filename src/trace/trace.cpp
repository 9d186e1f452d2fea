// The tracer. The target is traced a class at a time, a class being a pair
// of a visual colour and a priority value drawn with the screens it paints
// switched on: the pixels of the class that a fill would leak out of (those
// next to a pixel the fill could still spread over that is to get another
// class) are drawn with brush plots and lines, then every area of the class
// still unpainted gets one fill seed. A class may paint over later classes:
// its fill floods their small areas next to it and its lines cross their
// edge pixels, pixels painted over and small areas, which they draw again
// (and the chains are joined across them); white (priority 4) where it was
// painted over is drawn last. Brush plots are the renderer's own
// shapes and sprays that fit the class; lines follow the outlines greedily,
// the step that covers most outline pixels for its bytes first (and, where
// the long lines of a class meet in one point, a star's centre, the class
// is traced again stepping through that point to the lines' ends); each run of
// steps is then written with whichever line action is shortest (absolute,
// relative or corner lines). With a priority target the screens are traced
// together and apart, and the shorter kept; then also as a bottom layer
// under brush plots peeled off the top of the target (peel.cpp), when that
// is shorter. The result is rendered and any pixel that differs is plotted. Under a budget the tracer also traces
// simplified targets (small areas merged into a neighbour) and keeps the
// prefix of whichever stream, cut at an action, has most pixels equal.
#include "trace/trace.h"
#include "trace/parts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>

#include "picture/agicode.h"
#include "picture/codes.h"
#include "picture/linestep.h"

namespace trace {

namespace {

namespace code = picture::code;

// ---- a stream of actions ---------------------------------------------------

Codes flatten(const Stream& stream) {
    Codes codes;
    for (const Codes& a : stream) codes.insert(codes.end(), a.begin(), a.end());
    return codes;
}

// Runs one action on the canvas, as the interpreter runs it.
void runAction(picture::Canvas& c, const Codes& action) { picture::continueCodes(c, action); }

std::unique_ptr<picture::Canvas> clearedCanvas() {
    auto canvas = std::make_unique<picture::Canvas>();
    picture::clearRasters(*canvas);
    return canvas;
}

int equalPixels(const picture::Canvas& c, const Screen& visual, const Screen* priority) {
    int equal = 0;
    for (int i = 0; i < screenPixels; ++i) {
        const int offset = 2 * (i % width) + 320 * (i / width);
        equal += c.picture[std::size_t(offset)] == visual[std::size_t(i)];
        equal += priority ? c.priority[std::size_t(offset)] == (*priority)[std::size_t(i)] : 1;
    }
    return equal;
}

// ---- lines -------------------------------------------------------------------

// How a screen is traced.
struct Effort {
    int reach;  // the longest straight step looked at in each direction
    int walk;   // the most pixels of the walk along needed pixels
    int barren;  // the most pixels a ray goes on past the last needed pixel it gained
};

// The drawing state that the codes written so far leave: each screen on,
// off or, for codes inserted into a picture, not known (-1).
struct Pen {
    int visual = 0, priority = 0;
    int visualColour = -1, priorityColour = -1;
    int pattern = 0;  // the brush style; -1 not known

    void brush(int style, Stream& out) {
        if (pattern != style) out.push_back({code::brushStyle, std::uint8_t(style)});
        pattern = style;
    }

    // The codes that switch to drawing the unpainted values themselves on
    // the screens given, and off on the others.
    void selectUnpainted(bool onVisual, bool onPriority, Stream& out) {
        if (onVisual) {
            if (visual != 1 || visualColour != picture::unpaintedPicture)
                out.push_back({code::visualColour, picture::unpaintedPicture});
            visual = 1;
            visualColour = picture::unpaintedPicture;
        } else if (visual != 0) {
            out.push_back({code::visualOff});
            visual = 0;
        }
        if (onPriority) {
            if (priority != 1 || priorityColour != picture::unpaintedPriority)
                out.push_back({code::priorityColour, picture::unpaintedPriority});
            priority = 1;
            priorityColour = picture::unpaintedPriority;
        } else if (priority != 0) {
            out.push_back({code::priorityOff});
            priority = 0;
        }
    }

    // The codes that switch to drawing class k.
    void select(int k, Stream& out) {
        const int v = visualOf(k), p = priorityOf(k);
        if (v != picture::unpaintedPicture) {
            if (visual != 1 || visualColour != v) out.push_back({code::visualColour, std::uint8_t(v)});
            visual = 1;
            visualColour = v;
        } else if (visual != 0 || visualColour == picture::unpaintedPicture) {
            // A fill does nothing while the visual colour is white, even
            // with the visual drawing off: another colour first.
            if (visualColour == picture::unpaintedPicture || visualColour < 0) {
                out.push_back({code::visualColour, 0});
                visualColour = 0;
            }
            out.push_back({code::visualOff});
            visual = 0;
        }
        if (p != picture::unpaintedPriority) {
            if (priority != 1 || priorityColour != p) out.push_back({code::priorityColour, std::uint8_t(p)});
            priority = 1;
            priorityColour = p;
        } else if (priority != 0) {
            out.push_back({code::priorityOff});
            priority = 0;
        }
    }
};

struct ScreenTracer {
    const Screen& target;  // the class of each pixel
    Effort effort;
    const Areas& areas;
    std::array<int, 256> rank{};  // each class's place in the order drawn
    Screen nowVisual{}, nowPriority{};  // what the codes so far draw
    std::vector<std::uint8_t> need{};  // pixels that lines must still draw
    // Pixels of later classes that the class being drawn may paint over
    // (its fill floods them; they are drawn again by their own class).
    std::vector<std::uint8_t> flood{};
    std::vector<int> flooded{};  // those pixels, listed
    bool visualOn = false, priorityOn = false;
    // Calls f with each pixel that class c may paint: its own, then those
    // its fill floods.
    template <typename F>
    void forAllowed(int c, F f) const {
        for (int i : areas.ofClass[std::size_t(c)]) f(i);
        for (int i : flooded) f(i);
    }

    // Whether class c may paint pixel i.
    bool allowed(int i, int c) const { return target[std::size_t(i)] == c || flood[std::size_t(i)]; }
    // Whether class d, drawn after c, paints every screen that c paints, so
    // that it can paint over what c paints.
    bool later(int c, int d) const {
        if (d == unpaintedClass) return true;
        return rank[std::size_t(d)] > rank[std::size_t(c)] &&
               (visualOf(c) == picture::unpaintedPicture || visualOf(d) != picture::unpaintedPicture) &&
               (priorityOf(c) == picture::unpaintedPriority || priorityOf(d) != picture::unpaintedPriority);
    }
    // Pixels on the edge of their class next to a class drawn after it:
    // their class draws them with lines whatever is under them.
    std::vector<std::uint8_t> edge{};
    // Whether pixel i lies in a small area (16 pixels at most, measured
    // best on the benchmark's images): its class draws a pixel crossed there
    // again with a few bytes of lines or plots, less than a line of the
    // class being drawn saves by going straight on.
    bool small(int i) const { return areas.pixels[std::size_t(areas.of[std::size_t(i)])].size() <= 16; }
    // Whether a line or brush plot of class c may cross pixel i: one it may
    // paint, one that shows c's values already on the screens c paints (a
    // visual colour drawn with the priority of another class), or a pixel
    // of a later class that that class paints again anyway (an edge pixel
    // or one painted over already) or at little cost (one of a small area).
    bool passable(int i, int c) const {
        if (allowed(i, c) || (!fillable(i) && !wrong(i, c))) return true;
        const int d = target[std::size_t(i)];
        if (d == unpaintedClass || !later(c, d)) return false;
        return fillable(i) ? edge[std::size_t(i)] || small(i) : wrongFor(i, d);
    }
    // Whether pixel i is drawn otherwise than class d draws it, on the
    // screens d paints: d draws it again whatever crosses it.
    bool wrongFor(int i, int d) const {
        return (visualOf(d) != picture::unpaintedPicture && nowVisual[std::size_t(i)] != visualOf(d)) ||
               (priorityOf(d) != picture::unpaintedPriority && nowPriority[std::size_t(i)] != priorityOf(d));
    }
    // Whether pixel i, of class c, is drawn otherwise on a screen c paints.
    bool wrong(int i, int c) const {
        return (visualOn && nowVisual[std::size_t(i)] != visualOf(c)) ||
               (priorityOn && nowPriority[std::size_t(i)] != priorityOf(c));
    }

    // Whether a fill of the class being drawn spreads over pixel i: the
    // visual screen decides whenever it is drawn.
    bool fillable(int i) const {
        return visualOn ? nowVisual[std::size_t(i)] == picture::unpaintedPicture
                        : nowPriority[std::size_t(i)] == picture::unpaintedPriority;
    }
    void paintPixel(int i, int c) {
        if (visualOn) nowVisual[std::size_t(i)] = std::uint8_t(visualOf(c));
        if (priorityOn) nowPriority[std::size_t(i)] = std::uint8_t(priorityOf(c));
    }

    // The pixels of the last line looked at (a line on the screen has at
    // most 168), kept in place: lines are looked at by the million.
    struct LinePixels {
        std::array<int, 256> pixels;
        int count = 0;
        void clear() { count = 0; }
        bool full() const { return count == int(pixels.size()); }
        void push_back(int i) { pixels[std::size_t(count++)] = i; }
        const int* begin() const { return pixels.data(); }
        const int* end() const { return pixels.data() + count; }
    };
    LinePixels linePixels{};  // scratch

    // The pixels of the line from p to q, all of them pixels the class
    // being drawn may cross; false when one is not.
    bool lineOf(Pt p, Pt q, int) {
        linePixels.clear();
        return picture::stepLine(p.x, p.y, q.x, q.y, [&](int x, int y) {
            if (!inside(x, y) || !pass[std::size_t(at(x, y))] || linePixels.full()) return false;
            linePixels.push_back(at(x, y));
            return true;
        });
    }
    std::vector<std::uint8_t> pass{};  // passable for the class being drawn

    void paint(int c) {
        for (int i : linePixels) {
            paintPixel(i, c);
            need[std::size_t(i)] = 0;
        }
    }

    std::vector<int> seen{}, walk{};  // scratch

    // The step from p (or, `into`, to p) that draws most needed pixels for
    // its bytes. The ends looked at: every pixel a few steps away, and the
    // needed pixels that an eight-way walk along them from p reaches.
    bool bestStep(Pt p, int c, bool into, Pt& step, int& bestNew, int& bestCost) {
        bestNew = 0;
        bestCost = 1;
        // The needed pixels of the line to q, or -1 when it cannot be drawn.
        auto consider = [&](Pt q) {
            if (!inside(q.x, q.y) || !pass[std::size_t(at(q.x, q.y))]) return -1;
            if (!(into ? lineOf(q, p, c) : lineOf(p, q, c))) return -1;
            int fresh = 0;
            for (int i : linePixels) fresh += need[std::size_t(i)];
            if (!fresh) return 0;
            const int cost = smallStep(q.x - p.x, q.y - p.y) || q.x == p.x || q.y == p.y ? 1 : 2;
            if (fresh * bestCost > bestNew * cost || (fresh * bestCost == bestNew * cost && fresh > bestNew)) {
                bestNew = fresh;
                bestCost = cost;
                step = q;
            }
            return fresh;
        };
        // The directions of the steps: every step of up to 7 pixels whose
        // coordinates have no common factor, with its longer extent.
        static const std::vector<std::array<int, 3>> directions = [] {
            std::vector<std::array<int, 3>> all;
            for (int dy = -7; dy <= 7; ++dy)
                for (int dx = -7; dx <= 7; ++dx)
                    if (std::gcd(std::abs(dx), std::abs(dy)) == 1)
                        all.push_back({dx, dy, std::max(std::abs(dx), std::abs(dy))});
            return all;
        }();
        for (const auto& [dx, dy, unit] : directions) {
            // A ray ends where it is blocked, or where it has gained no
            // needed pixel for a while.
            int gained = 0, gainedAt = 0;
            for (int t = 1; t * unit <= effort.reach && (t - gainedAt) * unit <= effort.barren; ++t) {
                const int fresh = consider({p.x + t * dx, p.y + t * dy});
                if (fresh < 0) break;
                if (fresh > gained) gained = fresh, gainedAt = t;
            }
        }
        // Round a hub: from it to each end, and from anywhere else to it.
        if (hub) {
            if (p.x == hub->at.x && p.y == hub->at.y)
                for (const Pt& t : hub->tips) consider(t);
            else
                consider(hub->at);
        }
        // The walk along needed pixels.
        if (seen.empty()) seen.assign(screenPixels, -1);
        walk.assign(1, at(p.x, p.y));
        seen[std::size_t(at(p.x, p.y))] = at(p.x, p.y);
        for (std::size_t k = 0; k < walk.size() && walk.size() < std::size_t(effort.walk); ++k) {
            const int w = walk[k], x = w % width, y = w / width;
            for (int ay = y - 1; ay <= y + 1; ++ay)
                for (int ax = x - 1; ax <= x + 1; ++ax) {
                    if (!inside(ax, ay) || !need[std::size_t(at(ax, ay))] || seen[std::size_t(at(ax, ay))] == at(p.x, p.y))
                        continue;
                    seen[std::size_t(at(ax, ay))] = at(p.x, p.y);
                    walk.push_back(at(ax, ay));
                    if (std::abs(ax - p.x) > 7 || std::abs(ay - p.y) > 7) consider({ax, ay});
                }
        }
        for (int w : walk) seen[std::size_t(w)] = -1;
        return bestNew > 0;
    }

    // Whether the chain drawn the other way round paints the same pixels
    // (the rounding of a line may differ with its direction).
    std::vector<int> forwardPixels{}, backwardPixels{};  // scratch
    static bool reversible(const std::vector<Pt>& chain, std::vector<int>& a, std::vector<int>& b) {
        for (std::size_t k = 1; k < chain.size(); ++k) {
            a.clear(), b.clear();
            const Pt p = chain[k - 1], q = chain[k];
            picture::stepLine(p.x, p.y, q.x, q.y, [&](int x, int y) { a.push_back(at(x, y)); });
            picture::stepLine(q.x, q.y, p.x, p.y, [&](int x, int y) { b.push_back(at(x, y)); });
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            if (a != b) return false;
        }
        return true;
    }

    // Chains (and single pixels) joined end to end by a short step: a byte
    // of a relative line in place of a new action. Strictly, the step's line
    // crosses only pixels drawn in c already or pixels of later classes
    // outside c's flood; loosely, any pixel c may cross. A chain is joined
    // at either end, and turned round when that draws the same pixels; one
    // joined to another is left empty. True when a loose join crossed what a
    // strict one would not.
    std::vector<std::vector<int>> cellEnds{};  // scratch: the chains' ends in each cell of 8x8 pixels

    bool joinChains(std::vector<std::vector<Pt>>& chains, int c, bool loose) {
        if (chains.size() < 2) return false;
        // The chains' ends by cell: 2k the start of chain k, 2k + 1 its end;
        // whether a chain draws the same pixels backwards is found when asked.
        constexpr int cellsAcross = width / 8;
        if (cellEnds.empty()) cellEnds.resize(std::size_t(cellsAcross * ((height + 7) / 8)));
        auto cellOf = [&](Pt p) { return std::size_t(p.x / 8 + cellsAcross * (p.y / 8)); };
        std::vector<Pt> endAt(2 * chains.size());
        std::vector<std::size_t> cellsUsed;
        for (std::size_t k = 0; k < chains.size(); ++k)
            for (int side = 0; side <= (chains[k].size() > 1 ? 1 : 0); ++side) {
                const Pt p = side ? chains[k].back() : chains[k].front();
                endAt[2 * k + std::size_t(side)] = p;
                auto& cell = cellEnds[cellOf(p)];
                if (cell.empty()) cellsUsed.push_back(cellOf(p));
                cell.push_back(int(2 * k) + side);
            }
        std::vector<signed char> turnable(chains.size(), -1);
        auto turns = [&](std::size_t j) {
            if (turnable[j] < 0) turnable[j] = reversible(chains[j], forwardPixels, backwardPixels);
            return turnable[j] == 1;
        };
        std::vector<std::array<int, 4>> candidates;  // distance, dy, dx, end
        std::vector<char> used(chains.size(), 0);
        bool crossedLoosely = false;
        auto strictly = [&] {
            for (int i : linePixels) {
                const bool drawn = !fillable(i) && !wrong(i, c);
                const bool crossing = fillable(i) && target[std::size_t(i)] != c && !flood[std::size_t(i)];
                if (!drawn && !crossing) return false;
            }
            return true;
        };
        auto joinable = [&](Pt p, Pt q) { return lineOf(p, q, c) && (loose || strictly()); };
        for (std::size_t k = 0; k < chains.size(); ++k) {
            if (used[k]) continue;
            used[k] = 1;
            auto& chain = chains[k];
            // At its end, then at its start.
            for (int atEnd = 1; atEnd >= 0; --atEnd)
                for (;;) {
                    const Pt end = atEnd ? chain.back() : chain.front();
                    int best = -1;
                    // The ends a short step away, nearest first; the step
                    // runs from the chain's end, or to its start.
                    candidates.clear();
                    for (int cy = std::max(0, end.y - 7) / 8; cy <= std::min(height - 1, end.y + 7) / 8; ++cy)
                        for (int cx = std::max(0, end.x - 7) / 8; cx <= std::min(width - 1, end.x + 7) / 8; ++cx)
                            for (int id : cellEnds[std::size_t(cx + cellsAcross * cy)]) {
                                const Pt q = endAt[std::size_t(id)];
                                const int dx = q.x - end.x, dy = q.y - end.y;
                                if (used[std::size_t(id / 2)] || !(atEnd ? smallStep(dx, dy) : smallStep(-dx, -dy)))
                                    continue;
                                candidates.push_back({std::max(std::abs(dx), std::abs(dy)), dy, dx, id});
                            }
                    std::sort(candidates.begin(), candidates.end());
                    for (const auto& candidate : candidates) {
                        const int id = candidate[3];
                        const std::size_t j = std::size_t(id / 2);
                        // Joined at the end, the other chain is drawn from its start.
                        const bool turn = (id & 1) == atEnd;
                        if (turn && chains[j].size() > 1 && !turns(j)) continue;
                        const Pt q = endAt[std::size_t(id)];
                        if (!(atEnd ? joinable(end, q) : joinable(q, end))) continue;
                        best = id;
                        break;
                    }
                    if (best < 0) break;
                    const std::size_t j = std::size_t(best / 2);
                    auto& next = chains[j];
                    if ((best & 1) == atEnd) std::reverse(next.begin(), next.end());
                    if (atEnd) {
                        lineOf(end, next.front(), c);
                        chain.insert(chain.end(), next.begin(), next.end());
                    } else {
                        lineOf(next.back(), end, c);
                        chain.insert(chain.begin(), next.begin(), next.end());
                    }
                    crossedLoosely = crossedLoosely || !strictly();
                    paint(c);
                    used[j] = 1;
                    next.clear();
                }
        }
        for (std::size_t cell : cellsUsed) cellEnds[cell].clear();
        return crossedLoosely;
    }

    // Codes for class c over what is drawn so far.
    // Codes for class c over what is drawn so far: with brush plots where
    // they fit and without, whichever is shorter.
    std::vector<int> floodBorder{}, floodLast{}, floodTouched{};  // scratch

    // The areas of later classes next to class c that its fill floods: those
    // smaller than the pixels of c that would outline them, all unpainted,
    // of a class that paints every screen c paints.
    void chooseFlood(int c) {
        flood.assign(screenPixels, 0);
        flooded.clear();
        if (floodWeight <= 0) return;
        const std::size_t n = areas.pixels.size();
        floodBorder.assign(n, 0);
        floodLast.assign(n, -1);
        floodTouched.clear();
        auto compatible = [&](int d) { return later(c, d); };
        // The pixels of c that would outline one area alone: next to no
        // other pixel that a fill could spread over.
        for (int i : areas.ofClass[std::size_t(c)]) {
            if (!fillable(i)) continue;
            int only = -1;
            anyNeighbour(i, [&](int q) {
                const int a = areas.of[std::size_t(q)];
                if (target[std::size_t(q)] == c || !fillable(q) || a == only) return false;
                only = only == -1 && compatible(target[std::size_t(q)]) ? a : -2;
                return only == -2;
            });
            if (only < 0) continue;
            if (floodLast[std::size_t(only)] < 0) floodTouched.push_back(only);
            floodLast[std::size_t(only)] = i;
            ++floodBorder[std::size_t(only)];
        }
        for (int a : floodTouched) {
            const auto& pixels = areas.pixels[std::size_t(a)];
            if (double(pixels.size()) > floodWeight * floodBorder[std::size_t(a)]) continue;
            if (!std::all_of(pixels.begin(), pixels.end(), [&](int i) { return fillable(i); })) continue;
            for (int i : pixels) flood[std::size_t(i)] = 1;
            flooded.insert(flooded.end(), pixels.begin(), pixels.end());
        }
    }
    double floodWeight = 0;  // the most pixels of an area flooded for each pixel of c it saves

    void traceColour(int c, Pen& pen, Stream& out) {
        screensOf(c);
        if (c == unpaintedClass) {
            // Drawn only where an earlier class flooded it.
            flood.assign(screenPixels, 0);
            flooded.clear();
            bool any = false;
            for (int i : areas.ofClass[std::size_t(c)])
                if ((any = wrong(i, c))) break;
            if (!any) return;
        } else {
            chooseFlood(c);
        }
        // Traced plainly, then with brush plots where one fits and round
        // the hub the plain trace found, each from the same state: the
        // shortest kept.
        const Screen visualBefore = nowVisual, priorityBefore = nowPriority;
        const Pen penBefore = pen;
        hub.reset();
        Stream best;
        traceColour(c, pen, best, false);
        const bool tryBrushes = brushFits;
        const std::optional<Hub> found = std::move(hubFound);
        Screen bestVisual = nowVisual, bestPriority = nowPriority;
        Pen bestPen = pen;
        auto attempt = [&](bool brushes) {
            nowVisual = visualBefore, nowPriority = priorityBefore, pen = penBefore;
            Stream other;
            traceColour(c, pen, other, brushes);
            if (streamBytes(other) >= streamBytes(best)) return;
            best = std::move(other);
            bestVisual = nowVisual, bestPriority = nowPriority, bestPen = pen;
        };
        if (tryBrushes) attempt(true);
        if (found) {
            hub = found;
            attempt(false);
            hub.reset();
        }
        nowVisual = std::move(bestVisual), nowPriority = std::move(bestPriority), pen = bestPen;
        out.insert(out.end(), best.begin(), best.end());
    }

    // A point that many straight lines of a class leave from (a star's
    // centre) and the far ends of those lines. The chains of a plain trace
    // show where: their long lines, carried on, meet there. A trace round
    // the hub steps from it to each end and from each end to it.
    struct Hub {
        Pt at;
        std::vector<Pt> tips;
    };
    std::optional<Hub> hub{}, hubFound{};
    std::vector<int> hubVotes{};  // scratch

    std::optional<Hub> findHub(const std::vector<std::vector<Pt>>& chains, int c) {
        constexpr int longLine = 8, most = 160;
        std::vector<std::pair<Pt, Pt>> lines;
        for (const auto& chain : chains)
            for (std::size_t k = 1; k < chain.size() && lines.size() < most; ++k)
                if (std::max(std::abs(chain[k].x - chain[k - 1].x), std::abs(chain[k].y - chain[k - 1].y)) >= longLine)
                    lines.push_back({chain[k - 1], chain[k]});
        if (lines.size() < 4) return std::nullopt;
        // Each pair of lines that cross at a good angle near an end of each
        // votes for the pixel where they cross.
        hubVotes.assign(screenPixels, 0);
        int bestVotes = 0, bestAt = -1;
        for (std::size_t a = 0; a < lines.size(); ++a)
            for (std::size_t b = a + 1; b < lines.size(); ++b) {
                const auto [p, q] = lines[a];
                const auto [r, s] = lines[b];
                const double ux = q.x - p.x, uy = q.y - p.y, vx = s.x - r.x, vy = s.y - r.y;
                const double cross = ux * vy - uy * vx;
                if (std::abs(cross) < 0.25 * std::hypot(ux, uy) * std::hypot(vx, vy)) continue;
                const double t = ((r.x - p.x) * vy - (r.y - p.y) * vx) / cross;
                const double x = p.x + t * ux, y = p.y + t * uy;
                auto near = [&](Pt e) { return std::abs(x - e.x) <= longLine && std::abs(y - e.y) <= longLine; };
                if (!(near(p) || near(q)) || !(near(r) || near(s))) continue;
                const int ix = int(std::lround(x)), iy = int(std::lround(y));
                if (!inside(ix, iy)) continue;
                const int v = ++hubVotes[std::size_t(at(ix, iy))];
                if (v > bestVotes) bestVotes = v, bestAt = at(ix, iy);
            }
        if (bestVotes < 6) return std::nullopt;
        // Round the pixel voted for, the one with most ends that a line
        // reaches both ways.
        std::optional<Hub> best;
        const int bx = bestAt % width, by = bestAt / width;
        for (int y = by - 2; y <= by + 2; ++y)
            for (int x = bx - 2; x <= bx + 2; ++x) {
                if (!inside(x, y) || !pass[std::size_t(at(x, y))]) continue;
                Hub h{{x, y}, {}};
                for (const auto& chain : chains)
                    for (const Pt& e : chain) {
                        if (std::max(std::abs(e.x - x), std::abs(e.y - y)) < longLine) continue;
                        if (!lineOf(h.at, e, c) || !lineOf(e, h.at, c)) continue;
                        if (std::none_of(h.tips.begin(), h.tips.end(), [&](Pt t) { return t.x == e.x && t.y == e.y; }))
                            h.tips.push_back(e);
                    }
                if (h.tips.size() >= 6 && (!best || h.tips.size() > best->tips.size())) best = std::move(h);
            }
        return best;
    }

    bool brushFits = false;  // whether the last class had a brush plot that fits

    // Sets which screens class c paints: the unpainted class, drawn last
    // over what earlier classes flooded, paints every screen of the target.
    void screensOf(int c) {
        visualOn = c == unpaintedClass ? paintsVisual : visualOf(c) != picture::unpaintedPicture;
        priorityOn = c == unpaintedClass ? paintsPriority : priorityOf(c) != picture::unpaintedPriority;
    }
    bool paintsVisual = false, paintsPriority = false;  // the screens the target has

    void traceColour(int c, Pen& pen, Stream& out, bool brushes) {
        screensOf(c);
        if (c == unpaintedClass)
            pen.selectUnpainted(visualOn, priorityOn, out);
        else
            pen.select(c, out);
        // The pixels to draw: those that a fill would leak out of, and those
        // of the class that an earlier class painted over (the unpainted
        // class only those).
        need.assign(screenPixels, 0);
        int needed = 0;
        forAllowed(c, [&](int i) {
            if (c == unpaintedClass) {
                if (wrong(i, c)) need[std::size_t(i)] = 1, ++needed;
                return;
            }
            if (!fillable(i)) {
                if (target[std::size_t(i)] == c && wrong(i, c)) need[std::size_t(i)] = 1, ++needed;
                return;
            }
            if (anyNeighbour(i, [&](int q) { return fillable(q) && !allowed(q, c); })) {
                need[std::size_t(i)] = 1;
                ++needed;
            }
        });
        // A single pixel that the lines would leave enclosed costs a fill
        // seed of two bytes; drawn with the lines, often a step of theirs.
        if (c != unpaintedClass) {
            forAllowed(c, [&](int i) {
                if (need[std::size_t(i)] || !fillable(i)) return;
                const bool enclosed =
                    !anyNeighbour(i, [&](int q) { return need[std::size_t(q)] != 1 && fillable(q); });
                if (enclosed) need[std::size_t(i)] = 2;
            });
            forAllowed(c, [&](int i) {
                if (need[std::size_t(i)] == 2) need[std::size_t(i)] = 1, ++needed;
            });
        }
        pass.resize(screenPixels);
        for (int i = 0; i < screenPixels; ++i) pass[std::size_t(i)] = passable(i, c);
        // Brush plots where one covers enough needed pixels for its bytes:
        // from each needed pixel, every shape whose first pixel it is, all
        // of whose pixels are of the class.
        std::vector<std::vector<Codes>> plotted(0x40);
        {
            const auto& patterns = brushPatterns();
            if (!brushes) brushFits = false;
            for (int i = 0; i < screenPixels && needed; ++i) {
                if (!need[std::size_t(i)]) continue;
                const int x = i % width, y = i / width;
                // Sprays are looked for only from pixels with no neighbour
                // of the class to their right or below.
                const bool sparse = (x == width - 1 || target[std::size_t(i + 1)] != c) &&
                                    (y == height - 1 || target[std::size_t(i + width)] != c);
                const Pattern* best = nullptr;
                int bestFresh = 0;
                auto tryPattern = [&](const Pattern& pattern) {
                    const int cx = x + pattern.centre.x, cy = y + pattern.centre.y, h = pattern.size / 2;
                    if (cx < h + 1 || cx > width - (h + 1) || cy < pattern.size || cy >= height - pattern.size) return;
                    int fresh = 0;
                    bool fits = true;
                    for (const Pt& d : pattern.pixels) {
                        const int q = at(x + d.x, y + d.y);
                        if (!pass[std::size_t(q)]) {
                            fits = false;
                            break;
                        }
                        fresh += need[std::size_t(q)];
                    }
                    const int cost = pattern.style & 0x20 ? 3 : 2;
                    if (fits && fresh > 2 * cost && fresh * (best ? (best->style & 0x20 ? 3 : 2) : 1) > bestFresh * cost) {
                        best = &pattern;
                        bestFresh = fresh;
                    }
                };
                for (const Pattern& pattern : patterns.solid) tryPattern(pattern);
                // The sprays by their second pixel: only those whose second
                // pixel is of the class.
                if (sparse)
                    for (const auto& [second, group] : patterns.sprays) {
                        if (!inside(x + second.x, y + second.y) || !allowed(at(x + second.x, y + second.y), c))
                            continue;
                        for (const Pattern& pattern : group) tryPattern(pattern);
                    }
                if (!best) continue;
                brushFits = true;
                if (!brushes) break;
                Codes args;
                if (best->style & 0x20) args.push_back(best->texture);
                args.push_back(std::uint8_t(x + best->centre.x));
                args.push_back(std::uint8_t(y + best->centre.y));
                plotted[best->style].push_back(std::move(args));
                for (const Pt& d : best->pixels) {
                    const int q = at(x + d.x, y + d.y);
                    paintPixel(q, c);
                    needed -= need[std::size_t(q)];
                    need[std::size_t(q)] = 0;
                }
            }
        }
        // Chains start at the ends of outlines first, then anywhere.
        std::vector<std::vector<Pt>> chains;
        auto neighboursNeeded = [&](int x, int y) {
            int n = 0;
            for (int ay = y - 1; ay <= y + 1; ++ay)
                for (int ax = x - 1; ax <= x + 1; ++ax)
                    if ((ax != x || ay != y) && inside(ax, ay)) n += need[std::size_t(at(ax, ay))];
            return n;
        };
        for (int pass = 0; pass < 2 && needed; ++pass)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    if (!need[std::size_t(at(x, y))] || (pass == 0 && neighboursNeeded(x, y) > 1)) continue;
                    std::vector<Pt> chain{{x, y}};
                    lineOf({x, y}, {x, y}, c);
                    paint(c);
                    // The chain grows at whichever end gains most for its
                    // bytes: lines from its end, or lines that end on its start.
                    std::vector<Pt> before;
                    for (;;) {
                        Pt forward{}, backward{};
                        int fNew, fCost, bNew, bCost;
                        const bool f = bestStep(chain.back(), c, false, forward, fNew, fCost);
                        const bool b = bestStep(before.empty() ? chain.front() : before.back(), c, true, backward, bNew, bCost);
                        if (!f && !b) break;
                        if (f && (!b || fNew * bCost >= bNew * fCost)) {
                            lineOf(chain.back(), forward, c);
                            chain.push_back(forward);
                        } else {
                            lineOf(backward, before.empty() ? chain.front() : before.back(), c);
                            before.push_back(backward);
                        }
                        paint(c);
                    }
                    chain.insert(chain.begin(), before.rbegin(), before.rend());
                    chains.push_back(std::move(chain));
                }
        if (!brushes && !hub) hubFound = findHub(chains, c);
        // Joined loosely and, when that crossed what a strict join would
        // not, strictly, each from the state the chains leave: the shorter.
        const Screen visualGrown = nowVisual, priorityGrown = nowPriority;
        const Pen penGrown = pen;
        Stream loose;
        if (finishClass(c, chains, plotted, true, pen, loose)) {
            Screen visualLoose = std::move(nowVisual), priorityLoose = std::move(nowPriority);
            const Pen penLoose = pen;
            nowVisual = visualGrown, nowPriority = priorityGrown, pen = penGrown;
            Stream strict;
            finishClass(c, std::move(chains), plotted, false, pen, strict);
            if (streamBytes(loose) < streamBytes(strict)) {
                nowVisual = std::move(visualLoose), nowPriority = std::move(priorityLoose), pen = penLoose;
            } else {
                loose = std::move(strict);
            }
        }
        out.insert(out.end(), loose.begin(), loose.end());
    }

    // The rest of class c once its chains are grown: the chains joined
    // (loosely: across any pixel the class may cross, own pixels that its
    // fill would paint too, which may split an area into more seeds;
    // strictly: only across pixels drawn in c already or that later classes
    // draw again), written as lines, then the brush plots, the single
    // pixels, and one fill seed for each area of the class still unpainted.
    // True when the loose join crossed what a strict one would not.
    bool finishClass(int c, std::vector<std::vector<Pt>> chains, const std::vector<std::vector<Codes>>& plotted,
                     bool loose, Pen& pen, Stream& out) {
        std::vector<Pt> plots;
        Stream lines;
        const bool crossedLoosely = joinChains(chains, c, loose);
        for (const auto& chain : chains) {
            if (chain.empty()) continue;
            if (chain.size() > 1)
                encodeChain(chain, lines);
            else
                plots.push_back(chain[0]);
        }
        out.insert(out.end(), lines.begin(), lines.end());
        for (int style = 0; style < 0x40; ++style) {
            if (plotted[std::size_t(style)].empty()) continue;
            pen.brush(style, out);
            Codes action{code::plotBrush};
            for (const Codes& a : plotted[std::size_t(style)]) action.insert(action.end(), a.begin(), a.end());
            out.push_back(std::move(action));
        }
        if (!plots.empty()) pen.brush(0, out);
        addPlots(plots, out);
        // One seed for each area of the colour still unpainted.
        Codes seeds{code::fill};
        std::vector<int> queue;
        static const std::vector<int> none;
        for (int i : c == unpaintedClass ? none : areas.ofClass[std::size_t(c)]) {
            if (!fillable(i)) continue;
            seeds.push_back(std::uint8_t(i % width));
            seeds.push_back(std::uint8_t(i / width));
            queue.assign(1, i);
            paintPixel(i, c);
            while (!queue.empty()) {
                const int p = queue.back();
                queue.pop_back();
                forNeighbours(p, [&](int q) {
                    if (!fillable(q)) return;
                    paintPixel(q, c);
                    queue.push_back(q);
                });
            }
        }
        if (seeds.size() > 1) out.push_back(std::move(seeds));
        return crossedLoosely;
    }

    // Single pixels: brush plots of the solid circle of size 0, which the
    // brush moves off column 0, so there a one-point absolute line.
    static void addPlots(const std::vector<Pt>& plots, Stream& out) {
        Codes brush{code::plotBrush};
        for (const Pt& p : plots) {
            if (p.x == 0) {
                out.push_back({code::absoluteLine, 0, std::uint8_t(p.y)});
                continue;
            }
            brush.push_back(std::uint8_t(p.x));
            brush.push_back(std::uint8_t(p.y));
        }
        if (brush.size() > 1) out.push_back(std::move(brush));
    }
};

// The classes of a target other than the unpainted one, in the order tried
// `variant`: thin classes (most of their pixels on an edge) first, small
// classes first, or large classes first.
std::vector<int> colourOrder(const Screen& target, int variant) {
    std::array<long, 256> count{}, edge{};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int c = target[std::size_t(at(x, y))];
            ++count[std::size_t(c)];
            if ((x > 0 && target[std::size_t(at(x - 1, y))] != c) ||
                (x < width - 1 && target[std::size_t(at(x + 1, y))] != c) ||
                (y > 0 && target[std::size_t(at(x, y - 1))] != c) ||
                (y < height - 1 && target[std::size_t(at(x, y + 1))] != c))
                ++edge[std::size_t(c)];
        }
    std::vector<int> order;
    for (int c = 0; c < 256; ++c)
        if (c != unpaintedClass && count[std::size_t(c)]) order.push_back(c);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (variant == 0) return edge[std::size_t(a)] * count[std::size_t(b)] > edge[std::size_t(b)] * count[std::size_t(a)];
        if (variant == 1) return count[std::size_t(a)] < count[std::size_t(b)];
        return count[std::size_t(a)] > count[std::size_t(b)];
    });
    return order;
}

// The shortest stream found for a target of classes over the orders that
// the effort tries, from the drawing state `pen` (left as the stream leaves
// it); nothing when the progress callback asks to stop.
std::optional<Stream> traceScreen(const Screen& target, int effort, Pen& pen, const std::function<bool(double)>& progress,
                   double progressFrom, double progressShare) {
    Stream best;
    Pen bestPen = pen;
    bool have = false;
    const int variants = effort <= 1 ? 1 : effort == 2 ? 2 : 3;
    const Areas areas = areasOf(target);
    for (int variant = 0; variant < variants; ++variant) {
        ScreenTracer tracer{target, {effort <= 1 ? 24 : effort == 2 ? 80 : 168, effort <= 1 ? 100 : effort == 2 ? 400 : 1500, 4}, areas};
        tracer.nowVisual.assign(screenPixels, picture::unpaintedPicture);
        tracer.nowPriority.assign(screenPixels, picture::unpaintedPriority);
        // Thin classes first flood areas up to half their outlines; small
        // classes first, up to twice (measured best on the benchmark's images).
        tracer.floodWeight = variant == 0 ? 0.5 : variant == 1 ? 2 : 0;
        Stream stream;
        Pen p = pen;
        const std::vector<int> order = colourOrder(target, variant);
        for (std::size_t k = 0; k < order.size(); ++k) {
            tracer.rank[std::size_t(order[k])] = int(k);
            tracer.paintsVisual = tracer.paintsVisual || visualOf(order[k]) != picture::unpaintedPicture;
            tracer.paintsPriority = tracer.paintsPriority || priorityOf(order[k]) != picture::unpaintedPriority;
        }
        tracer.rank[unpaintedClass] = int(order.size());
        tracer.edge.assign(screenPixels, 0);
        for (int i = 0; i < screenPixels; ++i) {
            const int d = target[std::size_t(i)];
            forNeighbours(i, [&](int q) {
                const int e = target[std::size_t(q)];
                if (e != d && (e == unpaintedClass || tracer.rank[std::size_t(e)] > tracer.rank[std::size_t(d)]))
                    tracer.edge[std::size_t(i)] = 1;
            });
        }
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (progress && !progress(progressFrom + progressShare * double(variant * int(order.size()) + int(k)) /
                                                         double(variants * int(order.size()))))
                return std::nullopt;
            tracer.traceColour(order[k], p, stream);
        }
        tracer.traceColour(unpaintedClass, p, stream);
        if (!have || streamBytes(stream) < streamBytes(best)) {
            best = std::move(stream);
            bestPen = p;
            have = true;
        }
    }
    pen = bestPen;
    return best;
}

}  // namespace

Screen classesOf(const Screen* visual, const Screen* priority) {
    Screen s(screenPixels);
    for (int i = 0; i < screenPixels; ++i)
        s[std::size_t(i)] = std::uint8_t((visual ? (*visual)[std::size_t(i)] & 15 : picture::unpaintedPicture) |
                                         (priority ? (*priority)[std::size_t(i)] & 15 : picture::unpaintedPriority) << 4);
    return s;
}


void plotWhatDiffers(Stream& stream, const Screen& visual, const Screen* priority, bool inserted) {
    int style = inserted ? -1 : 0;
    for (const Codes& a : stream)
        if (a[0] == code::brushStyle) style = a[1];
    auto canvas = clearedCanvas();
    picture::renderCodes(*canvas, flatten(stream));
    for (int screen = 0; screen < (priority ? 2 : 1); ++screen) {
        const Screen& target = screen ? *priority : visual;
        const auto& raster = screen ? canvas->priority : canvas->picture;
        std::array<std::vector<Pt>, 16> wrong;
        for (int i = 0; i < screenPixels; ++i) {
            const int x = i % width, y = i / width;
            if (raster[std::size_t(2 * x + 320 * y)] != target[std::size_t(i)])
                wrong[target[std::size_t(i)] & 15].push_back({x, y});
        }
        bool first = true;
        for (int c = 0; c < 16; ++c) {
            if (wrong[std::size_t(c)].empty()) continue;
            if (first) stream.push_back({screen ? code::visualOff : code::priorityOff});
            if (style != 0) stream.push_back({code::brushStyle, 0});
            first = false;
            style = 0;
            stream.push_back({screen ? code::priorityColour : code::visualColour, std::uint8_t(c)});
            ScreenTracer::addPlots(wrong[std::size_t(c)], stream);
        }
    }
}

// Both screens: apart (the visual one, then the priority one with the visual
// drawing off) and, with a priority target, together (each pair of a colour
// and a priority value drawn once into both screens); the shorter stream.
// Nothing when the progress callback asks to stop.
std::optional<Stream> traceBoth(const Screen& visual, const Screen* priority, const Options& options) {
    Pen start;
    Stream prefix;
    if (options.inserted) {
        start.visual = -1;
        start.pattern = -1;
        prefix.push_back({code::priorityOff});
    }
    const double share = priority ? 1.0 / 3 : 1.0;
    Stream apart = prefix;
    {
        Pen pen = start;
        const auto part = traceScreen(classesOf(&visual, nullptr), options.effort, pen, options.progress, 0, share);
        if (!part) return std::nullopt;
        apart.insert(apart.end(), part->begin(), part->end());
        if (priority) {
            const auto pri =
                traceScreen(classesOf(nullptr, priority), options.effort, pen, options.progress, share, share);
            if (!pri) return std::nullopt;
            apart.insert(apart.end(), pri->begin(), pri->end());
        }
        plotWhatDiffers(apart, visual, priority, options.inserted);
    }
    if (!priority) return apart;
    Stream together = prefix;
    {
        Pen pen = start;
        const auto both =
            traceScreen(classesOf(&visual, priority), options.effort, pen, options.progress, 2 * share, share);
        if (!both) return std::nullopt;
        together.insert(together.end(), both->begin(), both->end());
        plotWhatDiffers(together, visual, priority, options.inserted);
    }
    return streamBytes(together) < streamBytes(apart) ? together : apart;
}

namespace {

// The target with every area (four-connected, one colour) smaller than
// `smallest` pixels merged into the colour most of its neighbours have.
Screen simplified(const Screen& target, int smallest) {
    Screen s = target;
    for (int round = 0; round < 4; ++round) {
        std::vector<int> label(screenPixels, -1), queue, members;
        bool changed = false;
        for (int i = 0; i < screenPixels; ++i) {
            if (label[std::size_t(i)] >= 0) continue;
            const int c = s[std::size_t(i)];
            members.assign(1, i);
            label[std::size_t(i)] = i;
            std::array<int, 16> around{};
            for (std::size_t m = 0; m < members.size(); ++m)
                forNeighbours(members[m], [&](int q) {
                    if (s[std::size_t(q)] != c) {
                        ++around[s[std::size_t(q)] & 15];
                    } else if (label[std::size_t(q)] < 0) {
                        label[std::size_t(q)] = i;
                        members.push_back(q);
                    }
                });
            if (int(members.size()) >= smallest) continue;
            const int to = int(std::max_element(around.begin(), around.end()) - around.begin());
            if (around[std::size_t(to)] == 0) continue;
            for (int p : members) s[std::size_t(p)] = std::uint8_t(to);
            changed = true;
        }
        if (!changed) break;
    }
    return s;
}

// The stream with each run of brush plots and each fill of many seeds cut
// into actions of a few points, so that a stream cut at an action under a
// budget can stop within them.
Stream finelyCut(const Stream& stream) {
    constexpr std::size_t points = 8;
    Stream out;
    bool spray = false;
    for (const Codes& a : stream) {
        if (a[0] == code::brushStyle) spray = (a[1] & 0x20) != 0;
        const std::size_t point = a[0] == code::plotBrush ? (spray ? 3 : 2) : a[0] == code::fill ? 2 : 0;
        if (point == 0 || a.size() <= 1 + points * point) {
            out.push_back(a);
            continue;
        }
        for (std::size_t from = 1; from < a.size(); from += points * point) {
            Codes part{a[0]};
            part.insert(part.end(), a.begin() + long(from), a.begin() + long(std::min(a.size(), from + points * point)));
            out.push_back(std::move(part));
        }
    }
    return out;
}

}  // namespace

std::size_t streamBytes(const Stream& stream) {
    std::size_t n = 0;
    for (const Codes& a : stream) n += a.size();
    return n;
}

void countEqual(const Codes& codes, const Screen& visual, const Screen* priority, int& visualEqual,
                int& priorityEqual) {
    auto canvas = std::make_unique<picture::Canvas>();
    picture::renderCodes(*canvas, codes);
    visualEqual = priorityEqual = 0;
    for (int i = 0; i < screenPixels; ++i) {
        const int offset = 2 * (i % width) + 320 * (i / width);
        visualEqual += canvas->picture[std::size_t(offset)] == visual[std::size_t(i)];
        priorityEqual += priority ? canvas->priority[std::size_t(offset)] == (*priority)[std::size_t(i)]
                                  : canvas->priority[std::size_t(offset)] == picture::unpaintedPriority;
    }
}

std::optional<Result> traceScreens(const Screen& visual, const Screen* priority, const Options& options,
                                   std::string* error, bool* stopped) {
    if (stopped) *stopped = false;
    // The progress callback asked to stop: within a trace or between two.
    auto stoppedNow = [&] {
        if (stopped) *stopped = true;
        return std::nullopt;
    };
    auto stop = [&](double done) { return options.progress && !options.progress(done); };
    const std::optional<Stream> plain = traceBoth(visual, priority, options);
    if (!plain) return stoppedNow();
    // The top layer is looked for unless the budget is far below the plain
    // trace (it has saved at most two fifths of it on the benchmark's
    // images), where cutting the exact stream seldom wins and the search
    // would double the time. Whenever it is looked for, the plain trace
    // stays a candidate too, so that the candidates of a larger budget hold
    // those of a smaller one.
    std::optional<Stream> layered;
    if (options.topLayer &&
        (options.budget < 0 || 10 * std::size_t(options.budget) >= 6 * streamBytes(*plain))) {
        layered = withTopLayer(visual, priority, options, *plain);
        if (!layered) return stoppedNow();
    }
    const Stream& exact = layered ? *layered : *plain;
    auto finish = [&](Codes codes) {
        Result result;
        result.codes = std::move(codes);
        countEqual(result.codes, visual, priority, result.visualEqual, result.priorityEqual);
        result.exact = result.visualEqual == screenPixels && result.priorityEqual == screenPixels;
        return result;
    };
    if (options.budget < 0 || streamBytes(exact) <= std::size_t(options.budget)) return finish(flatten(exact));

    std::size_t colourBytes = 0;
    for (const Codes& a : *plain)
        if (a[0] <= code::priorityOff) colourBytes += a.size();
    if (std::size_t(options.budget) < colourBytes) {
        if (error)
            *error = "a budget of " + std::to_string(options.budget) + " bytes is too small for the colour codes alone (" +
                     std::to_string(colourBytes) + " bytes)";
        return std::nullopt;
    }

    // The candidates: the exact streams and the streams of simplified
    // targets, the same whatever the budget (but for the top layer above),
    // so that more budget is never worse. Each is cut after every action (runs of plots and fills after
    // every few points) and scored.
    std::vector<int> sizes = options.effort <= 1   ? std::vector<int>{4, 16, 64}
                             : options.effort == 2 ? std::vector<int>{2, 4, 8, 16, 32, 64, 128}
                                                   : std::vector<int>{2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 256};
    const std::size_t budget = std::size_t(options.budget);
    Codes bestCodes;
    int bestScore = -1;
    auto score = [&](const Stream& stream) {
        auto canvas = clearedCanvas();
        std::size_t bytes = 0;
        Codes codes;
        int s = equalPixels(*canvas, visual, priority);
        if (s > bestScore || (s == bestScore && codes.size() < bestCodes.size())) {
            bestScore = s;
            bestCodes.clear();
        }
        for (const Codes& a : finelyCut(stream)) {
            if (bytes + a.size() > budget) break;
            bytes += a.size();
            codes.insert(codes.end(), a.begin(), a.end());
            runAction(*canvas, a);
            s = equalPixels(*canvas, visual, priority);
            if (s > bestScore || (s == bestScore && codes.size() < bestCodes.size())) {
                bestScore = s;
                bestCodes = codes;
            }
        }
    };
    score(exact);
    if (layered) score(*plain);
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        if (stop(double(k) / double(sizes.size()))) return stoppedNow();
        const Screen v = simplified(visual, sizes[k]);
        Screen p;
        if (priority) p = simplified(*priority, sizes[k]);
        const std::optional<Stream> candidate = traceBoth(v, priority ? &p : nullptr, options);
        if (!candidate) return stoppedNow();
        Stream stream = *candidate;
        score(stream);
        // The simplified picture with the pixels it got wrong plotted after
        // it, the way most of the budget gains most pixels.
        plotWhatDiffers(stream, visual, priority, options.inserted);
        score(stream);
    }
    return finish(bestCodes);
}

}  // namespace trace

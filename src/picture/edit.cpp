/*
 * Finds, decodes and rewrites the actions of a picture's byte stream. Bytes of 0xF0 and up mark
 * where actions start, so the span functions scan for them, and patternInForce looks back for the
 * brush pattern that decides how a plot's bytes are laid out. pointBytes maps points to argument
 * positions, which reading, moving and shifting share; relative lines, whose points are sums of
 * steps, are decoded apart and encoded again by linesThrough when a point moves. Hexadecimal text
 * is test-rendered before its codes are handed back, and withBrushContext wraps codes to be
 * inserted so that the brush pattern stays right on both sides.
 */
#include "picture/edit.h"
#include "picture/linklist.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <set>

#include "picture/agicode.h"
#include "picture/codes.h"

namespace picture {

namespace {

// Set in a pattern code when each plot carries a texture byte in front of its x and y.
constexpr std::uint8_t sprayBit = 0x20;

// Where each point of an action stands in its argument bytes: the index of
// its x and of its y (counted from the first argument). The vertices of a
// corner line share their bytes with their neighbours.
struct PointBytes {
    std::size_t x, y;
};

// Relative lines give nothing here, since their later points are not stored as bytes;
// relativePoints handles those.
std::vector<PointBytes> pointBytes(const Codes& action, std::uint8_t pattern) {
    std::vector<PointBytes> out;
    if (action.empty()) return out;
    const std::size_t n = action.size() - 1;
    switch (action[0]) {
        case code::yCorner:
        case code::xCorner: {
            if (n < 2) break;
            out.push_back({0, 1});
            // The first byte after the start is a y for a line that goes down
            // first, an x for one that goes across first; then they alternate.
            const bool yFirst = action[0] == code::yCorner;
            for (std::size_t k = 2; k < n; ++k) {
                // For F4 with arguments x y y2 x2, k = 2 is a y and gives {0, 2}, then k = 3 is an
                // x and gives {3, 2}. Each new vertex takes its other coordinate from the one
                // before.
                const bool isY = ((k - 2) % 2 == 0) == yFirst;
                const PointBytes last = out.back();
                out.push_back(isY ? PointBytes{last.x, k} : PointBytes{k, last.y});
            }
            break;
        }
        case code::absoluteLine:
        case code::fill:
            // A last x without its y makes no point.
            for (std::size_t k = 0; k + 1 < n; k += 2) out.push_back({k, k + 1});
            break;
        case code::plotBrush: {
            const std::size_t texture = (pattern & sprayBit) ? 1 : 0;
            // With texture bytes the layout is t x y t x y, so six arguments give {1, 2} and {4,
            // 5}; without them the pairs start at 0 and follow each other directly.
            for (std::size_t k = texture; k + 1 < n; k += 2 + texture) out.push_back({k, k + 1});
            break;
        }
        default: break;
    }
    return out;
}

// A relative line's displacement byte: a sign bit and a magnitude of 0 to 7
// in each half. Across, -7 would make an action code of the byte.
bool displacementFits(int dx, int dy) { return dx >= -6 && dx <= 7 && dy >= -7 && dy <= 7; }

// Needs a step that displacementFits accepts, as a larger magnitude would spill into the sign bit.
// A step of (-3, 2) becomes 0x80 | 0x30 | 0x02 = 0xB2.
std::uint8_t displacementByte(int dx, int dy) {
    return std::uint8_t((dx < 0 ? 0x80 | (-dx << 4) : dx << 4) | (dy < 0 ? 0x08 | -dy : dy));
}

// The reverse of displacementByte: 0xB2 has 0xB in its upper half, sign bit and 3, so dx is -3,
// and dy is 2.
void displacement(std::uint8_t d, int& dx, int& dy) {
    dx = d >> 4;
    if (dx & 8) dx = -(dx & 7);
    dy = d & 0x0F;
    if (dy & 8) dy = -(dy & 7);
}

std::vector<Point> relativePoints(const Codes& action) {
    std::vector<Point> out;
    if (action.size() < 3) return out;
    // The pen's position is a byte, as the renderer keeps it.
    std::uint8_t x = action[1], y = action[2];
    out.push_back({x, y});
    for (std::size_t k = 3; k < action.size(); ++k) {
        int dx, dy;
        displacement(action[k], dx, dy);
        // The sum wraps modulo 256: 2 with a step of -5 gives 253.
        x = std::uint8_t(x + dx);
        y = std::uint8_t(y + dy);
        out.push_back({x, y});
    }
    return out;
}

std::uint8_t byteOf(int v) { return std::uint8_t(std::clamp(v, 0, 255)); }

}  // namespace

// The spans follow each other without gaps and cover the whole stream, which spanAt relies on.
std::vector<Span> actionSpans(const Codes& codes) {
    std::vector<Span> spans;
    std::size_t i = 0;
    while (i < codes.size()) {
        // The first byte of a span is taken untested, so the loop moves on even when the stream
        // starts with a stray argument byte.
        std::size_t end = i + 1;
        while (end < codes.size() && !isAction(codes[end])) ++end;
        spans.push_back({i, end});
        i = end;
    }
    return spans;
}

std::size_t spanAt(const std::vector<Span>& spans, std::size_t index) {
    // Finds the first span whose end lies behind the index. With spans {0, 3} and {3, 5}, index 3
    // is not below the first end, so the answer is 1.
    const auto it = std::upper_bound(spans.begin(), spans.end(), index,
                                     [](std::size_t i, const Span& s) { return i < s.end; });
    return std::size_t(it - spans.begin());
}

Span spanHolding(std::span<const std::uint8_t> codes, std::size_t index) {
    const std::size_t n = codes.size();
    if (index >= n) return {n, n};
    // A span starts at the first byte and at every action code after it.
    std::size_t start = index;
    while (start > 0 && !isAction(codes[start])) --start;
    std::size_t end = index + 1;
    while (end < n && !isAction(codes[end])) ++end;
    return {start, end};
}

std::size_t actionBoundary(std::span<const std::uint8_t> codes, std::size_t index) {
    if (index >= codes.size()) return codes.size();
    const Span s = spanHolding(codes, index);
    return s.start == index ? index : s.end;
}

std::optional<std::size_t> lastOf(const Codes& codes, std::uint8_t code, std::size_t limit) {
    const std::size_t n = std::min(limit, codes.size());
    // Returning early also keeps an empty vector's data pointer, which may be null, away from
    // memrchr.
    if (n == 0) return std::nullopt;
    // The C library's search from the end (glibc and the page's C library
    // both have it).
    const void* found = memrchr(codes.data(), code, n);
    if (!found) return std::nullopt;
    return std::size_t(static_cast<const std::uint8_t*>(found) - codes.data());
}

std::uint8_t patternInForce(const Codes& codes, std::size_t index) {
    // The last pattern code with its argument in front of the index.
    const std::size_t limit = std::min(index, codes.size());
    if (limit < 2) return 0;
    // The search stops one byte short of the limit so that the argument also lies in front of the
    // index. For index 5 a pattern code at 3 counts, with its argument at 4, but one at 4 does
    // not.
    const auto at = lastOf(codes, code::brushStyle, limit - 1);
    return at ? codes[*at + 1] : 0;
}

namespace {
constexpr std::size_t compareBlock = 1024;
}

std::size_t sameFront(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i + compareBlock <= n && std::memcmp(a.data() + i, b.data() + i, compareBlock) == 0) i += compareBlock;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Counted without a bound, the back may overlap what sameFront counted: for AA against AAA both
// give 2, though the shorter stream has only two bytes. `most` lets the caller rule that out.
std::size_t sameBack(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::size_t most) {
    const std::size_t n = std::min({a.size(), b.size(), most});
    const std::uint8_t* const ea = a.data() + a.size();
    const std::uint8_t* const eb = b.data() + b.size();
    std::size_t i = 0;
    // Each block ends i bytes before the end of its stream, and the length test comes first so
    // that memcmp never reads in front of the start.
    while (i + compareBlock <= n && std::memcmp(ea - i - compareBlock, eb - i - compareBlock, compareBlock) == 0)
        i += compareBlock;
    while (i < n && ea[-1 - std::ptrdiff_t(i)] == eb[-1 - std::ptrdiff_t(i)]) ++i;
    return i;
}

std::vector<ActionIn> actionsWithin(const Codes& codes, std::size_t first, std::size_t end) {
    std::vector<ActionIn> out;
    const std::size_t n = std::min(end, codes.size());
    if (first >= n) return out;
    // The first action that starts at or after `first`.
    const Span around = spanHolding(codes, first);
    // When `first` falls inside an action, that action is not wholly in the range, so the walk
    // starts behind it.
    std::size_t at = around.start == first ? first : around.end;
    std::uint8_t pattern = patternInForce(codes, at);
    std::size_t seen = at;  // pattern is the one in force in front of `seen`
    while (at < n) {
        const Span s = spanHolding(codes, at);
        // An action cut by `end` is left out, and every later one would reach further still.
        if (s.end > n) break;
        // A pattern code at i counts from i + 2 on.
        for (std::size_t i = seen == 0 ? 0 : seen - 1; i + 1 < at; ++i)
            if (codes[i] == code::brushStyle) pattern = codes[i + 1];
        // The scan above starts one byte in front of `seen` because a pattern code there has its
        // argument at `seen` and could not count before. Moving `seen` along lets each byte be
        // scanned once instead of looking back anew for every action.
        seen = at;
        out.push_back({s, pattern});
        at = s.end;
    }
    return out;
}

std::vector<Point> actionPoints(const Codes& action, std::uint8_t pattern) {
    if (!action.empty() && action[0] == code::relativeLine) return relativePoints(action);
    std::vector<Point> out;
    // The positions count from the first argument, so 1 is added to step over the action code.
    for (const PointBytes& p : pointBytes(action, pattern)) out.push_back({action[1 + p.x], action[1 + p.y]});
    return out;
}

Box boundingBox(const std::vector<Point>& points) {
    Box b;
    // The default box has right -1 and left 0, which is what Box::empty tests for.
    if (points.empty()) return b;
    b = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const Point& p : points) {
        b.left = std::min(b.left, p.x);
        b.right = std::max(b.right, p.x);
        b.top = std::min(b.top, p.y);
        b.bottom = std::max(b.bottom, p.y);
    }
    return b;
}

Point clampToPicture(Point p) { return {std::clamp(p.x, 0, picWidth - 1), std::clamp(p.y, 0, picHeight - 1)}; }

// Picks the cheapest split of the path into runs by dynamic programming, then walks the choices
// back and writes the runs out in order.
Rewrite linesThrough(const std::vector<Point>& points) {
    Rewrite r;
    if (points.empty()) return r;
    const std::size_t m = points.size() - 1;  // segments
    if (m == 0) {
        r.codes = {code::relativeLine, byteOf(points[0].x), byteOf(points[0].y)};
        return r;
    }
    auto fits = [&](std::size_t s) {
        return displacementFits(points[s + 1].x - points[s].x, points[s + 1].y - points[s].y);
    };
    // best[j]: the fewest bytes that draw the first j segments; each run of
    // segments is one relative line (when all of its steps fit) or one
    // absolute line. A run of j - i segments costs 3 + (j - i) bytes as a
    // relative line, 1 + 2 (j - i + 1) as an absolute one.
    const std::size_t none = SIZE_MAX;
    // from[j] is the point where the last run of the best answer for j begins; relative[j] tells
    // that run's kind.
    std::vector<std::size_t> best(m + 1, none), from(m + 1, 0);
    std::vector<bool> relative(m + 1, false);
    best[0] = 0;
    for (std::size_t j = 1; j <= m; ++j) {
        for (std::size_t i = j; i-- > 0;) {
            if (best[i] == none) continue;
            bool allFit = true;
            for (std::size_t s = i; s < j && allFit; ++s) allFit = fits(s);
            const std::size_t asRelative = allFit ? best[i] + 3 + (j - i) : none;
            // Every run writes its own start point, so splitting costs bytes. For x = 0, 5, 50, 55
            // on one row the middle step does not fit: one absolute line takes 1 + 2 * 4 = 9
            // bytes, while relative, absolute, relative would take 4 + 5 + 4 = 13.
            const std::size_t asAbsolute = best[i] + 1 + 2 * (j - i + 1);
            // At equal cost a relative last run replaces an absolute one. Between two relative
            // runs the one found first, the shorter, stays.
            if (asRelative < best[j] || (asRelative == best[j] && asRelative != none && !relative[j])) {
                best[j] = asRelative;
                from[j] = i;
                relative[j] = true;
            }
            if (asAbsolute < best[j]) {
                best[j] = asAbsolute;
                from[j] = i;
                relative[j] = false;
            }
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::vector<bool> kinds;
    // Follows the choices from the last point to the first, so the runs come out backwards and are
    // reversed below.
    for (std::size_t j = m; j > 0; j = from[j]) {
        runs.emplace_back(from[j], j);
        kinds.push_back(relative[j]);
    }
    std::reverse(runs.begin(), runs.end());
    std::reverse(kinds.begin(), kinds.end());
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const auto [i, j] = runs[k];
        if (kinds[k]) {
            r.codes.insert(r.codes.end(), {code::relativeLine, byteOf(points[i].x), byteOf(points[i].y)});
            for (std::size_t s = i; s < j; ++s)
                r.codes.push_back(displacementByte(points[s + 1].x - points[s].x, points[s + 1].y - points[s].y));
        } else {
            r.codes.push_back(code::absoluteLine);
            // Goes up to and including j, since an absolute line stores its start as well as the
            // end of each segment.
            for (std::size_t s = i; s <= j; ++s) r.codes.insert(r.codes.end(), {byteOf(points[s].x), byteOf(points[s].y)});
        }
    }
    // The kind counts as kept only when a single relative line draws everything.
    r.kindChanged = runs.size() != 1 || !kinds[0];
    return r;
}

Rewrite movePoint(const Codes& action, std::uint8_t pattern, std::size_t index, Point to) {
    to = clampToPicture(to);
    if (!action.empty() && action[0] == code::relativeLine) {
        std::vector<Point> points = relativePoints(action);
        if (index >= points.size()) return {action, false};
        // Working on decoded points keeps the others in place, as just the steps next to the moved
        // point change. For F7 10 10 33 33, moving point 1 from (19, 19) to (20, 18) gives F7 10
        // 10 42 24.
        points[index] = to;
        return linesThrough(points);
    }
    const std::vector<PointBytes> bytes = pointBytes(action, pattern);
    Rewrite r{action, false};
    if (index >= bytes.size()) return r;
    // On a corner line these bytes also belong to the neighbouring vertices, which is how they
    // follow along. The clamped values stay below 0xF0, so neither can turn into an action code.
    r.codes[1 + bytes[index].x] = std::uint8_t(to.x);
    r.codes[1 + bytes[index].y] = std::uint8_t(to.y);
    return r;
}

Rewrite shiftAction(const Codes& action, std::uint8_t pattern, int dx, int dy) {
    Rewrite r{action, false};
    if (action.empty()) return r;
    if (action[0] == code::relativeLine) {
        // The steps stay; only the start moves.
        if (action.size() >= 3) {
            r.codes[1] = byteOf(action[1] + dx);
            r.codes[2] = byteOf(action[2] + dy);
        }
        return r;
    }
    // Neighbouring corner vertices name the same byte, and the sets list it once: F4 with four
    // arguments gives xs {0, 3} and ys {1, 2}. Bytes in neither set, such as textures, keep their
    // values.
    std::set<std::size_t> xs, ys;
    for (const PointBytes& p : pointBytes(action, pattern)) {
        xs.insert(p.x);
        ys.insert(p.y);
    }
    for (std::size_t k : xs) r.codes[1 + k] = byteOf(action[1 + k] + dx);
    for (std::size_t k : ys) r.codes[1 + k] = byteOf(action[1 + k] + dy);
    return r;
}

void shiftLimits(const Box& box, int& dx, int& dy) {
    // Without points there is nothing to keep inside, so the shift stays as asked.
    if (box.empty()) return;
    // A box from x 10 to 150 may move by -10 to 9, so a dx of 20 becomes 9.
    dx = std::clamp(dx, -box.left, picWidth - 1 - box.right);
    dy = std::clamp(dy, -box.top, picHeight - 1 - box.bottom);
    // A point already outside the picture (a damaged file) moves no further out.
    if (box.left < 0 || box.right >= picWidth) dx = 0;
    if (box.top < 0 || box.bottom >= picHeight) dy = 0;
}

std::string codesText(const Codes& codes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // The separator goes in front of a byte, so a new line begins at each action code except
        // at the very start of the text.
        if (i > 0) out += isAction(codes[i]) ? '\n' : ' ';
        out += hex[codes[i] >> 4];
        out += hex[codes[i] & 15];
    }
    if (!out.empty()) out += '\n';
    return out;
}

std::optional<Codes> codesFromText(const std::string& text, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<Codes> {
        if (error) *error = why;
        return std::nullopt;
    };
    Codes codes;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c) || c == ',') {
            ++i;
            continue;
        }
        if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
        std::size_t end = i;
        while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
        // Catches any other character, and also a 0x with no digit behind it.
        if (end == i) return fail("not hexadecimal picture codes");
        if ((end - i) % 2 != 0) {
            // A lone digit is one byte, so 0x5 reads as 5, but a run such as 123 could be split in
            // two ways and is refused.
            if (end - i != 1) return fail("an odd number of hexadecimal digits");
            codes.push_back(std::uint8_t(std::stoi(text.substr(i, 1), nullptr, 16)));
        } else {
            for (std::size_t k = i; k < end; k += 2)
                codes.push_back(std::uint8_t(std::stoi(text.substr(k, 2), nullptr, 16)));
        }
        i = end;
        // Tested after each run of digits, so overlong text is given up early. A closing FF still
        // counts here.
        if (codes.size() > maxPictureFileSize) return fail("more codes than a picture holds");
    }
    // Done before the test for emptiness, so text holding just FF is reported as having no codes.
    if (!codes.empty() && codes.back() == code::pictureEnd) codes.pop_back();
    if (codes.empty()) return fail("no picture codes");
    if (!isAction(codes[0])) return fail("the codes do not start with an action");
    // Must come before checkPicture, whose rendering stops without complaint at FF and would leave
    // the codes behind it unchecked.
    if (std::find(codes.begin(), codes.end(), code::pictureEnd) != codes.end()) return fail("FF inside the codes");
    if (const auto unknown = checkPicture(codes))
        return fail("an unknown picture code at byte " + std::to_string(unknown->offset));
    return codes;
}

// Example: the pattern at `at` is 05 and FA 10 20 was drawn with 12. The result is F9 12 FA 10 20,
// followed by F9 05 if a plot comes next in `codes` before any pattern action.
Codes withBrushContext(const Codes& codes, std::size_t at, const Codes& inserted, std::uint8_t pattern) {
    at = std::min(at, codes.size());
    const std::uint8_t here = patternInForce(codes, at);
    // In front: the pattern the first plots were drawn with.
    bool needsPattern = false;
    for (std::size_t i = 0; i < inserted.size(); ++i) {
        // Whichever comes first decides: a pattern action makes the later plots independent of
        // where the codes are put.
        if (inserted[i] == code::brushStyle) break;
        if (inserted[i] == code::plotBrush) {
            needsPattern = pattern != here;
            break;
        }
    }
    Codes out;
    // Room for the two pattern actions, two bytes each, that may be added.
    out.reserve(inserted.size() + 4);
    if (needsPattern) {
        out.push_back(code::brushStyle);
        out.push_back(pattern);
    }
    for (std::uint8_t c : inserted) out.push_back(c);
    // Behind: the pattern in force here again, for the plots that follow.
    const std::uint8_t after = patternInForce(out, out.size());
    // patternInForce also gives 0 when `out` holds no pattern action, and in that case the pattern
    // at `at` simply stays in force, so the two must be told apart.
    const bool setsPattern = std::find(out.begin(), out.end(), code::brushStyle) != out.end();
    if (setsPattern && after != here) {
        for (std::size_t i = at; i < codes.size(); ++i) {
            // The codes that follow set their own pattern before plotting, so nothing needs
            // restoring.
            if (codes[i] == code::brushStyle) break;
            if (codes[i] == code::plotBrush) {
                out.push_back(code::brushStyle);
                out.push_back(here);
                break;
            }
        }
    }
    return out;
}

}  // namespace picture

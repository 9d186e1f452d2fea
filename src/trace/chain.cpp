// Chains of vertices written as line actions: each run of steps as the
// shortest of an absolute line, a relative line or a corner line.
#include "trace/parts.h"

#include "picture/agicode.h"

namespace trace {

namespace code = picture::code;

// Splits the chain into the runs that take the fewest bytes: best[i] is the cost of drawing up to
// vertex i, from[i] the vertex where its last run starts, kind[i] that run's form (0 absolute, 1
// relative, 2 corner). The choices are then followed back from the last vertex. v needs at least
// one vertex; one alone writes nothing.
void encodeChain(const std::vector<Pt>& v, Stream& out) {
    const int n = int(v.size()) - 1;
    constexpr int window = 256;
    std::vector<int> best(std::size_t(n + 1), 1 << 30), from(std::size_t(n + 1), 0), kind(std::size_t(n + 1), 0);
    best[0] = 0;
    auto dx = [&](int k) { return v[std::size_t(k)].x - v[std::size_t(k - 1)].x; };
    auto dy = [&](int k) { return v[std::size_t(k)].y - v[std::size_t(k - 1)].y; };
    for (int i = 1; i <= n; ++i) {
        bool allSmall = true, corner = true;
        // Going backwards adds one step to the front of the run, so both flags need only that step
        // checked. The window bounds the work on long chains.
        for (int j = i - 1; j >= 0 && j >= i - window; --j) {
            const int k = j + 1;  // the first step of the run j..i
            allSmall = allSmall && smallStep(dx(k), dy(k));
            const bool axis = dx(k) == 0 || dy(k) == 0;
            // Corner steps must alternate between across and down.
            if (!axis)
                corner = false;
            else if (corner && k < i && (dx(k) == 0) == (dx(k + 1) == 0))
                corner = false;
            const int steps = i - j;
            auto consider = [&](int cost, int what) {
                if (best[std::size_t(j)] + cost < best[std::size_t(i)]) {
                    best[std::size_t(i)] = best[std::size_t(j)] + cost;
                    from[std::size_t(i)] = j;
                    kind[std::size_t(i)] = what;
                }
            };
            // The code and start vertex take 3 bytes: three small steps cost 9 as absolute, 6 as
            // relative.
            consider(3 + 2 * steps, 0);
            if (allSmall) consider(3 + steps, 1);
            if (corner) consider(3 + steps, 2);
        }
    }
    Stream actions;
    for (int i = n; i > 0; i = from[std::size_t(i)]) {
        const int j = from[std::size_t(i)];
        Codes a;
        const Pt s = v[std::size_t(j)];
        if (kind[std::size_t(i)] == 0) {
            a = {code::absoluteLine};
            for (int k = j; k <= i; ++k) {
                a.push_back(std::uint8_t(v[std::size_t(k)].x));
                a.push_back(std::uint8_t(v[std::size_t(k)].y));
            }
        } else if (kind[std::size_t(i)] == 1) {
            a = {code::relativeLine, std::uint8_t(s.x), std::uint8_t(s.y)};
            for (int k = j + 1; k <= i; ++k) {
                const int x = dx(k), y = dy(k);
                // Across in the high four bits, down in the low, 8 marking a negative: (-2, 3)
                // gives 0xA3.
                a.push_back(std::uint8_t(((x < 0 ? 8 - x : x) << 4) | (y < 0 ? 8 - y : y)));
            }
        } else {
            // The first step's direction picks the code; each later byte is just the coordinate
            // that changes.
            a = {dx(j + 1) == 0 ? code::yCorner : code::xCorner, std::uint8_t(s.x), std::uint8_t(s.y)};
            for (int k = j + 1; k <= i; ++k)
                a.push_back(std::uint8_t(dx(k) == 0 ? v[std::size_t(k)].y : v[std::size_t(k)].x));
        }
        actions.push_back(std::move(a));
    }
    // The runs were gathered last first.
    out.insert(out.end(), actions.rbegin(), actions.rend());
}

}  // namespace trace

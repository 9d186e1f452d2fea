// Fuzzes the tracer from memory: a small image of the sixteen colours, maybe
// a priority image and a budget, all from the bytes. The codes must be well
// formed and within the budget, their rendering must have exactly as many
// pixels equal as the tracer claims, and without a budget be exact.
#include <cstdint>
#include <string>

#include "picture/agicode.h"
#include "trace/trace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    // Header: width, height, left, top, flags (bit 0 priority, bit 1 budget),
    // budget byte (times 8); then one colour a nibble, row by row.
    const int w = 1 + data[0] % 48, h = 1 + data[1] % 48, left = data[2] % 160, top = data[3] % 168;
    const bool withPriority = data[4] & 1, withBudget = data[4] & 2;
    const long budget = long(data[5]) * 8;
    std::size_t at = 12;  // nibbles read so far (past the header)
    auto nibble = [&]() -> std::uint8_t {
        const std::size_t byte = at / 2;
        const std::uint8_t v = byte < size ? std::uint8_t((at & 1 ? data[byte] >> 4 : data[byte]) & 15) : 15;
        ++at;
        return v;
    };
    trace::Screen visual(trace::screenPixels, 15), priority(trace::screenPixels, 4);
    for (trace::Screen* s : {&visual, &priority}) {
        if (s == &priority && !withPriority) break;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t c = nibble();
                if (left + x < 160 && top + y < 168) (*s)[std::size_t(left + x + 160 * (top + y))] = c;
            }
    }
    trace::Options options;
    options.effort = 1;
    if (withBudget) options.budget = budget;
    std::string error;
    auto result = trace::traceScreens(visual, withPriority ? &priority : nullptr, options, &error);
    if (!result) {
        if (!withBudget || error.empty()) __builtin_trap();
        return 0;
    }
    if (picture::checkPicture(result->codes)) __builtin_trap();
    for (std::uint8_t b : result->codes)
        if (b == 0xFF) __builtin_trap();
    if (withBudget && long(result->codes.size()) > budget) __builtin_trap();
    int v = 0, p = 0;
    trace::countEqual(result->codes, visual, withPriority ? &priority : nullptr, v, p);
    if (v != result->visualEqual || p != result->priorityEqual) __builtin_trap();
    if (result->exact != (v == trace::screenPixels && p == trace::screenPixels)) __builtin_trap();
    if (!withBudget && !result->exact) __builtin_trap();
    return 0;
}

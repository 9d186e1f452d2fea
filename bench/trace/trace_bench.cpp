// The tracer measured: renders of pictures made by Tandrel (the tests'
// fixture pictures and generated scenes) traced back, their bytes against
// the picture file's; and a photo-like image reduced to the sixteen colours,
// traced within budgets of 4, 8 and 16 KB. One process, one core; the times
// are the processor time of the trace. The bytes of the traced pictures are
// split by kind of action (colour codes, lines, fills, brush plots); with
// TANDREL_TRACE_DUMP set to a folder, each picture and its trace are
// written there to render; with TANDREL_TRACE_ONLY set, only the pictures
// whose names hold it are traced (to profile one).
//   build/tandrel_trace_bench [SOURCE_DIR] [EFFORT] [PHOTO]
#include <ctime>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pictures.h"
#include "picture/agicode.h"
#include "reference/picture_classes.h"
#include <algorithm>
#include "trace/trace.h"

namespace {

struct Screens {
    trace::Screen visual, priority;
};

Screens renderScreens(const trace::Codes& codes) {
    auto canvas = std::make_unique<picture::Canvas>();
    picture::renderCodes(*canvas, codes);
    Screens s{trace::Screen(trace::screenPixels), trace::Screen(trace::screenPixels)};
    for (int i = 0; i < trace::screenPixels; ++i) {
        const std::size_t offset = std::size_t(2 * (i % 160) + 320 * (i / 160));
        s.visual[std::size_t(i)] = canvas->picture[offset];
        s.priority[std::size_t(i)] = canvas->priority[offset];
    }
    return s;
}

// The processor time of this thread: the trace's own work, which a busy
// machine slows less than the wall clock.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The bytes of each kind of action in a stream of codes: colour codes
// (and switching off), lines, fills, brush plots (with the style codes).
struct Spent {
    std::size_t colour = 0, lines = 0, fills = 0, brushes = 0;
};

Spent spent(const trace::Codes& codes) {
    Spent s;
    std::uint8_t action = 0;
    for (std::uint8_t b : codes) {
        if (b >= 0xF0) action = b;
        if (action <= 0xF3) ++s.colour;
        else if (action <= 0xF7) ++s.lines;
        else if (action == 0xF8) ++s.fills;
        else ++s.brushes;
    }
    return s;
}

// A photo-like image: a sky gradient, a sun, hills, a house, noise; as a
// tracing image's picture area of 216 colours (a 6x6x6 cube).
std::vector<std::uint8_t> photo(std::vector<image::Rgb>& palette) {
    palette.clear();
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) palette.push_back({std::uint8_t(r * 51), std::uint8_t(g * 51), std::uint8_t(b * 51)});
    std::vector<std::uint8_t> area(320 * 168);
    benchpic::Random rnd(28);
    for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 320; ++x) {
            double r = 90 + y * 0.6, g = 140 + y * 0.5, b = 250 - y * 0.4;
            if (std::hypot(x - 240.0, y - 35.0) < 22) r = 250, g = 220, b = 60;
            const double hill = 100 + 18 * std::sin(x / 40.0) + 8 * std::sin(x / 13.0);
            if (y > hill) r = 40 + (y - hill), g = 120 + 0.5 * (y - hill) + 20 * std::sin(x / 7.0), b = 40;
            if (x > 60 && x < 140 && y > 80 && y < 140) r = 170, g = 90, b = 60;
            if (x > 90 && x < 110 && y > 110 && y < 140) r = 80, g = 50, b = 30;
            r += rnd.between(-20, 20), g += rnd.between(-20, 20), b += rnd.between(-20, 20);
            auto level = [](double v) { return std::max(0, std::min(5, int(std::lround(v / 51)))); };
            area[std::size_t(x + 320 * y)] = std::uint8_t(level(r) * 36 + level(g) * 6 + level(b));
        }
    return area;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string source = argc > 1 ? argv[1] : ".";
    trace::Options options;
    options.effort = argc > 2 ? std::atoi(argv[2]) : 2;

    std::vector<std::pair<std::string, trace::Codes>> pictures;
    for (const char* name : {"render_lines", "render_scene", "render_brushes"}) {
        std::ifstream in(source + "/tests/golden/" + name + ".pic", std::ios::binary);
        trace::Codes bytes((std::istreambuf_iterator<char>(in)), {});
        if (bytes.empty()) {
            std::fprintf(stderr, "%s/tests/golden/%s.pic: not found (give the source folder)\n", source.c_str(), name);
            return 1;
        }
        pictures.emplace_back(std::string("fixture ") + name, picture::pictureCodes(bytes));
    }
    pictures.emplace_back("generated large scene", benchpic::largePicture());
    int n = 0;
    for (const auto& codes : classes::fillHeavy()) pictures.emplace_back("generated fills " + std::to_string(++n), codes);
    n = 0;
    for (const auto& codes : classes::longLines()) pictures.emplace_back("generated lines " + std::to_string(++n), codes);
    n = 0;
    for (const auto& codes : classes::brushHeavy()) pictures.emplace_back("generated brushes " + std::to_string(++n), codes);

    std::printf("| image | picture file | traced | ratio | exact | time | colour | lines | fills | brushes |\n"
                "|---|---:|---:|---:|---|---:|---:|---:|---:|---:|\n");
    std::size_t originalTotal = 0, tracedTotal = 0;
    double timeTotal = 0;
    Spent spentTotal;
    for (const auto& [name, codes] : pictures) {
        if (const char* only = std::getenv("TANDREL_TRACE_ONLY"); only && name.find(only) == std::string::npos) continue;
        const Screens s = renderScreens(codes);
        const double start = cpuSeconds();
        auto result = trace::traceScreens(s.visual, &s.priority, options);
        const double t = cpuSeconds() - start;
        const std::size_t original = codes.size() + 1, traced = result->codes.size() + 1;
        originalTotal += original;
        tracedTotal += traced;
        timeTotal += t;
        const Spent sp = spent(result->codes);
        spentTotal.colour += sp.colour, spentTotal.lines += sp.lines, spentTotal.fills += sp.fills,
            spentTotal.brushes += sp.brushes;
        std::printf("| %s | %zu | %zu | %.2f | %s | %.3f s | %zu | %zu | %zu | %zu |\n", name.c_str(), original, traced,
                    double(traced) / double(original), result->exact ? "yes" : "NO", t, sp.colour, sp.lines, sp.fills,
                    sp.brushes);
        if (const char* dump = std::getenv("TANDREL_TRACE_DUMP")) {
            // The picture and its trace as files, to render and compare.
            std::string file = std::string(dump) + "/" + name;
            std::replace(file.begin() + long(std::string(dump).size()) + 1, file.end(), ' ', '_');
            for (const auto& [suffix, c] : {std::pair{".pic", codes}, std::pair{".traced.pic", result->codes}}) {
                std::ofstream out(file + suffix, std::ios::binary);
                out.write(reinterpret_cast<const char*>(c.data()), std::streamsize(c.size()));
                out.put(char(0xFF));
            }
        }
    }
    std::printf("| total | %zu | %zu | %.2f | | %.3f s | %zu | %zu | %zu | %zu |\n\n", originalTotal, tracedTotal,
                double(tracedTotal) / double(originalTotal), timeTotal, spentTotal.colour, spentTotal.lines,
                spentTotal.fills, spentTotal.brushes);

    if (argc > 3 && std::string(argv[3]) == "0") return 0;
    std::vector<image::Rgb> palette;
    const std::vector<std::uint8_t> area = photo(palette);
    std::printf("| photo-like image | budget | bytes | pixels equal | time |\n|---|---:|---:|---:|---:|\n");
    for (bool dither : {false, true}) {
        const trace::Screen target = trace::reduceArea(area.data(), palette, dither);
        for (long budget : {-1L, 16384L, 8192L, 4096L}) {
            trace::Options o = options;
            o.budget = budget < 0 ? -1 : budget - 1;
            const double start = cpuSeconds();
            auto result = trace::traceScreens(target, nullptr, o);
            const double t = cpuSeconds() - start;
            std::printf("| %s | %s | %zu | %d (%.1f%%) | %.3f s |\n", dither ? "dithered" : "nearest colour",
                        budget < 0 ? "none" : std::to_string(budget).c_str(), result->codes.size() + 1,
                        result->visualEqual, 100.0 * result->visualEqual / trace::screenPixels, t);
        }
    }
    return 0;
}

// One class of pictures rendered by the renderer or by the plain reference
// renderer, for scripts/bench-ratio, which counts the instructions of
// runRenderer or runReference under callgrind.
//
//   tandrel_ratio CLASS renderer|reference [PICFILE...]
//
// CLASS is real (the files named, and the large drawn scene), brush, lines,
// fill or random. The renderer's run is what loading and showing a picture
// costs: the codes stored as the code list, then rendered from it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "picture/agicode.h"
#include "picture/linklist.h"
#include "reference/picture_classes.h"
#include "reference/reference_renderer.h"

using classes::Codes;

extern "C" {

// Kept out of line so that callgrind can count them alone.
__attribute__((noinline)) unsigned runRenderer(const std::vector<Codes>* pictures, picture::Canvas* canvas) {
    unsigned sum = 0;
    for (const Codes& codes : *pictures) {
        if (!picture::storePicture(codes)) return 0;
        canvas->picDrawEnabled = canvas->priDrawEnabled = false;
        picture::renderCodes(*canvas, picture::state.picStart, nullptr);
        sum += canvas->picture[codes.size() % picture::rasterBytes] + canvas->priority[sum % picture::rasterBytes];
    }
    return sum;
}

__attribute__((noinline)) unsigned runReference(const std::vector<Codes>* pictures, reference::Rasters* rasters) {
    unsigned sum = 0;
    for (const Codes& codes : *pictures) {
        reference::render(codes, *rasters);
        sum += rasters->picture[codes.size() % picture::rasterBytes] + rasters->priority[sum % picture::rasterBytes];
    }
    return sum;
}
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: tandrel_ratio real|brush|lines|fill|random renderer|reference [PICFILE...]\n", stderr);
        return 2;
    }
    const std::string kind = argv[1], which = argv[2];
    std::vector<Codes> pictures;
    if (kind == "real") {
        for (int i = 3; i < argc; ++i) {
            std::string error;
            auto codes = picture::readPicture(argv[i], &error, true);
            if (!codes) {
                std::fprintf(stderr, "tandrel_ratio: %s: %s\n", argv[i], error.c_str());
                return 1;
            }
            pictures.push_back(std::move(*codes));
        }
        pictures.push_back(benchpic::largePicture());
    } else if (kind == "brush") {
        pictures = classes::brushHeavy();
    } else if (kind == "lines") {
        pictures = classes::longLines();
    } else if (kind == "fill") {
        pictures = classes::fillHeavy();
    } else if (kind == "random") {
        pictures = classes::randomStreams();
    } else {
        std::fprintf(stderr, "tandrel_ratio: unknown class %s\n", kind.c_str());
        return 2;
    }
    // Both rasters checked against each other once, outside the counting.
    auto canvas = std::make_unique<picture::Canvas>();
    auto rasters = std::make_unique<reference::Rasters>();
    unsigned sum;
    if (which == "renderer")
        sum = runRenderer(&pictures, canvas.get());
    else if (which == "reference")
        sum = runReference(&pictures, rasters.get());
    else
        return 2;
    std::size_t codes = 0;
    for (const Codes& c : pictures) codes += c.size();
    std::printf("%s %s: %zu pictures, %zu codes, sum %u\n", kind.c_str(), which.c_str(), pictures.size(), codes, sum);
    picture::freeList();
    return 0;
}

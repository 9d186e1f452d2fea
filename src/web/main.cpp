// tandrel in a web page: the editor on the browser's back end. The page
// (page.js) has set up the file system before this runs: the working
// directory, and the state directory kept in the browser's storage.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "animation/animation.h"
#include "editor/editor.h"
#include "history/recovery.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "platform/platform.h"
#include "platform/pngio.h"
#include "platform/web/web_backend.h"

// The picture being edited, drawn afresh as the game would draw it: the
// visual (or priority) raster, 320x168 RGBA, for the page to save as a PNG.
// Null when the codes hold an unknown action.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* tandrel_picture_rgba(int priority) {
    static std::vector<std::uint32_t> rgba;
    auto canvas = std::make_unique<picture::Canvas>();
    canvas->picDrawEnabled = canvas->priDrawEnabled = false;
    if (picture::renderCodes(*canvas, picture::codes())) return nullptr;
    const auto& raster = priority ? canvas->priority : canvas->picture;
    const auto& palette = platform::defaultPalette();
    rgba.resize(picture::rasterBytes);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = platform::rgbaPixel(palette[raster[i]]);
    return reinterpret_cast<const std::uint8_t*>(rgba.data());
}

// The picture being edited drawing itself, as Special > Export Animation
// writes it: the animated GIF's bytes, their count in *size. Null when the
// codes hold an unknown action or memory runs out.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* tandrel_picture_gif(std::uint32_t* size) {
    static std::vector<std::uint8_t> gif;
    *size = 0;
    try {
        auto bytes = animation::encodeAnimation(picture::codes(), false, animation::defaultFps, nullptr);
        if (!bytes) return nullptr;
        gif = std::move(*bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    *size = std::uint32_t(gif.size());
    return gif.data();
}

int main(int argc, char** argv) {
    auto backend = web::open();
    // Every page is the same process to the C library: each names its
    // recovery copy itself, so that two open pages keep two copies.
    history::instanceName = "page-" + std::to_string(std::random_device{}() & 0x7FFFFFFF);
    int status = 1;
    try {
        // The page passes only the tracing image's options (--stretch, --dither).
        status = editor::runEditor(*backend, std::vector<std::string>(argv + 1, argv + argc),
                                   history::defaultDirectory());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "tandrel: not enough memory\n");
    }
    web::ended(status);
    return status;
}

// tandrel in a web page: the editor on the browser's back end. The page
// (page.js) has set up the file system before this runs: the working
// directory, and the state directory kept in the browser's storage.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "history/recovery.h"
#include "picture/agicode.h"
#include "platform/platform.h"
#include "platform/web/web_backend.h"

// The picture being edited, drawn afresh as the game would draw it: the
// visual (or priority) raster, 320x168 RGBA, for the page to save as a PNG.
// Null when the codes hold an unknown action.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* tandrel_picture_rgba(int priority) {
    static std::vector<std::uint32_t> rgba;
    auto canvas = std::make_unique<agicode::Canvas>();
    canvas->picDrawEnabled = canvas->priDrawEnabled = false;
    if (agicode::renderCodes(*canvas, editor::pictureCodeBytes())) return nullptr;
    const auto& raster = priority ? canvas->priority : canvas->picture;
    const auto& palette = platform::defaultPalette();
    rgba.resize(agicode::rasterBytes);
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        const platform::Rgb6 c = palette[raster[i]];
        auto to8 = [](std::uint8_t v) { return std::uint32_t((v << 2) | (v >> 4)); };
        rgba[i] = 0xFF000000u | to8(c.b) << 16 | to8(c.g) << 8 | to8(c.r);
    }
    return reinterpret_cast<const std::uint8_t*>(rgba.data());
}

int main() {
    auto backend = web::open();
    platform::setBackend(backend.get());
    editor::state.stateDirectory = recovery::defaultDirectory();
    int status = 0;
    try {
        status = editor::editorMain({});
    } catch (const platform::ExitRequest& exit) {
        status = exit.status;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "tandrel: not enough memory\n");
        status = 1;
    }
    platform::setBackend(nullptr);
    web::ended(status);
    return status;
}

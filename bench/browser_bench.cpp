// Opening the picture browser on a game of 256 pictures: the game listed,
// every picture read, rendered on the browser's canvas and shrunk to its
// visual and priority thumbnails, and the first screen drawn. The pictures
// are scenes of a real room's size (outlines of lines filled in both
// rasters, pen strokes, brush plots; 1.5 to 4.5 KB each) in a version 2 game
// written by the game library.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "editor/browser.h"
#include "editor/editor.h"
#include "game/game.h"
#include "pictures.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// The game in a fresh folder; empty on failure.
std::string writeGame() {
    const fs::path folder = fs::temp_directory_path() / ("tandrel-browser-bench-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::FILE* dir = std::fopen((folder / "PICDIR").c_str(), "wb");
    if (!dir) return "";
    std::fclose(dir);
    std::vector<std::pair<int, game::Bytes>> pictures;
    for (int n = 0; n < 256; ++n) {
        benchpic::Codes codes = benchpic::scenePicture(std::uint32_t(1000 + n), std::size_t(1500 + 12 * n));
        codes.push_back(0xFF);
        pictures.emplace_back(n, std::move(codes));
    }
    game::Game g;
    g.folder = folder.string();
    std::string error;
    if (!game::writePictures(g, pictures, &error)) return "";
    return folder.string();
}

void BM_OpenBrowser256(benchmark::State& st) {
    const std::string folder = writeGame();
    if (folder.empty()) {
        st.SkipWithError("the game could not be written");
        return;
    }
    editor::resetEditor();
    editor::initAGIScreen();
    std::size_t shown = 0, bytes = 0;
    for (auto _ : st) {
        const editor::Gallery g = editor::gatherPictures(folder);
        editor::drawBrowser(g, 0, 0, false, "");
        shown = g.pictures.size();
        bytes = 0;
        for (const editor::Thumbnail& t : g.pictures) bytes += t.bytes;
        benchmark::DoNotOptimize(platform::state.frame.data());
    }
    st.counters["pictures"] = double(shown);
    st.counters["mean_bytes"] = shown ? double(bytes) / double(shown) : 0;
    fs::remove_all(folder);
}
BENCHMARK(BM_OpenBrowser256)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// Loading a photo as the tracing image: a 4000x3000 JPEG of noise over
// gradients, made here, decoded, fitted into the picture area and reduced to
// the 240 free colours (with dithering and without).
#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "image/image.h"

namespace {

std::vector<std::uint8_t> photo() {
    constexpr int w = 4000, h = 3000;
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> noise(-24, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgb[(std::size_t(y) * w + std::size_t(x)) * 3];
            const int base[3] = {x * 255 / w, y * 255 / h, (x + y) * 255 / (w + h)};
            for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(std::clamp(base[k] + noise(random), 0, 255));
        }
    std::vector<std::uint8_t> jpeg;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(context);
            out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &jpeg, w, h, 3, rgb.data(), 90);
    return jpeg;
}

void BM_LoadPhoto4000x3000(benchmark::State& state) {
    static const std::vector<std::uint8_t> jpeg = photo();
    const image::Options options{state.range(0) != 0, false};
    for (auto _ : state) {
        image::Tracing tracing;
        std::string error;
        if (!image::decode(jpeg.data(), jpeg.size(), options, tracing, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(tracing.pixels.data());
    }
    state.SetLabel(options.dither ? "dithered" : "plain");
}
BENCHMARK(BM_LoadPhoto4000x3000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The picture layer for bench/minrender/minrender.c, in C terms.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "picture/agicode.h"
#include "platform/platform.h"

extern "C" int minrender_render(const unsigned char* codes, std::size_t count, unsigned char* raster) {
    static picture::Canvas canvas;
    const std::vector<std::uint8_t> stream(codes, std::find(codes, codes + count, 0xFF));
    if (picture::renderCodes(canvas, stream)) return 1;
    std::memcpy(raster, canvas.picture.data(), picture::rasterBytes);
    return 0;
}

extern "C" void minrender_palette(png_color* colours) {
    const auto& palette = platform::defaultPalette();
    for (int i = 0; i < 16; ++i)
        colours[i] = {png_byte((palette[i].r << 2) | (palette[i].r >> 4)), png_byte((palette[i].g << 2) | (palette[i].g >> 4)),
                      png_byte((palette[i].b << 2) | (palette[i].b >> 4))};
}

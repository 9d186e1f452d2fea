// The two rasters: clearing them, their pixel writes and reads.
#include <algorithm>

#include "picture/agicode.h"
#include "picture/pixels.h"

namespace picture {

namespace {

std::uint8_t load(const std::array<std::uint8_t, rasterSize>& raster, int x, int y) {
    return inRaster(x, y) ? raster[2 * x + 320 * y] : 0;
}

}  // namespace

void clearRasters(Canvas& canvas) {
    std::fill_n(canvas.picture.begin(), rasterBytes, unpaintedPicture);
    std::fill_n(canvas.priority.begin(), rasterBytes, unpaintedPriority);
}

void picPSet(Canvas& canvas, int x, int y) { storePixel(canvas.picture, x, y, canvas.picColour); }

void priPSet(Canvas& canvas, int x, int y) { storePixel(canvas.priority, x, y, canvas.priColour); }

void pset(Canvas& canvas, int x, int y) { setPixel(canvas, x, y); }

std::uint8_t picGetPixel(const Canvas& canvas, int x, int y) { return load(canvas.picture, x, y); }

std::uint8_t priGetPixel(const Canvas& canvas, int x, int y) { return load(canvas.priority, x, y); }

std::uint8_t getCode(picCodeNode** temp) {
    CodeReader codes{*temp};
    const std::uint8_t code = codes.next();
    *temp = codes.at;
    return code;
}

}  // namespace picture

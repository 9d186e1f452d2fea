// The two rasters, their pixel writes and reads, and their display in the
// picture area of the screen.
#include <algorithm>

#include "picture/agicode.h"
#include "picture/pixels.h"
#include "platform/platform.h"

namespace agicode {

State state;

namespace {

std::uint8_t load(const std::array<std::uint8_t, rasterSize>& raster, int x, int y) {
    return inRaster(x, y) ? raster[2 * x + 320 * y] : 0;
}

std::uint8_t* pictureArea() { return platform::frameBuffer() + pictureAreaOffset; }

void showTransparent(const std::array<std::uint8_t, rasterSize>& raster, std::uint8_t unpainted) {
    std::uint8_t* area = pictureArea();
    const std::uint8_t* back = state.vgaScreen;
    if (!back) {
        std::copy_n(raster.begin(), rasterBytes, area);
        return;
    }
    for (int i = 0; i < rasterBytes; ++i) area[i] = raster[i] == unpainted ? back[i] : raster[i];
}

}  // namespace

void graphicsScreen() { platform::graphicsMode(); }

void clearRasters(Canvas& canvas) {
    std::fill_n(canvas.picture.begin(), rasterBytes, unpaintedPicture);
    std::fill_n(canvas.priority.begin(), rasterBytes, unpaintedPriority);
}

void clearRasters() { clearRasters(state); }

void initAGIScreen() {
    graphicsScreen();
    clearRasters();
}

void closeAGIScreen() { platform::textMode(); }

void picPSet(int x, int y) { storePixel(state.picture, x, y, state.picColour); }

void priPSet(int x, int y) { storePixel(state.priority, x, y, state.priColour); }

void pset(Canvas& canvas, int x, int y) { setPixel(canvas, x, y); }

void pset(int x, int y) { setPixel(state, x, y); }

std::uint8_t picGetPixel(const Canvas& canvas, int x, int y) { return load(canvas.picture, x, y); }

std::uint8_t priGetPixel(const Canvas& canvas, int x, int y) { return load(canvas.priority, x, y); }

std::uint8_t picGetPixel(int x, int y) { return picGetPixel(state, x, y); }

std::uint8_t priGetPixel(int x, int y) { return priGetPixel(state, x, y); }

void showTransPic() { showTransparent(state.picture, unpaintedPicture); }

void showTransPri() { showTransparent(state.priority, unpaintedPriority); }

void showPicture() {
    if (state.backEnabled)
        showTransPic();
    else
        std::copy_n(state.picture.begin(), rasterBytes, pictureArea());
}

void showPriority() {
    if (state.backEnabled)
        showTransPri();
    else
        std::copy_n(state.priority.begin(), rasterBytes, pictureArea());
}

std::uint8_t getCode(picCodeNode** temp) {
    CodeReader codes{*temp};
    const std::uint8_t code = codes.next();
    *temp = codes.at;
    return code;
}

}  // namespace agicode

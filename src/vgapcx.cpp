#include "vgapcx.h"

#include <algorithm>

#include "agicode/agicode.h"
#include "platform/platform.h"

namespace vgapcx {

int LoadPCX(int, int, const std::string& fname) {
    // The image's pixels are not decoded yet: the buffer shows its colour 0.
    if (!platform::readFile(fname)) return 0;
    std::fill_n(agicode::state.vgaScreen, agicode::rasterSize, std::uint8_t(16));
    return 1;
}

}  // namespace vgapcx

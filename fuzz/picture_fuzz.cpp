// Fuzzes loading a picture file's bytes and rendering them: into a canvas of
// their own (the load check and the command-line render), and as the
// editor's picture with the cursor at the end and on an action code picked
// from the input.
#include <cstdint>
#include <memory>
#include <vector>

#include "picture/agicode.h"
#include "picture/linklist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > agicode::maxPictureFileSize) return 0;  // a file this large is refused unread
    const std::vector<std::uint8_t> codes = agicode::pictureCodes({data, data + size});
    auto canvas = std::make_unique<agicode::Canvas>();
    agicode::renderCodes(*canvas, codes);
    agicode::checkPicture(codes);

    if (!agicode::storePicture(codes)) return 0;
    canvas->picDrawEnabled = canvas->priDrawEnabled = false;
    agicode::drawPicture(*canvas);

    // Render again up to an action code chosen by the first byte.
    linklist::state.picPos = linklist::state.picStart;
    linklist::state.bufPos = 0;
    int skip = size ? data[0] : 0;
    while (linklist::state.picPos && skip-- > 0) linklist::moveForwardAction();
    canvas->picDrawEnabled = canvas->priDrawEnabled = false;
    agicode::drawPicture(*canvas);
    linklist::freeList();
    return 0;
}

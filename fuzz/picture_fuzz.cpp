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
    if (size > picture::maxPictureFileSize) return 0;  // a file this large is refused unread
    const std::vector<std::uint8_t> codes = picture::pictureCodes({data, data + size});
    auto canvas = std::make_unique<picture::Canvas>();
    picture::renderCodes(*canvas, codes);
    picture::checkPicture(codes);

    if (!picture::storePicture(codes)) return 0;
    canvas->picDrawEnabled = canvas->priDrawEnabled = false;
    picture::drawPicture(*canvas);

    // Render again up to an action code chosen by the first byte.
    picture::state.picPos = picture::state.picStart;
    picture::state.bufPos = 0;
    int skip = size ? data[0] : 0;
    while (picture::state.picPos && skip-- > 0) picture::moveForwardAction();
    canvas->picDrawEnabled = canvas->priDrawEnabled = false;
    picture::drawPicture(*canvas);
    picture::freeList();
    return 0;
}

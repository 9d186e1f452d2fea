// Fuzzes loading a picture file and rendering it: with the cursor at the end
// and on an action code picked from the input, and the check the load
// dialog makes before a picture replaces the current one.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "agicode/agicode.h"
#include "linklist.h"

namespace {

std::string scratchFile() {
    static const std::string path = [] {
        std::string name = (std::filesystem::temp_directory_path() / "tandrel-fuzz-pic-XXXXXX").string();
        const int fd = mkstemp(name.data());
        if (fd >= 0) close(fd);
        return name;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = scratchFile();
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::string error;
    if (!agicode::loadPicture(file, &error)) return 0;
    agicode::state.picDrawEnabled = agicode::state.priDrawEnabled = false;
    agicode::drawPicture();

    // Render again up to an action code chosen by the first byte.
    auto codes = agicode::readPicture(file, &error);
    if (codes) agicode::checkPicture(*codes);
    linklist::state.picPos = linklist::state.picStart;
    linklist::state.bufPos = 0;
    int skip = size ? data[0] : 0;
    while (linklist::state.picPos && skip-- > 0) linklist::moveForwardAction();
    agicode::state.picDrawEnabled = agicode::state.priDrawEnabled = false;
    agicode::drawPicture();
    linklist::freeList();
    return 0;
}

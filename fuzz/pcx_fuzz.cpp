// Fuzzes decoding a PCX tracing image into the background buffer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "agicode/agicode.h"
#include "vgapcx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string file = [] {
        std::string name = (std::filesystem::temp_directory_path() / "tandrel-fuzz-pcx-XXXXXX").string();
        const int fd = mkstemp(name.data());
        if (fd >= 0) close(fd);
        return name;
    }();
    static std::uint8_t* background = new std::uint8_t[agicode::rasterSize];
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    agicode::state.vgaScreen = background;
    std::string error;
    if (!vgapcx::LoadPCX(0, 0, file, &error)) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    for (int i = 0; i < agicode::rasterSize; ++i)
        if (background[i] < 16) __builtin_trap();  // every pixel is an image colour
    return 0;
}

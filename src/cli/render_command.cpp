#include "cli/render_command.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "picture/agicode.h"
#include "platform/platform.h"
#include "platform/pngio.h"

namespace render {

namespace {

constexpr const char* usage =
    "usage: tandrel --render PICFILE --output OUT.png [--priority]\n"
    "       (tandrel --help lists every mode, option and key)\n";

int fail(const std::string& message, int status) {
    std::fprintf(stderr, "tandrel: %s\n", message.c_str());
    return status;
}

int usageError(const std::string& message) {
    std::fputs(usage, stderr);
    return fail(message, 2);
}

}  // namespace

namespace {
int renderPicture(const std::string& picFile, const std::string& output, bool priority);
}  // namespace

int renderCommand(const std::vector<std::string>& args) {
    std::string picFile, output;
    bool priority = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--output") {
            if (++i == args.size()) return usageError("--output needs a file name");
            output = args[i];
        } else if (args[i] == "--priority") {
            priority = true;
        } else if (args[i].rfind("--", 0) == 0) {
            return usageError("unknown option " + args[i]);
        } else if (picFile.empty()) {
            picFile = args[i];
        } else {
            return usageError("more than one picture file: " + args[i]);
        }
    }
    if (picFile.empty()) return usageError("--render needs a picture file");
    if (output.empty()) return usageError("--render needs --output");
    try {
        return renderPicture(picFile, output, priority);
    } catch (const std::bad_alloc&) {
        return fail("cannot render picture " + picFile + ": not enough memory", 1);
    }
}

namespace {

// Reads, renders and writes; running out of memory throws std::bad_alloc.
int renderPicture(const std::string& picFile, const std::string& output, bool priority) {
    std::string error;
    auto codes = agicode::readPicture(picFile, &error);
    if (!codes) {
        // A file that cannot be opened is reported in the system's words.
        const std::string why = platform::openFailure(picFile);
        return fail("cannot read picture " + picFile + ": " + (why.empty() ? error : why), 1);
    }

    auto canvas = std::make_unique<agicode::Canvas>();
    if (auto unknown = agicode::renderCodes(*canvas, *codes)) {
        char text[96];
        std::snprintf(text, sizeof text, "unknown picture code 0x%02X at byte offset %lld", unknown->code,
                      static_cast<long long>(unknown->offset));
        return fail("damaged picture " + picFile + ": " + text, 1);
    }

    const auto& raster = priority ? canvas->priority : canvas->picture;
    // The 16 colours of the rasters; a picture that uses higher values gets
    // the graphics mode's further default colours, so that every pixel has
    // its palette entry.
    const int highest = *std::max_element(raster.begin(), raster.begin() + agicode::rasterBytes);
    const int paletteSize = std::max(16, highest + 1);
    if (!pngio::writeIndexed(output, 320, agicode::picHeight, raster.data(), platform::defaultPalette().data(),
                             paletteSize, &error))
        return fail("cannot write " + output + ": " + error, 1);
    return 0;
}

}  // namespace

}  // namespace render

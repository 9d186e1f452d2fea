#include "animation/animation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>

#ifndef TANDREL_NO_GIFLIB
#include <gif_lib.h>
#endif

#include "animation/gif_writer.h"
#include "picture/agicode.h"
#include "picture/codes.h"
#include "picture/edit.h"
#include "platform/pngio.h"

namespace animation {

namespace {

// The rasters are 320 bytes a row, each picture pixel two wide, as the PNG
// render writes them.
constexpr int width = picture::rasterBytes / picture::picHeight, height = picture::picHeight;

// The highest colour value a raster can hold while the codes are drawn: the
// cleared rasters' (15, 4) or any colour the codes set.
int highestColour(const std::vector<std::uint8_t>& codes) {
    int highest = 15;
    for (const picture::Span& span : picture::actionSpans(codes)) {
        const std::uint8_t action = codes[span.start];
        if ((action == picture::code::visualColour || action == picture::code::priorityColour) &&
            span.end - span.start >= 2)
            highest = std::max(highest, int(codes[span.start + 1]));
    }
    return highest;
}

// The smallest rectangle holding every pixel where the rasters differ; none
// when they are equal.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom past the end
};
std::optional<Rect> changed(const std::uint8_t* now, const std::uint8_t* before) {
    Rect r{width, height, -1, -1};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* a = now + y * width;
        const std::uint8_t* b = before + y * width;
        if (std::equal(a, a + width, b)) continue;
        r.top = std::min(r.top, y);
        r.bottom = y + 1;
        int x0 = 0, x1 = width;
        while (a[x0] == b[x0]) ++x0;
        while (a[x1 - 1] == b[x1 - 1]) --x1;
        r.left = std::min(r.left, x0);
        r.right = std::max(r.right, x1);
    }
    if (r.bottom < 0) return std::nullopt;
    return r;
}

// The palette: a power of two of entries, the 16 colours at least.
std::vector<GifColour> paletteFor(const std::vector<std::uint8_t>& codes) {
    const int colours = int(std::bit_ceil(unsigned(highestColour(codes) + 1)));
    const auto& palette = platform::defaultPalette();
    std::vector<GifColour> entries(static_cast<std::size_t>(colours));
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = {platform::to8(palette[i].r), platform::to8(palette[i].g), platform::to8(palette[i].b)};
    return entries;
}

// The frames, in order: put(rectangle, delay, raster) for each, the raster
// whole (320 bytes a row) and the rectangle the part of it to write; false
// from put stops them. The first frame is the whole screen; later ones the
// rectangle that changed (one pixel when nothing did), drawn over what was
// shown. Each is shown 1/fps of a second, the last one holdDelay at least.
template <class Put>
bool forEachFrame(const std::vector<std::uint8_t>& codes, bool priority, int fps, Put put) {
    auto canvas = std::make_unique<picture::Canvas>();
    picture::renderCodes(*canvas, std::vector<std::uint8_t>{});  // cleared rasters, the drawing state at its start
    std::vector<std::uint8_t> shown;                              // the last frame written
    const int delay = std::max(1, (100 + fps / 2) / fps);
    std::vector<picture::Span> spans = picture::actionSpans(codes);
    if (spans.empty()) spans.push_back({0, 0});  // an empty picture: one frame, the cleared screen
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const std::vector<std::uint8_t> action(codes.begin() + std::ptrdiff_t(spans[i].start),
                                               codes.begin() + std::ptrdiff_t(spans[i].end));
        picture::continueCodes(*canvas, action);
        const std::uint8_t* raster = (priority ? canvas->priority : canvas->picture).data();
        Rect r{0, 0, width, height};
        if (!shown.empty()) r = changed(raster, shown.data()).value_or(Rect{0, 0, 1, 1});
        const bool last = i + 1 == spans.size();
        if (!put(r, last ? std::max(delay, holdDelay) : delay, raster)) return false;
        shown.assign(raster, raster + picture::rasterBytes);
    }
    return true;
}

#ifndef TANDREL_NO_GIFLIB
int appendBytes(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

struct CloseGif {
    void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
};

std::optional<std::vector<std::uint8_t>> withGiflib(const std::vector<std::uint8_t>& codes, bool priority, int fps,
                                                    std::string* error) {
    auto failed = [&](const std::string& why) -> std::optional<std::vector<std::uint8_t>> {
        if (error) *error = why;
        return std::nullopt;
    };
    std::vector<std::uint8_t> bytes;
    int status = 0;
    std::unique_ptr<GifFileType, CloseGif> gif(EGifOpen(&bytes, appendBytes, &status));
    if (!gif) return failed(std::string("GIF encoding failed: ") + GifErrorString(status));
    auto gifFailed = [&]() { return failed(std::string("GIF encoding failed: ") + GifErrorString(gif->Error)); };
    EGifSetGifVersion(gif.get(), true);

    const std::vector<GifColour> colours = paletteFor(codes);
    std::vector<GifColorType> entries;
    for (const GifColour& c : colours) entries.push_back({c.r, c.g, c.b});
    ColorMapObject* map = GifMakeMapObject(int(entries.size()), entries.data());
    if (!map) return failed("not enough memory");
    const int screen = EGifPutScreenDesc(gif.get(), width, height, int(entries.size()), 0, map);
    GifFreeMapObject(map);
    if (screen == GIF_ERROR) return gifFailed();

    // Played again and again.
    const GifByteType loopName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const GifByteType loopForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif.get(), sizeof loopName, loopName) == GIF_ERROR ||
        EGifPutExtensionBlock(gif.get(), sizeof loopForever, loopForever) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif.get()) == GIF_ERROR)
        return gifFailed();

    const bool written = forEachFrame(codes, priority, fps, [&](const Rect& r, int delay, const std::uint8_t* raster) {
        GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay, NO_TRANSPARENT_COLOR};
        GifByteType controlBytes[4];
        EGifGCBToExtension(&control, controlBytes);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, sizeof controlBytes, controlBytes) == GIF_ERROR ||
            EGifPutImageDesc(gif.get(), r.left, r.top, r.right - r.left, r.bottom - r.top, false, nullptr) ==
                GIF_ERROR)
            return false;
        for (int y = r.top; y < r.bottom; ++y)
            if (EGifPutLine(gif.get(), const_cast<GifPixelType*>(raster + y * width + r.left), r.right - r.left) ==
                GIF_ERROR)
                return false;
        return true;
    });
    if (!written) return gifFailed();
    GifFileType* done = gif.release();
    if (EGifCloseFile(done, &status) == GIF_ERROR)
        return failed(std::string("GIF encoding failed: ") + GifErrorString(status));
    return bytes;
}
#endif

std::vector<std::uint8_t> withOwnWriter(const std::vector<std::uint8_t>& codes, bool priority, int fps) {
    std::vector<std::uint8_t> bytes;
    const std::vector<GifColour> palette = paletteFor(codes);
    gifBegin(bytes, width, height, palette);
    forEachFrame(codes, priority, fps, [&](const Rect& r, int delay, const std::uint8_t* raster) {
        gifFrame(bytes, int(palette.size()), r.left, r.top, r.right - r.left, r.bottom - r.top, delay,
                 raster + r.top * width + r.left, width);
        return true;
    });
    gifEnd(bytes);
    return bytes;
}

}  // namespace

Encoder standardEncoder() {
#ifndef TANDREL_NO_GIFLIB
    return Encoder::giflib;
#else
    return Encoder::own;
#endif
}

std::optional<std::vector<std::uint8_t>> encodeAnimation(const std::vector<std::uint8_t>& codes, bool priority,
                                                         int fps, std::string* error, Encoder encoder) {
    if (auto unknown = picture::checkPicture(codes)) {
        if (error) *error = picture::describe(*unknown);
        return std::nullopt;
    }
    if (encoder == Encoder::own) return withOwnWriter(codes, priority, fps);
#ifndef TANDREL_NO_GIFLIB
    return withGiflib(codes, priority, fps, error);
#else
    if (error) *error = "this build has no giflib";
    return std::nullopt;
#endif
}

}  // namespace animation

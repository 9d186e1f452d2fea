/*
 * Encodes palette images as PNG and decodes PNGs to RGB pixels through libpng. Writing collects
 * the whole encoding in a byte vector, and only a finished one goes to writeFileExact; reading
 * uses libpng's simplified API. Both signal failure by their return value and put a message in
 * `error` unless it is null.
 */
#include "platform/pngio.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace platform {

namespace {

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passed instead of null, for which libpng would use its default flush and treat the I/O pointer,
// here a vector, as a FILE*.
void noFlush(png_structp) {}

}  // namespace

bool writeIndexed(const std::string& path, int width, int height, const std::uint8_t* pixels,
                  const platform::Rgb6* palette, int paletteSize, std::string* error) {
    std::vector<std::uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        if (error) *error = "out of memory";
        return false;
    }
    // libpng reports an error by jumping back here, so this comes before the encoding calls.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (error) *error = "PNG encoding failed";
        return false;
    }
    png_set_write_fn(png, &bytes, appendToVector, noFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours(static_cast<std::size_t>(paletteSize));
    for (int i = 0; i < paletteSize; ++i)
        colours[i] = {to8(palette[i].r), to8(palette[i].g), to8(palette[i].b)};
    png_set_PLTE(png, info, colours.data(), paletteSize);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + std::size_t(y) * std::size_t(width)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return platform::writeFileExact(path, bytes, error);
}

std::optional<RgbImage> readRgb(const std::string& path, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        if (error) *error = image.message;
        return std::nullopt;
    }
    // Set before the buffer is sized, as PNG_IMAGE_SIZE depends on it: 320x200 takes 320 * 3 * 200
    // = 192000 bytes.
    image.format = PNG_FORMAT_RGB;
    RgbImage out;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    // With no background given, transparent pixels are blended onto the buffer's zeros, that is
    // black. Success frees libpng's state by itself.
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        if (error) *error = image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

}  // namespace platform

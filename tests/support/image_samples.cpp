/*
 * Builds RGBA test patterns and encodes them in memory. PNG, JPEG and BMP go through
 * stb_image_write, whose output reaches the result through append; the GIF and PCX bytes are put
 * together by hand, as that library writes neither. Only the PNG keeps alpha: the others drop it
 * without blending, so a transparent pixel shows up in its plain colour. The encoders share no
 * state and take the size from the picture, whose pixel vector must hold width * height * 4 bytes.
 */
#include "image_samples.h"

#include <stb_image_write.h>

#include <map>
#include <stdexcept>

namespace samples {

namespace {

void append(void* context, void* data, int size) {
    // stb may call this repeatedly with pieces of one file, so each call has to add to what is
    // there.
    auto* out = static_cast<Bytes*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

std::vector<std::uint8_t> rgbOf(const Picture& p) {
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) rgb.insert(rgb.end(), {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]});
    return rgb;
}

void word(Bytes& b, int v) { b.insert(b.end(), {std::uint8_t(v & 0xFF), std::uint8_t(v >> 8)}); }

}  // namespace

Picture blocks(int width, int height, int columns, int rows, const std::vector<std::uint32_t>& colours) {
    Picture p{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer scaling finds the block: in 320 x 168 with 4 columns and 2 rows, pixel (80,
            // 100) is in row 1, column 1, hence block 5, and with three colours it takes
            // colours[2]. An empty colour list would divide by zero.
            const std::uint32_t c = colours[std::size_t((y * rows / height) * columns + x * columns / width) % colours.size()];
            std::uint8_t* d = &p.rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            d[0] = std::uint8_t(c >> 24), d[1] = std::uint8_t(c >> 16), d[2] = std::uint8_t(c >> 8), d[3] = std::uint8_t(c);
        }
    return p;
}

Picture gradient(int width, int height) {
    Picture p{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* d = &p.rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            // Dividing by the size less one makes the last pixel reach 255; both sides must be at
            // least 2.
            d[0] = std::uint8_t(x * 255 / (width - 1)), d[1] = std::uint8_t(y * 255 / (height - 1)), d[2] = 128, d[3] = 255;
        }
    return p;
}

Bytes png(const Picture& p) {
    Bytes out;
    stbi_write_png_to_func(append, &out, p.width, p.height, 4, p.rgba.data(), p.width * 4);
    return out;
}

Bytes jpeg(const Picture& p, int quality) {
    Bytes out;
    const auto rgb = rgbOf(p);
    stbi_write_jpg_to_func(append, &out, p.width, p.height, 3, rgb.data(), quality);
    return out;
}

Bytes bmp(const Picture& p) {
    Bytes out;
    const auto rgb = rgbOf(p);
    stbi_write_bmp_to_func(append, &out, p.width, p.height, 3, rgb.data());
    return out;
}

// Every pixel a literal code of nine bits; a clear code every 250 codes
// keeps the decoder's table from growing to ten bits.
Bytes gif(const Picture& p) {
    std::map<std::uint32_t, int> index;
    std::vector<std::uint32_t> palette;
    std::vector<int> pixels;
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
        const std::uint32_t c = std::uint32_t(p.rgba[i]) << 16 | std::uint32_t(p.rgba[i + 1]) << 8 | p.rgba[i + 2];
        auto [it, added] = index.emplace(c, int(palette.size()));
        if (added) palette.push_back(c);
        pixels.push_back(it->second);
    }
    if (palette.size() > 256) throw std::runtime_error("more than 256 colours for a GIF");
    // The 0xF7 below announces a table of 256 entries, so a smaller palette is padded with black.
    palette.resize(256, 0);
    Bytes b{'G', 'I', 'F', '8', '9', 'a'};
    word(b, p.width);
    word(b, p.height);
    b.insert(b.end(), {0xF7, 0, 0});
    for (std::uint32_t c : palette) b.insert(b.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
    b.push_back(0x2C);
    word(b, 0), word(b, 0), word(b, p.width), word(b, p.height);
    b.push_back(0);
    b.push_back(8);  // the minimum code size
    Bytes data;
    std::uint32_t bits = 0;
    int count = 0;
    auto emit = [&](int code) {
        // Codes are packed from the low bit up: 256 then 3 puts out 00 and 07 and keeps two bits
        // for the next code.
        bits |= std::uint32_t(code) << count;
        count += 9;
        while (count >= 8) {
            data.push_back(std::uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Table entries start at 258 and 250 codes add 249, up to 506, short of the 512 that would
        // widen the codes.
        if (i % 250 == 0) emit(256);
        emit(pixels[i]);
    }
    emit(257);
    if (count > 0) data.push_back(std::uint8_t(bits));
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        b.push_back(std::uint8_t(n));
        b.insert(b.end(), data.begin() + long(at), data.begin() + long(at + n));
    }
    b.push_back(0);
    b.push_back(0x3B);
    return b;
}

Bytes pcx24(const Picture& p) {
    Bytes b(128, 0);
    b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8;
    b[8] = std::uint8_t((p.width - 1) & 0xFF), b[9] = std::uint8_t((p.width - 1) >> 8);
    b[10] = std::uint8_t((p.height - 1) & 0xFF), b[11] = std::uint8_t((p.height - 1) >> 8);
    b[65] = 3;
    b[66] = std::uint8_t(p.width & 0xFF), b[67] = std::uint8_t(p.width >> 8);
    for (int y = 0; y < p.height; ++y)
        for (int plane = 0; plane < 3; ++plane)
            for (int x = 0; x < p.width;) {
                const std::uint8_t v = p.at(x, y)[plane];
                int run = 1;
                while (x + run < p.width && run < 63 && p.at(x + run, y)[plane] == v) ++run;
                // A byte with both top bits set is a run count, at most 63, so a lone value of
                // 0xC0 or more needs a run of one: 0xC8 becomes C1 C8, while five 0x20 become C5
                // 20.
                if (run > 1 || v >= 0xC0) b.push_back(std::uint8_t(0xC0 | run));
                b.push_back(v);
                x += run;
            }
    return b;
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace samples

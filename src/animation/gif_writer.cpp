#include "animation/gif_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <memory>

namespace animation {

namespace {

void put16(std::vector<std::uint8_t>& out, int value) {
    out.push_back(std::uint8_t(value & 0xFF));
    out.push_back(std::uint8_t(value >> 8 & 0xFF));
}

// The bits an index takes: the table's size is 2 to the power of this.
int indexBits(int colours) {
    int bits = 1;
    while ((1 << bits) < colours) ++bits;
    return bits;
}

// The LZW codes, packed from the least significant bit on, in sub-blocks of
// up to 255 bytes, each after its length; a block of length 0 ends them.
struct CodeStream {
    std::vector<std::uint8_t>& out;
    std::array<std::uint8_t, 255> block{};
    int used = 0;
    std::uint32_t bits = 0;  // at most 7 bits waiting plus a code of 12
    int count = 0;

    void put(int code, int size) {
        bits |= std::uint32_t(code) << count;
        count += size;
        for (; count >= 8; count -= 8, bits >>= 8) byte(std::uint8_t(bits & 0xFF));
    }
    void byte(std::uint8_t b) {
        block[std::size_t(used++)] = b;
        if (used == int(block.size())) flush();
    }
    void flush() {
        if (used == 0) return;
        out.push_back(std::uint8_t(used));
        out.insert(out.end(), block.begin(), block.begin() + used);
        used = 0;
    }
    void finish() {
        if (count > 0) byte(std::uint8_t(bits & 0xFF));
        bits = 0;
        count = 0;
        flush();
        out.push_back(0);
    }
};

// The code table: the strings seen so far, each a code of a shorter string
// (its prefix) and one more index. An open-addressed hash of (prefix, index)
// to the string's code, twice as large as the 4,096 codes it can hold.
constexpr int maxCodes = 4096;
struct CodeTable {
    static constexpr int slots = 2 * maxCodes;
    std::array<std::int32_t, slots> keys;
    std::array<std::uint16_t, slots> codes;

    CodeTable() { clear(); }
    void clear() { keys.fill(-1); }
    static std::int32_t key(int prefix, int index) { return std::int32_t(prefix << 8 | index); }
    int slot(std::int32_t k) const {
        unsigned s = (std::uint32_t(k) * 2654435761u) >> 19;  // 13 bits: 0 .. slots - 1
        while (keys[s] != -1 && keys[s] != k) s = (s + 1) & (slots - 1);
        return int(s);
    }
    // The code of the string, or -1.
    int find(int prefix, int index) const {
        const int s = slot(key(prefix, index));
        return keys[std::size_t(s)] == -1 ? -1 : codes[std::size_t(s)];
    }
    void add(int prefix, int index, int code) {
        const std::int32_t k = key(prefix, index);
        const int s = slot(k);
        keys[std::size_t(s)] = k;
        codes[std::size_t(s)] = std::uint16_t(code);
    }
};

// The image data of the rectangle: its minimum code size, then the codes.
// The codes widen by a bit each time the next free code passes what the
// width holds, up to 12 bits; when the table would take its last code (as
// giflib does, 4,095 is never given), a clear code starts it afresh.
void compress(std::vector<std::uint8_t>& out, int paletteSize, int width, int height, const std::uint8_t* pixels,
              int stride) {
    const int minSize = std::max(2, indexBits(paletteSize));
    const int clearCode = 1 << minSize, endCode = clearCode + 1, firstFree = clearCode + 2;
    out.push_back(std::uint8_t(minSize));
    CodeStream stream{out};
    auto table = std::make_unique<CodeTable>();
    int size = minSize + 1, next = firstFree;
    stream.put(clearCode, size);
    int prefix = -1;  // the code of the string being matched
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            const int index = row[x];
            if (prefix < 0) {
                prefix = index;
                continue;
            }
            if (const int longer = table->find(prefix, index); longer >= 0) {
                prefix = longer;
                continue;
            }
            stream.put(prefix, size);
            if (next < maxCodes - 1) {
                table->add(prefix, index, next++);
                if (next > (1 << size) && size < 12) ++size;
            } else {
                stream.put(clearCode, size);
                table->clear();
                size = minSize + 1;
                next = firstFree;
            }
            prefix = index;
        }
    }
    if (prefix >= 0) {
        stream.put(prefix, size);
        // A reader adds a string for this last code too, and may widen.
        if (next >= (1 << size) && size < 12) ++size;
    }
    stream.put(endCode, size);
    stream.finish();
}

}  // namespace

void gifBegin(std::vector<std::uint8_t>& out, int width, int height, const std::vector<GifColour>& palette) {
    const int bits = indexBits(int(palette.size()));
    const std::uint8_t header[] = {'G', 'I', 'F', '8', '9', 'a'};
    out.insert(out.end(), std::begin(header), std::end(header));
    put16(out, width);
    put16(out, height);
    // A global table of 2^bits entries, 8 bits a primary; background 0, no
    // aspect ratio.
    out.push_back(std::uint8_t(0x80 | 7 << 4 | (bits - 1)));
    out.push_back(0);
    out.push_back(0);
    for (int i = 0; i < 1 << bits; ++i) {
        const GifColour c = i < int(palette.size()) ? palette[std::size_t(i)] : GifColour{};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
    // NETSCAPE2.0: sub-block 1, a loop count of 0 (forever).
    const std::uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    out.insert(out.end(), std::begin(loop), std::end(loop));
}

void gifFrame(std::vector<std::uint8_t>& out, int paletteSize, int left, int top, int width, int height, int delay,
              const std::uint8_t* pixels, int stride) {
    // The graphic control extension: disposal 1 (kept), no user input, no
    // transparent index.
    out.insert(out.end(), {0x21, 0xF9, 4, 1 << 2});
    put16(out, std::clamp(delay, 0, 0xFFFF));
    out.insert(out.end(), {0, 0});
    // The image descriptor: no local table, not interlaced.
    out.push_back(0x2C);
    put16(out, left);
    put16(out, top);
    put16(out, width);
    put16(out, height);
    out.push_back(0);
    compress(out, paletteSize, width, height, pixels, stride);
}

void gifEnd(std::vector<std::uint8_t>& out) { out.push_back(0x3B); }

}  // namespace animation

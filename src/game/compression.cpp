#include "game/compression.h"

#include <array>
#include <unordered_map>

#include "game/format.h"

namespace game {

namespace {

namespace fmt = format;

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

bool takesNibble(std::uint8_t code) { return code == fmt::kSetVisualColour || code == fmt::kSetPriorityColour; }

}  // namespace

std::optional<Bytes> unpackPicture(std::span<const std::uint8_t> stored, std::size_t size, std::string* error) {
    const std::size_t nibbles = stored.size() * 2;
    std::size_t pos = 0;  // in nibbles
    auto nibble = [&] {
        const std::uint8_t b = stored[pos / 2];
        return std::uint8_t(pos++ % 2 ? b & 0x0F : b >> 4);
    };
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        if (nibbles - pos < 2) {
            setError(error, "picture-compressed stream ends early, after " + std::to_string(out.size()) + " of " +
                                std::to_string(size) + " bytes");
            return std::nullopt;
        }
        const std::uint8_t high = nibble();
        const std::uint8_t code = std::uint8_t(high << 4 | nibble());
        out.push_back(code);
        if (takesNibble(code) && out.size() < size) {
            if (pos == nibbles) {
                setError(error, "picture-compressed stream ends early, in the colour after a code " +
                                    std::to_string(out.size() - 1));
                return std::nullopt;
            }
            out.push_back(nibble());
        }
    }
    if (!fmt::kIgnoreTrailingBytes && (pos + 1) / 2 < stored.size()) {
        setError(error, "picture-compressed stream holds bytes after its end");
        return std::nullopt;
    }
    return out;
}

std::optional<Bytes> packPicture(std::span<const std::uint8_t> picture) {
    Bytes out;
    bool half = false;  // the last byte of `out` has only its high nibble filled
    auto putNibble = [&](std::uint8_t n) {
        if (half) {
            out.back() |= n;
        } else {
            out.push_back(std::uint8_t(n << 4));
        }
        half = !half;
    };
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const std::uint8_t code = picture[i];
        putNibble(code >> 4);
        putNibble(code & 0x0F);
        if (takesNibble(code) && i + 1 < picture.size()) {
            const std::uint8_t colour = picture[++i];
            if (colour > 0x0F) return std::nullopt;
            putNibble(colour);
        }
    }
    return out;  // a last half-used byte keeps a zero low nibble
}

namespace {

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes(bytes) {}
    bool read(int width, unsigned& code) {
        if (bytes.size() * 8 - bit < std::size_t(width)) return false;
        code = 0;
        for (int i = 0; i < width; ++i, ++bit) {
            const unsigned b = fmt::kLzwLeastSignificantBitFirst ? bytes[bit / 8] >> (bit % 8) & 1
                                                                 : bytes[bit / 8] >> (7 - bit % 8) & 1;
            if (fmt::kLzwLeastSignificantBitFirst) {
                code |= b << i;
            } else {
                code = code << 1 | b;
            }
        }
        return true;
    }

private:
    std::span<const std::uint8_t> bytes;
    std::size_t bit = 0;
};

class BitWriter {
public:
    void write(unsigned code, int width) {
        for (int i = 0; i < width; ++i, ++bit) {
            if (bit % 8 == 0) bytes.push_back(0);
            const unsigned b = fmt::kLzwLeastSignificantBitFirst ? code >> i & 1 : code >> (width - 1 - i) & 1;
            if (b) bytes.back() |= std::uint8_t(fmt::kLzwLeastSignificantBitFirst ? 1 << (bit % 8) : 0x80 >> (bit % 8));
        }
    }
    Bytes bytes;

private:
    std::size_t bit = 0;
};

}  // namespace

std::optional<Bytes> lzwDecode(std::span<const std::uint8_t> stored, std::size_t size, std::string* error) {
    std::array<std::uint16_t, fmt::kLzwTableSize> prefix{};
    std::array<std::uint8_t, fmt::kLzwTableSize> suffix{};
    std::array<std::uint8_t, fmt::kLzwTableSize> string{};
    BitReader reader(stored);
    unsigned next = fmt::kLzwFirstFree;
    int previous = -1;
    Bytes out;
    out.reserve(size);
    auto fail = [&](const std::string& what) {
        setError(error, "LZW stream " + what + " (after " + std::to_string(out.size()) + " of " +
                            std::to_string(size) + " bytes)");
        return std::nullopt;
    };
    for (;;) {
        unsigned code = 0;
        if (!reader.read(fmt::lzwCodeWidth(next), code)) return fail("ends early, before its end code");
        if (code == fmt::kLzwEnd) break;
        if (code == fmt::kLzwClear) {
            next = fmt::kLzwFirstFree;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            if (code > 0xFF) return fail("holds the impossible code " + std::to_string(code) + " after a start");
            if (out.size() == size) return fail("holds more bytes than its header says");
            out.push_back(std::uint8_t(code));
            previous = int(code);
            continue;
        }
        // The string of `code`, last byte first; the code one past the table
        // is the previous string and its own first byte.
        const bool pending = code == next;
        if (code > next || (pending && next == fmt::kLzwTableSize))
            return fail("holds the impossible code " + std::to_string(code) + " with " + std::to_string(next) +
                        " table entries");
        std::size_t length = 0;
        unsigned walk = pending ? unsigned(previous) : code;
        while (walk > 0xFF) {
            string[length++] = suffix[walk];
            walk = prefix[walk];
        }
        string[length++] = std::uint8_t(walk);
        const std::uint8_t first = std::uint8_t(walk);
        if (out.size() + length + (pending ? 1 : 0) > size) return fail("holds more bytes than its header says");
        for (std::size_t i = length; i-- > 0;) out.push_back(string[i]);
        if (pending) out.push_back(first);
        if (next < fmt::kLzwTableSize) {
            prefix[next] = std::uint16_t(previous);
            suffix[next] = first;
            ++next;
        }
        previous = int(code);
    }
    if (out.size() != size) return fail("ends with fewer bytes than its header says");
    if (!fmt::kIgnoreTrailingBytes) {
        // Only the padding of the last byte may follow the end code.
        unsigned rest = 0;
        if (reader.read(8, rest)) return fail("holds bytes after its end code");
    }
    return out;
}

Bytes lzwEncode(std::span<const std::uint8_t> data) {
    BitWriter writer;
    std::unordered_map<std::uint32_t, std::uint16_t> table;
    unsigned next = fmt::kLzwFirstFree;
    unsigned sent = 0;  // codes since the last start; the decoder's table lags ours by one entry
    auto emit = [&](unsigned code) {
        const unsigned decoderNext = std::min(fmt::kLzwFirstFree + (sent ? sent - 1 : 0), fmt::kLzwTableSize);
        writer.write(code, fmt::lzwCodeWidth(decoderNext));
        ++sent;
    };
    if (!data.empty()) {
        unsigned current = data[0];
        for (std::size_t i = 1; i < data.size(); ++i) {
            const std::uint32_t key = std::uint32_t(current) << 8 | data[i];
            if (auto found = table.find(key); found != table.end()) {
                current = found->second;
                continue;
            }
            emit(current);
            table.emplace(key, std::uint16_t(next++));
            current = data[i];
            if (next == fmt::kLzwTableSize) {
                emit(fmt::kLzwClear);
                table.clear();
                next = fmt::kLzwFirstFree;
                sent = 0;
            }
        }
        emit(current);
    }
    emit(fmt::kLzwEnd);
    return writer.bytes;
}

}  // namespace game

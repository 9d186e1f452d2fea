// Small AGI game folders made by the tests: resources placed byte by byte in
// volumes, with their directory entries.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "game/compression.h"
#include "game/game.h"
#include "test_util.h"

namespace gametest {

using game::Bytes;
using game::ResourceType;

inline Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Every file under `folder` with its contents.
inline std::map<std::string, std::string> snapshot(const std::string& folder) {
    namespace fs = std::filesystem;
    // Keys are paths relative to the folder, so snapshots of two folders in different places
    // compare equal when their files do. Directories are skipped, which leaves an empty one out of
    // the result.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = testutil::readText(e.path());
    return files;
}

// Resources collect in memory and reach the disk only in write. plain, packed and lzw all end in
// raw, which appends to a volume and points the directory entry at the new bytes; adding a number
// twice leaves the first copy without an entry. Set the version before adding, since the header
// depends on it.
struct GameBuilder {
    int version = 2;
    std::string id = "XY";
    std::map<int, Bytes> volumes;
    std::array<Bytes, 4> dirs;
    bool v2AllDirs = true;  // write all four version-2 directory files

    void entry(ResourceType type, int number, int volume, std::uint32_t offset) {
        Bytes& d = dirs[int(type)];
        // Entries take three bytes each and gaps are filled with 0xFF, the mark of an absent
        // resource: number 2 entered first makes 9 bytes, the first six 0xFF.
        if (d.size() < 3u * (number + 1)) d.resize(3u * (number + 1), 0xFF);
        // The volume sits in the high four bits and the offset in the 20 below: volume 1, offset
        // 0x12345 becomes 11 23 45.
        d[3 * number] = std::uint8_t(volume << 4 | (offset >> 16 & 0x0F));
        d[3 * number + 1] = std::uint8_t(offset >> 8);
        d[3 * number + 2] = std::uint8_t(offset);
    }
    // A resource with its header fields as given; returns its offset.
    std::uint32_t raw(ResourceType type, int number, int volume, std::uint8_t volumeByte, std::size_t size,
                      const Bytes& stored) {
        Bytes& v = volumes[volume];
        const auto offset = std::uint32_t(v.size());
        // The length field is the caller's size, not the count of stored bytes, so a header can be
        // made to disagree with its data.
        v.insert(v.end(), {0x12, 0x34, volumeByte, std::uint8_t(size), std::uint8_t(size >> 8)});
        // Version 3 headers are 7 bytes instead of 5, with the stored length last; packed and lzw
        // rely on it, as their stored length can differ from the size.
        if (version == 3) v.insert(v.end(), {std::uint8_t(stored.size()), std::uint8_t(stored.size() >> 8)});
        v.insert(v.end(), stored.begin(), stored.end());
        entry(type, number, volume, offset);
        return offset;
    }
    std::uint8_t volumeByte(ResourceType type, int volume) const {
        return std::uint8_t(volume | (version == 3 && type == ResourceType::Picture ? 0x80 : 0));
    }
    std::uint32_t plain(ResourceType type, int number, int volume, const Bytes& data) {
        return raw(type, number, volume, volumeByte(type, volume), data.size(), data);
    }
    std::uint32_t packed(int number, int volume, const Bytes& picture) {
        return raw(ResourceType::Picture, number, volume, std::uint8_t(volume | 0x80), picture.size(),
                   *game::packPicture(picture));
    }
    std::uint32_t lzw(ResourceType type, int number, int volume, const Bytes& data) {
        return raw(type, number, volume, std::uint8_t(volume), data.size(), game::lzwEncode(data));
    }
    // Bytes no entry points at.
    void junk(int volume, std::size_t count) { volumes[volume].resize(volumes[volume].size() + count, 0xAA); }

    Bytes v3Directory() const {
        // Eight bytes of offsets, low byte first, then the four directories end to end. With sizes
        // 3, 6, 0 and 3 the offsets are 8, 11, 17 and 17.
        Bytes out(8);
        for (int t = 0; t < 4; ++t) {
            out[2 * t] = std::uint8_t(out.size());
            out[2 * t + 1] = std::uint8_t(out.size() >> 8);
            out.insert(out.end(), dirs[t].begin(), dirs[t].end());
        }
        return out;
    }
    void write(const std::string& folder) const {
        auto put = [&](const std::string& name, const Bytes& b) {
            testutil::writeText(folder + "/" + name, std::string(b.begin(), b.end()));
        };
        if (version == 2) {
            // The names must stand in the order of ResourceType's values, by which entry picks the
            // directory.
            const char* names[] = {"LOGDIR", "PICDIR", "VIEWDIR", "SNDDIR"};
            for (int t = 0; t < 4; ++t)
                if (v2AllDirs || !dirs[t].empty()) put(names[t], dirs[t]);
            for (const auto& [n, v] : volumes) put("VOL." + std::to_string(n), v);
        } else {
            put(id + "DIR", v3Directory());
            for (const auto& [n, v] : volumes) put(id + "VOL." + std::to_string(n), v);
        }
    }
};

// A picture of `length` bytes that uses both colour codes.
inline Bytes samplePicture(std::size_t length, unsigned seed) {
    Bytes p;
    for (std::size_t i = 0; p.size() < length; ++i) {
        const unsigned r = (seed * 2654435761u + unsigned(i) * 40503u) >> 7;
        if (r % 5 == 0) {
            p.push_back(r % 2 ? 0xF0 : 0xF2);
            p.push_back(std::uint8_t(r % 16));
        } else {
            p.push_back(std::uint8_t(r % 0xF0));
        }
    }
    // A colour pair begun on the last free byte runs one over, and its argument is cut off here.
    p.resize(length);
    return p;
}


// A cel's bytes: its header, then each row's run bytes closed by a 0.
inline Bytes cel(int width, int height, std::uint8_t flags, const std::vector<Bytes>& rows) {
    Bytes out{std::uint8_t(width), std::uint8_t(height), flags};
    for (const Bytes& row : rows) {
        out.insert(out.end(), row.begin(), row.end());
        out.push_back(0);
    }
    return out;
}

// A view's bytes: the loops' cels in order, the description (if any) at the
// end. A loop i with sameAs[i] = j >= 0 names loop j's bytes (as a mirrored
// loop does) and its own cels are not written.
inline Bytes view(const std::vector<std::vector<Bytes>>& loops, const std::string& description = "",
                  const std::vector<int>& sameAs = {}) {
    const std::size_t n = loops.size();
    Bytes out{1, 1, std::uint8_t(n), 0, 0};
    out.resize(5 + 2 * n);
    std::vector<std::size_t> at(n);
    auto put16 = [&](std::size_t where, std::size_t value) {
        out[where] = std::uint8_t(value);
        out[where + 1] = std::uint8_t(value >> 8);
    };
    for (std::size_t l = 0; l < n; ++l) {
        if (l < sameAs.size() && sameAs[l] >= 0) continue;
        at[l] = out.size();
        const auto& cels = loops[l];
        out.push_back(std::uint8_t(cels.size()));
        const std::size_t table = out.size();
        out.resize(out.size() + 2 * cels.size());
        for (std::size_t c = 0; c < cels.size(); ++c) {
            // Cel offsets count from the loop's start, loop offsets from the view's. With one loop
            // of one cel the loop begins at 7 and its cel at 10, so the cel's offset is 3.
            put16(table + 2 * c, out.size() - at[l]);
            out.insert(out.end(), cels[c].begin(), cels[c].end());
        }
    }
    for (std::size_t l = 0; l < n; ++l) {
        // Runs once all written loops have their place. Loops are resolved in order, so the one
        // named must have its own cels or come before this one; otherwise its offset is still 0.
        if (l < sameAs.size() && sameAs[l] >= 0) at[l] = at[std::size_t(sameAs[l])];
        put16(5 + 2 * l, at[l]);
    }
    if (!description.empty()) {
        put16(3, out.size());
        out.insert(out.end(), description.begin(), description.end());
        out.push_back(0);
    }
    return out;
}

}  // namespace gametest

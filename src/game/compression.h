// The two compressions of version-3 resources, both ways, from memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace game {

using Bytes = std::vector<std::uint8_t>;

// Picture compression: after each F0 and F2 the colour is one nibble, so the
// stream runs half a byte out of step until the next of them. Decoding stops
// when `size` bytes are made; a stream that runs out first gives nullopt and
// a message in *error.
std::optional<Bytes> unpackPicture(std::span<const std::uint8_t> stored, std::size_t size, std::string* error);
// Nullopt when a colour argument does not fit in a nibble.
std::optional<Bytes> packPicture(std::span<const std::uint8_t> picture);

// LZW with 9- to 12-bit codes. Decoding gives nullopt and a message when the
// stream ends before its end code, holds a code the table cannot have yet,
// or makes other than `size` bytes.
std::optional<Bytes> lzwDecode(std::span<const std::uint8_t> stored, std::size_t size, std::string* error);
Bytes lzwEncode(std::span<const std::uint8_t> data);

}  // namespace game

// The files named when the editor starts, told apart by their content: a
// picture file to edit, a tracing image, a directory for the dialogs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace editor {

// The largest picture file read from the command line.
constexpr long maxPictureBytes = 1024 * 1024;

struct StartFiles {
    bool hasPicture = false;
    std::string picture;              // the picture file as named
    std::vector<std::uint8_t> codes;  // its codes, up to the first 0xFF
    std::string image;                // the tracing image as named, or empty
    std::string directory;            // the dialogs' directory: the one named, or the picture's
    bool game = false;                // the directory named is a game folder, the game worked on
};

// What the file is, from its first bytes: an image starts with the
// signature of its kind (PNG, JPEG, BMP, GIF, PCX 0x0A); a picture with an action code (0xF0 to 0xFF), and is one
// when its codes up to the first 0xFF or the end are all well formed.
// A directory that is a game folder is the game to work on. Anything else,
// an empty file among it, is refused. False with the reason,
// naming the file, in `error`.
bool classify(const std::vector<std::string>& args, StartFiles& files, std::string& error);

}  // namespace editor

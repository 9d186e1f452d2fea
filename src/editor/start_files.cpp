/*
 * Sorts the start arguments by opening each one and looking at what it holds, and stops at the
 * first that is refused. classify passes each name to classifyOne, which reports a kind and, for a
 * picture, leaves its checked codes in a scratch StartFiles. classify then merges that into the
 * result and applies the rules that span several arguments, such as one picture at most. On
 * failure the result may be partly filled, so it is meaningful only after a true return.
 */
#include "editor/start_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "game/game.h"
#include "game/pictures.h"
#include "image/image.h"
#include "picture/agicode.h"
#include "picture/codes.h"

namespace editor {

namespace {

constexpr const char* expected =
    "expected a picture file (drawing codes), an image (PNG, JPEG, BMP, GIF or PCX) or a directory";

// "a/b.pic" gives "a", a bare "b.pic" gives ".", and "/b.pic" gives "/", where cutting at the
// slash would leave nothing.
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Reads at most `limit` + 1 bytes of an open file.
bool readUpTo(int fd, long limit, std::vector<std::uint8_t>& bytes, std::string& why) {
    std::uint8_t chunk[65536];
    // Reading goes on at exactly `limit` bytes, so the caller can tell a file of that size from a
    // longer one. Whole chunks are appended, so the result may pass the limit by up to one chunk.
    while (long(bytes.size()) <= limit) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return true;
}

enum class Kind { picture, image, directory };

bool classifyOne(const std::string& name, StartFiles& files, Kind& kind, std::string& error) {
    auto refuse = [&](const std::string& why) {
        error = name + ": " + why;
        return false;
    };
    // Decided on the opened file itself; opening never waits on a FIFO.
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    struct stat st{};
    if (fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        const int code = errno;
        close(fd);
        return refuse(std::strerror(code));
    }
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        kind = Kind::directory;
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return refuse(std::string("not a regular file; ") + expected);
    }
    std::vector<std::uint8_t> bytes;
    std::string why;
    const bool read = readUpTo(fd, maxPictureBytes, bytes, why);
    close(fd);
    if (!read) return refuse(why);
    if (bytes.empty()) return refuse(std::string("the file is empty; ") + expected);
    // An image by its signature (a JPEG image's first byte is an action
    // code, but no picture goes on after its end code): checked as it is
    // decoded.
    if (image::sniff(bytes.data(), bytes.size()) != image::Kind::unknown) {
        // Decided before the size check below, so an image may exceed the picture limit; its bytes
        // are dropped and only its name is kept.
        kind = Kind::image;
        return true;
    }
    if (bytes[0] < picture::code::firstAction)
        return refuse(std::string("not a picture file nor an image (no image signature); ") + expected);
    // Measured before the cut at the end code, so bytes after that code count towards the limit
    // too.
    if (long(bytes.size()) > maxPictureBytes)
        return refuse("larger than " + std::to_string(maxPictureBytes / 1024 / 1024) +
                      " MiB, the limit for a picture file");
    // Without an end code, find returns end() and nothing is erased.
    bytes.erase(std::find(bytes.begin(), bytes.end(), picture::code::pictureEnd), bytes.end());
    if (auto unknown = picture::checkPicture(bytes)) return refuse("a damaged picture file: " + picture::describe(*unknown));
    files.codes = std::move(bytes);
    kind = Kind::picture;
    return true;
}

}  // namespace

bool classify(const std::vector<std::string>& args, StartFiles& files, std::string& error) {
    files = {};
    std::string namedDirectory;
    for (const std::string& name : args) {
        Kind kind{};
        // Fresh for each argument, so a second picture cannot overwrite the first one's codes
        // before it is refused.
        StartFiles one;
        if (!classifyOne(name, one, kind, error)) return false;
        switch (kind) {
            case Kind::picture:
                if (files.hasPicture) {
                    error = name + ": a second picture file; only one picture can be edited";
                    return false;
                }
                files.hasPicture = true;
                files.picture = name;
                files.codes = std::move(one.codes);
                break;
            case Kind::image:
                if (!files.image.empty()) {
                    error = name + ": a second image; only one can be traced";
                    return false;
                }
                files.image = name;
                break;
            case Kind::directory:
                if (!namedDirectory.empty()) {
                    error = name + ": a second directory; the dialogs start in one";
                    return false;
                }
                namedDirectory = name;
                break;
        }
    }
    // Checked after the loop, so the order of the arguments does not matter.
    if (files.hasPicture && !namedDirectory.empty()) {
        error = namedDirectory + ": a directory as well as a picture file; the picture's directory is the dialogs' one";
        return false;
    }
    files.directory = files.hasPicture ? directoryOf(files.picture) : namedDirectory;
    // Only a directory named outright can set this: a picture inside a game folder leaves it
    // false.
    files.game = !namedDirectory.empty() && game::holdsGame(namedDirectory);
    return true;
}

}  // namespace editor

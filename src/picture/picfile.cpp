// Picture files: the bare code stream, closed by 0xFF.
#include <algorithm>
#include <new>
#include <utility>

#include "picture/agicode.h"
#include "picture/codes.h"
#include "platform/platform.h"

namespace picture {

namespace {

constexpr std::uint8_t endOfPicture = code::pictureEnd;

}  // namespace

std::vector<std::uint8_t> pictureCodes(std::vector<std::uint8_t> bytes) {
    bytes.erase(std::find(bytes.begin(), bytes.end(), endOfPicture), bytes.end());
    return bytes;
}

std::optional<std::vector<std::uint8_t>> readPicture(const std::string& fileName, std::string* error,
                                                     bool exactName) {
    auto bytes = exactName ? platform::readFileExact(fileName, error, maxPictureFileSize)
                           : platform::readFile(fileName, error, maxPictureFileSize);
    if (!bytes) return std::nullopt;
    return pictureCodes(std::move(*bytes));
}

bool storePicture(const std::vector<std::uint8_t>& codes, std::string* error) {
    // One block for the whole list; running out of memory leaves the current
    // picture in place.
    if (picture::replaceCodes(codes.data(), codes.size())) return true;
    if (error) *error = "not enough memory";
    return false;
}

bool loadPicture(const std::string& fileName, std::string* error) {
    auto codes = readPicture(fileName, error);
    return codes && storePicture(*codes, error);
}

bool savePicture(const std::string& fileName, std::string* error, bool exactName) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = picture::codes(1);
        bytes.push_back(endOfPicture);
    } catch (const std::bad_alloc&) {
        if (error) *error = "not enough memory";
        return false;
    }
    // Never a file that a load would refuse.
    if (bytes.size() > maxPictureFileSize) {
        if (error) *error = "nothing written: the picture is larger than " + platform::sizeText(maxPictureFileSize) +
                            ", the limit for a picture file";
        return false;
    }
    return exactName ? platform::writeFileReplacingExact(fileName, bytes, error)
                     : platform::writeFileReplacing(fileName, bytes, error);
}

}  // namespace picture

#include "history/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picture/edit.h"
#include "platform/platform.h"

namespace history {

namespace {

// A copy: this line, "<name length> <codes length> <CRC-32>\n", then the
// file name and the codes. The lengths and the checksum (of the name and the
// codes) tell a whole copy from one cut short or damaged on the disk.
constexpr char magic[] = "TANDREL RECOVERY 2 ";
constexpr std::size_t magicLength = sizeof magic - 1;
constexpr char oldMagic[] = "TANDREL RECOVERY 1 ";
constexpr const char* prefix = "recovery-";
constexpr const char* damagedPrefix = "damaged-";
constexpr const char* copySuffix = ".pic";
constexpr const char* lockSuffix = ".lock";

std::string reason() { return std::strerror(errno); }

// mkdir -p, the new directories private.
bool makeDirectories(const std::string& path, std::string* error) {
    std::string sofar;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t slash = path.find('/', at + 1);
        if (slash == std::string::npos) slash = path.size();
        sofar = path.substr(0, slash);
        at = slash + 1;
        if (sofar.empty() || sofar == "/") continue;
        if (mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error) *error = sofar + ": " + reason();
            return false;
        }
        if (slash == path.size()) break;
    }
    struct stat st{};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error) *error = path + ": not a directory";
        return false;
    }
    return true;
}

bool later(const std::timespec& a, const std::timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// True when an editor that is still running holds the lock.
bool lockHeld(const std::string& lockPath) {
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // releases the lock when it was taken here
    return held;
}

std::string lockOf(const std::string& copyPath) {
    return copyPath.substr(0, copyPath.size() - std::strlen(copySuffix)) + lockSuffix;
}

bool instanceCharacters(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// CRC-32 (the polynomial of zip and PNG), a byte at a time from a table
// made at compile time: the page's build has no zlib to lend its own.
constexpr std::array<std::uint32_t, 256> crcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[n] = c;
    }
    return table;
}();

std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = crcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t checksum(const std::string& file, const std::vector<std::uint8_t>& codes) {
    const std::uint32_t c = crc32(0, reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    return crc32(c, codes.data(), codes.size());
}

// The decimal number at `at`, at most `limit`; moves `at` past it.
bool readNumber(const std::vector<std::uint8_t>& bytes, std::size_t& at, std::size_t limit, std::size_t& value) {
    value = 0;
    const std::size_t start = at;
    for (; at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
        value = value * 10 + std::size_t(bytes[at] - '0');
        if (value > limit) return false;
    }
    return at > start;
}

// An edit appended to a copy: 'E', its position, the number of codes taken
// out and of codes put in (32-bit words, low byte first), the codes put in,
// and the CRC-32 of all of that.
constexpr std::uint8_t editMark = 'E';
constexpr std::size_t editHeader = 13;
constexpr std::size_t maxCodes = std::size_t(64) << 20;

void putWord(std::vector<std::uint8_t>& bytes, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(word >> (8 * i)));
}

std::uint32_t readWord(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t word = 0;
    for (int i = 3; i >= 0; --i) word = word << 8 | bytes[at + std::size_t(i)];
    return word;
}

}  // namespace

std::string instanceName;

std::string defaultDirectory() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/') return std::string(state) + "/tandrel";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/state/tandrel";
    return "";
}

bool open(Keeper& keeper, const std::string& directory, std::string* error) {
    keeper = {};
    if (!makeDirectories(directory, error)) return false;
    const std::string instance = instanceName.empty() ? std::to_string(getpid()) : instanceName;
    const std::string base = directory + "/" + prefix + instance;
    keeper.directory = directory;
    keeper.copyPath = base + copySuffix;
    keeper.lockPath = base + lockSuffix;
    keeper.tempPath = directory + "/." + prefix + instance + ".tmp";
    keeper.lockFd = ::open(keeper.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (keeper.lockFd < 0 || flock(keeper.lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (error) *error = keeper.lockPath + ": " + reason();
        if (keeper.lockFd >= 0) ::close(keeper.lockFd);
        keeper = {};
        return false;
    }
    return true;
}

bool isOpen(const Keeper& keeper) { return keeper.lockFd >= 0; }

namespace {

// The edit from what the copy holds to `codes`, appended to it.
bool append(Keeper& keeper, const std::vector<std::uint8_t>& codes) {
    const std::vector<std::uint8_t>& held = keeper.held;
    const std::size_t most = std::min(held.size(), codes.size());
    const std::size_t front = picture::sameFront(codes, held);
    const std::size_t back = picture::sameBack(codes, held, most - front);
    const std::vector<std::uint8_t> edit =
        encodeEdit(front, held.size() - front - back,
                   std::vector<std::uint8_t>(codes.begin() + std::ptrdiff_t(front), codes.end() - std::ptrdiff_t(back)));
    // Edits as large as the codes: the copy is written whole instead.
    if (keeper.appended + edit.size() > std::max<std::size_t>(held.size(), 4096)) return false;
    const int fd = ::open(keeper.copyPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const int writeFailure = platform::writeAll(fd, edit.data(), edit.size());
    if (::close(fd) != 0 || writeFailure) return false;
    keeper.appended += edit.size();
    keeper.held = codes;
    return true;
}

}  // namespace

bool write(Keeper& keeper, const std::string& file, const std::vector<std::uint8_t>& codes, std::string* error) {
    if (!isOpen(keeper)) return false;
    if (keeper.kept && keeper.appendable && keeper.heldFile == file) {
        if (codes == keeper.held || append(keeper, codes)) return true;
    }
    // Written whole. Until it is, nothing is appended: an edit that failed
    // half-way may have left part of itself at the end of the copy.
    keeper.appendable = false;
    const std::vector<std::uint8_t> bytes = encode(file, codes);
    const int fd = ::open(keeper.tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error) *error = keeper.tempPath + ": " + reason();
        return false;
    }
    const int writeFailure = platform::writeAll(fd, bytes.data(), bytes.size());
    if (::close(fd) != 0 || writeFailure) {
        if (error) *error = keeper.tempPath + ": " + std::strerror(writeFailure ? writeFailure : errno);
        unlink(keeper.tempPath.c_str());
        return false;
    }
    // The rename replaces the last copy in one step: whatever ends the
    // process, the copy on the disk is either the old one or the new one.
    if (rename(keeper.tempPath.c_str(), keeper.copyPath.c_str()) != 0) {
        if (error) *error = keeper.copyPath + ": " + reason();
        unlink(keeper.tempPath.c_str());
        return false;
    }
    keeper.kept = true;
    keeper.heldFile = file;
    keeper.held = codes;
    keeper.appended = 0;
    keeper.appendable = true;
    return true;
}

void discard(Keeper& keeper) {
    if (!isOpen(keeper) || !keeper.kept) return;
    unlink(keeper.copyPath.c_str());
    keeper.kept = keeper.appendable = false;
    keeper.held.clear();
    keeper.heldFile.clear();
}

void close(Keeper& keeper, bool keepCopy) {
    if (!isOpen(keeper)) return;
    if (!keepCopy) discard(keeper);
    unlink(keeper.tempPath.c_str());
    // The lock file goes with the lock; a copy left behind is found by its
    // name, and an absent lock means that nobody holds it.
    unlink(keeper.lockPath.c_str());
    ::close(keeper.lockFd);
    keeper = {};
}

std::vector<Copy> leftCopies(const std::string& directory) {
    std::vector<Copy> copies;
    DIR* dir = opendir(directory.c_str());
    if (!dir) return copies;
    const std::size_t prefixLength = std::strlen(prefix), suffixLength = std::strlen(copySuffix);
    const std::string tempPrefix = std::string(".") + prefix, tempSuffix = ".tmp";
    std::vector<std::string> staleTemps;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The temporary copy of an editor killed while writing it.
        if (name.size() > tempPrefix.size() + tempSuffix.size() && name.compare(0, tempPrefix.size(), tempPrefix) == 0 &&
            name.compare(name.size() - tempSuffix.size(), tempSuffix.size(), tempSuffix) == 0) {
            const std::string instance =
                name.substr(tempPrefix.size(), name.size() - tempPrefix.size() - tempSuffix.size());
            if (instanceCharacters(instance) && !lockHeld(directory + "/" + prefix + instance + lockSuffix))
                staleTemps.push_back(directory + "/" + name);
            continue;
        }
        if (name.size() <= prefixLength + suffixLength || name.compare(0, prefixLength, prefix) != 0 ||
            name.compare(name.size() - suffixLength, suffixLength, copySuffix) != 0)
            continue;
        if (!instanceCharacters(name.substr(prefixLength, name.size() - prefixLength - suffixLength))) continue;
        Copy copy;
        copy.path = directory + "/" + name;
        if (lockHeld(lockOf(copy.path))) continue;  // its editor still runs
        struct stat st{};
        if (lstat(copy.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        copy.written = st.st_mtim;
        std::string why;
        auto bytes = platform::readFileExact(copy.path, &why, std::size_t(64) << 20);
        if (!bytes) {
            copy.damage = "cannot be read (" + why + ")";
        } else if (!decode(*bytes, copy.file, copy.codes, &copy.damage)) {
            copy.file.clear();
            copy.codes.clear();
        } else {
            struct stat fileStat{};
            if (!copy.file.empty() && stat(copy.file.c_str(), &fileStat) == 0)
                copy.newerThanFile = later(copy.written, fileStat.st_mtim);
        }
        copies.push_back(std::move(copy));
    }
    closedir(dir);
    for (const std::string& temp : staleTemps) unlink(temp.c_str());
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return later(a.written, b.written); });
    return copies;
}

void remove(const Copy& copy) {
    unlink(copy.path.c_str());
    unlink(lockOf(copy.path).c_str());
}

std::string setAside(const Copy& copy) {
    const std::size_t slash = copy.path.rfind('/');
    const std::string folder = copy.path.substr(0, slash + 1), name = copy.path.substr(slash + 1);
    std::string aside = folder + damagedPrefix + name;
    for (int k = 2; access(aside.c_str(), F_OK) == 0; ++k)
        aside = folder + damagedPrefix + std::to_string(k) + "-" + name;
    if (rename(copy.path.c_str(), aside.c_str()) != 0) return "";
    unlink(lockOf(copy.path).c_str());
    return aside;
}

std::vector<std::uint8_t> encode(const std::string& file, const std::vector<std::uint8_t>& codes) {
    char sum[9];
    std::snprintf(sum, sizeof sum, "%08x", unsigned(checksum(file, codes)));
    const std::string header =
        magic + std::to_string(file.size()) + " " + std::to_string(codes.size()) + " " + sum + "\n";
    std::vector<std::uint8_t> bytes;
    bytes.reserve(header.size() + file.size() + codes.size());
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), file.begin(), file.end());
    bytes.insert(bytes.end(), codes.begin(), codes.end());
    return bytes;
}

bool decode(const std::vector<std::uint8_t>& bytes, std::string& file, std::vector<std::uint8_t>& codes,
            std::string* why) {
    auto fail = [&](const char* text) {
        if (why) *why = text;
        return false;
    };
    if (bytes.size() >= magicLength && std::equal(oldMagic, oldMagic + magicLength, bytes.begin()))
        return fail("is of an older kind that carries no checksum");
    if (bytes.size() < magicLength || !std::equal(magic, magic + magicLength, bytes.begin()))
        return fail("is not a recovery copy");
    std::size_t at = magicLength, fileLength = 0, codesLength = 0;
    if (!readNumber(bytes, at, 4096, fileLength) || at >= bytes.size() || bytes[at++] != ' ' ||
        !readNumber(bytes, at, std::size_t(64) << 20, codesLength) || at >= bytes.size() || bytes[at++] != ' ')
        return fail("has a damaged header");
    std::uint32_t sum = 0;
    for (int i = 0; i < 8; ++i, ++at) {
        if (at >= bytes.size() || !std::isxdigit(bytes[at])) return fail("has a damaged header");
        const char c = char(std::tolower(bytes[at]));
        sum = sum << 4 | std::uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    if (at >= bytes.size() || bytes[at++] != '\n') return fail("has a damaged header");
    const std::size_t rest = bytes.size() - at;
    if (rest < fileLength + codesLength) return fail("is cut short");
    std::string f(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + fileLength));
    std::vector<std::uint8_t> c(bytes.begin() + std::ptrdiff_t(at + fileLength),
                                bytes.begin() + std::ptrdiff_t(at + fileLength + codesLength));
    if (checksum(f, c) != sum) return fail("is damaged (its checksum does not match)");
    // The edits appended since, each checked by its own checksum; one cut
    // short (the editor ended while appending it) ends them, and the copy
    // is what it was before that edit.
    at += fileLength + codesLength;
    while (at < bytes.size()) {
        if (bytes[at] != editMark) return fail("is longer than it says");
        if (bytes.size() - at < editHeader + 4) break;
        const std::uint32_t position = readWord(bytes, at + 1), removed = readWord(bytes, at + 5),
                            count = readWord(bytes, at + 9);
        if (count > bytes.size() - at - editHeader - 4) break;
        const std::size_t end = at + editHeader + count;
        if (crc32(0, bytes.data() + at, end - at) != readWord(bytes, end)) break;
        if (position > c.size() || removed > c.size() - position || c.size() - removed + count > maxCodes)
            return fail("is damaged (an edit does not fit its codes)");
        c.erase(c.begin() + std::ptrdiff_t(position), c.begin() + std::ptrdiff_t(position + removed));
        c.insert(c.begin() + std::ptrdiff_t(position), bytes.begin() + std::ptrdiff_t(at + editHeader),
                 bytes.begin() + std::ptrdiff_t(end));
        at = end + 4;
    }
    file = std::move(f);
    codes = std::move(c);
    return true;
}

std::vector<std::uint8_t> encodeEdit(std::size_t at, std::size_t removed, const std::vector<std::uint8_t>& inserted) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(editHeader + inserted.size() + 4);
    bytes.push_back(editMark);
    putWord(bytes, std::uint32_t(at));
    putWord(bytes, std::uint32_t(removed));
    putWord(bytes, std::uint32_t(inserted.size()));
    bytes.insert(bytes.end(), inserted.begin(), inserted.end());
    putWord(bytes, crc32(0, bytes.data(), bytes.size()));
    return bytes;
}

}  // namespace history

#include "history/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace recovery {

namespace {

constexpr char magic[] = "TANDREL RECOVERY 1 ";
constexpr std::size_t magicLength = sizeof magic - 1;
constexpr const char* prefix = "recovery-";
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

bool write(Keeper& keeper, const std::string& file, const std::vector<std::uint8_t>& codes, std::string* error) {
    if (!isOpen(keeper)) return false;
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
    return true;
}

void discard(Keeper& keeper) {
    if (!isOpen(keeper) || !keeper.kept) return;
    unlink(keeper.copyPath.c_str());
    keeper.kept = false;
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
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefixLength + suffixLength || name.compare(0, prefixLength, prefix) != 0 ||
            name.compare(name.size() - suffixLength, suffixLength, copySuffix) != 0)
            continue;
        const std::string number = name.substr(prefixLength, name.size() - prefixLength - suffixLength);
        if (!std::all_of(number.begin(), number.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
            }))
            continue;
        Copy copy;
        copy.path = directory + "/" + name;
        if (lockHeld(lockOf(copy.path))) continue;  // its editor still runs
        struct stat st{};
        if (stat(copy.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        auto bytes = platform::readFileExact(copy.path, nullptr, std::size_t(64) << 20);
        if (!bytes || !decode(*bytes, copy.file, copy.codes)) continue;
        copy.written = st.st_mtim;
        struct stat fileStat{};
        if (!copy.file.empty() && stat(copy.file.c_str(), &fileStat) == 0)
            copy.newerThanFile = later(copy.written, fileStat.st_mtim);
        copies.push_back(std::move(copy));
    }
    closedir(dir);
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return later(a.written, b.written); });
    return copies;
}

void remove(const Copy& copy) {
    unlink(copy.path.c_str());
    unlink(lockOf(copy.path).c_str());
}

std::vector<std::uint8_t> encode(const std::string& file, const std::vector<std::uint8_t>& codes) {
    const std::string header = magic + std::to_string(file.size()) + "\n";
    std::vector<std::uint8_t> bytes;
    bytes.reserve(header.size() + file.size() + codes.size());
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), file.begin(), file.end());
    bytes.insert(bytes.end(), codes.begin(), codes.end());
    return bytes;
}

bool decode(const std::vector<std::uint8_t>& bytes, std::string& file, std::vector<std::uint8_t>& codes) {
    if (bytes.size() < magicLength || !std::equal(magic, magic + magicLength, bytes.begin())) return false;
    std::size_t at = magicLength, length = 0;
    if (at >= bytes.size() || bytes[at] < '0' || bytes[at] > '9') return false;
    for (; at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
        length = length * 10 + std::size_t(bytes[at] - '0');
        if (length > 4096) return false;
    }
    if (at >= bytes.size() || bytes[at] != '\n' || bytes.size() - at - 1 < length) return false;
    ++at;
    file.assign(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + length));
    codes.assign(bytes.begin() + std::ptrdiff_t(at + length), bytes.end());
    return true;
}

}  // namespace recovery

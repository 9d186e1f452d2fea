// DOS drives and directories on a POSIX file system: one drive C: whose root
// is the file-system root, "\" or "/" as separators, and every path component
// matched against the real directory without regard to case.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr int driveC = 2;

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool equalNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && upper(a) == upper(b);
}

std::string workingDirectory() {
    std::vector<char> buf(PATH_MAX);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return "/";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

// The entry of `dir` named `name`: an exact match first, otherwise the
// alphabetically first entry equal to it without regard to case.
std::optional<std::string> matchEntry(const std::string& dir, const std::string& name) {
    struct stat st{};
    const std::string exact = (dir == "/" ? "" : dir) + "/" + name;
    if (lstat(exact.c_str(), &st) == 0) return name;
    DIR* d = opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> best;
    while (dirent* e = readdir(d)) {
        std::string entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        if (equalNoCase(entry, name) && (!best || entry < *best)) best = entry;
    }
    closedir(d);
    return best;
}

std::string join(const std::string& dir, const std::string& name) {
    return (dir == "/" ? "" : dir) + "/" + name;
}

bool isDirectory(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool setError(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

int currentDrive() { return state.drive; }

void setCurrentDrive(int drive) {
    // Only C: exists; asking for another drive leaves the current one.
    if (drive == driveC) state.drive = drive;
}

std::optional<std::string> currentDirectory(int drive) {
    if (drive != driveC) return std::nullopt;
    std::string cwd = workingDirectory();
    std::string dos = cwd.substr(1);
    std::replace(dos.begin(), dos.end(), '/', '\\');
    return dos;
}

std::optional<std::string> resolvePath(const std::string& path, bool mayCreate) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
        if (std::toupper(static_cast<unsigned char>(p[0])) != 'C') return std::nullopt;
        p = p.substr(2);
    }
    std::string current = (!p.empty() && p[0] == '/') ? "/" : workingDirectory();
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= p.size();) {
        std::size_t slash = p.find('/', start);
        if (slash == std::string::npos) slash = p.size();
        if (slash > start) parts.push_back(p.substr(start, slash - start));
        start = slash + 1;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part == ".") continue;
        if (part == "..") {
            std::size_t slash = current.find_last_of('/');
            current = slash == 0 || slash == std::string::npos ? "/" : current.substr(0, slash);
            continue;
        }
        const bool last = i + 1 == parts.size();
        if (!last && !isDirectory(current)) return std::nullopt;
        auto entry = matchEntry(current, part);
        if (!entry) {
            if (last && mayCreate) {
                current = join(current, part);
                break;
            }
            return std::nullopt;
        }
        current = join(current, *entry);
    }
    return current;
}

bool changeDirectory(const std::string& path) {
    auto real = resolvePath(path);
    if (!real || !isDirectory(*real)) return false;
    return chdir(real->c_str()) == 0;
}

std::vector<std::string> findFiles(const std::string& directory, const std::string& pattern) {
    std::vector<std::string> names;
    auto dir = resolvePath(directory.empty() ? "." : directory);
    if (!dir) return names;
    DIR* d = opendir(dir->c_str());
    if (!d) return names;
    // DOS lets "NAME.*" match a name without an extension too.
    std::string stemOnly;
    if (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0)
        stemOnly = pattern.substr(0, pattern.size() - 2);
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const bool matches = fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0 ||
                             (!stemOnly.empty() && name.find('.') == std::string::npos &&
                              fnmatch(stemOnly.c_str(), name.c_str(), FNM_CASEFOLD) == 0);
        if (!matches) continue;
        struct stat st{};
        if (stat(join(*dir, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.push_back(upper(name));
    }
    closedir(d);
    return names;
}

std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, std::string* error) {
    auto real = resolvePath(path);
    if (!real) {
        setError(error, "no such file");
        return std::nullopt;
    }
    if (isDirectory(*real)) {
        setError(error, "is a directory");
        return std::nullopt;
    }
    std::FILE* f = std::fopen(real->c_str(), "rb");
    if (!f) {
        setError(error, std::strerror(errno));
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        setError(error, "read error");
        return std::nullopt;
    }
    return bytes;
}

bool writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    auto resolved = resolvePath(path, true);
    if (!resolved) return setError(error, "no such directory");
    std::string target = *resolved;
    // Write through a symbolic link to the file it names.
    if (char* real = realpath(target.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat existing{};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return setError(error, "is a directory");
    if (exists && !S_ISREG(existing.st_mode)) return setError(error, "not a regular file");
    const std::size_t slash = target.find_last_of('/');
    const std::string dir = slash == 0 ? "/" : target.substr(0, slash);

    std::string temp = join(dir, ".tandrel-XXXXXX");
    int fd = mkstemp(temp.data());
    if (fd < 0) return setError(error, std::strerror(errno));
    mode_t mode = 0666;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    bool ok = fchmod(fd, mode) == 0;
    int savedErrno = ok ? 0 : errno;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            savedErrno = n < 0 ? errno : ENOSPC;
        } else {
            done += std::size_t(n);
        }
    }
    if (ok && fsync(fd) != 0) ok = false, savedErrno = errno;
    if (close(fd) != 0 && ok) ok = false, savedErrno = errno;
    if (ok && rename(temp.c_str(), target.c_str()) != 0) ok = false, savedErrno = errno;
    if (!ok) {
        unlink(temp.c_str());
        return setError(error, std::strerror(savedErrno));
    }
    return true;
}

}  // namespace platform

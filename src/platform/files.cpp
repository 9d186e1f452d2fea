// DOS drives and directories on a POSIX file system: one drive C: whose root
// is the file-system root, "\" or "/" as separators, and every path component
// matched against the real directory without regard to case.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr int driveC = 2;

// The start of every temporary file of a save: hidden, and never taken for
// a picture.
constexpr const char* tempPrefix = ".tandrel-save-";

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool equalNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && upper(a) == upper(b);
}

// The process's working directory; nullopt when it has been removed (or
// can no longer be named) since it was entered.
std::optional<std::string> workingDirectory() {
    std::vector<char> buf(PATH_MAX);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
    return std::string(buf.data());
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

std::string dosPath(const std::string& absolute) {
    std::string dos = "C:" + absolute;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    return dos;
}

std::optional<std::string> currentDirectory(int drive) {
    if (drive != driveC) return std::nullopt;
    const auto cwd = workingDirectory();
    if (!cwd) return std::nullopt;
    return dosPath(*cwd).substr(3);  // without "C:\"
}

std::optional<std::string> resolvePath(const std::string& path, bool mayCreate) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
        if (std::toupper(static_cast<unsigned char>(p[0])) != 'C') return std::nullopt;
        p = p.substr(2);
    }
    std::string current = "/";
    if (p.empty() || p[0] != '/') {
        // A relative path needs a working directory that still exists.
        auto cwd = workingDirectory();
        if (!cwd) return std::nullopt;
        current = *cwd;
    }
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

std::optional<std::string> homeDirectory() {
    const char* home = std::getenv("HOME");
    std::string dir = home ? home : "";
    if (dir.empty() || dir[0] != '/') {
        const passwd* pw = getpwuid(getuid());
        dir = pw && pw->pw_dir ? pw->pw_dir : "";
    }
    if (dir.empty() || dir[0] != '/' || !isDirectory(dir)) return std::nullopt;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dosPath(dir);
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
        if (name.rfind(tempPrefix, 0) == 0) continue;  // a save in progress, or its leftover
        const bool matches = fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0 ||
                             (!stemOnly.empty() && name.find('.') == std::string::npos &&
                              fnmatch(stemOnly.c_str(), name.c_str(), FNM_CASEFOLD) == 0);
        if (!matches) continue;
        struct stat st{};
        if (stat(join(*dir, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.push_back(name);
    }
    closedir(d);
    return names;
}

std::string sizeText(std::size_t bytes) {
    constexpr std::size_t kib = 1024, mib = 1024 * kib;
    if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    if (bytes >= kib && bytes % kib == 0) return std::to_string(bytes / kib) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, std::string* error,
                                                  std::size_t maxBytes) {
    auto real = resolvePath(path);
    if (!real) {
        setError(error, std::strerror(ENOENT));
        return std::nullopt;
    }
    return readFileExact(*real, error, maxBytes);
}

std::optional<std::vector<std::uint8_t>> readFileExact(const std::string& path, std::string* error,
                                                       std::size_t maxBytes) {
    // Opening never waits (a FIFO without a writer would), and what is read
    // is decided on the opened file itself, so nothing can be swapped in
    // between a check and the open.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, std::strerror(errno));
        return std::nullopt;
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st{};
    if (fstat(fd, &st) != 0) {
        setError(error, std::strerror(errno));
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        setError(error, "is a directory");
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        setError(error, "not a regular file");
        return std::nullopt;
    }
    const bool limited = maxBytes != noLimit;
    const std::string tooLarge = limited ? "larger than " + sizeText(maxBytes) : "";
    if (limited && std::uintmax_t(st.st_size) > maxBytes) {
        setError(error, tooLarge);
        return std::nullopt;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    try {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(std::size_t(st.st_size));
        // A file may hold more than its size said (it grows, or the system
        // makes it up as it is read): the reading stops one byte past the
        // limit.
        std::vector<std::uint8_t> chunk(65536);
        for (;;) {
            std::size_t want = chunk.size();
            if (limited) want = std::min(want, maxBytes + 1 - bytes.size());
            const ssize_t n = read(fd, chunk.data(), want);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                setError(error, std::strerror(errno));
                return std::nullopt;
            }
            if (n == 0) break;
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
            if (limited && bytes.size() > maxBytes) {
                setError(error, tooLarge);
                return std::nullopt;
            }
        }
        return bytes;
    } catch (const std::bad_alloc&) {
        setError(error, "not enough memory");
        return std::nullopt;
    }
}

void (*saveHook)() = nullptr;

namespace {

// The temporary file of the save in progress, for the signal handler that
// removes it when a signal is about to end the program.
char tempInProgress[PATH_MAX + 64];
volatile sig_atomic_t tempActive = 0;
constexpr int endingSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previousActions[3];

extern "C" void onEndingSignal(int sig, siginfo_t* info, void* context) {
    int i = 0;
    while (endingSignals[i] != sig) ++i;
    const struct sigaction& old = previousActions[i];
    if (old.sa_flags & SA_SIGINFO) {
        // The program handles the signal itself and ends in its own time,
        // after the save.
        old.sa_sigaction(sig, info, context);
        return;
    }
    if (old.sa_handler == SIG_IGN) return;
    if (old.sa_handler != SIG_DFL) {
        old.sa_handler(sig);
        return;
    }
    // The signal ends the program: the temporary file goes first, then the
    // signal is taken again as it was (it stays pending until this returns).
    if (tempActive) unlink(tempInProgress);
    tempActive = 0;
    sigaction(sig, &old, nullptr);
    raise(sig);
}

void blockEndingSignals(bool block) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : endingSignals) sigaddset(&set, sig);
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// Creates the temporary file in `dir` under the handlers that remove it on
// a signal; -1 with errno set when it cannot be created.
int createTemp(const std::string& dir, std::string& temp) {
    temp = join(dir, std::string(tempPrefix) + "XXXXXX");
    if (temp.size() >= sizeof tempInProgress) {
        errno = ENAMETOOLONG;
        return -1;
    }
    blockEndingSignals(true);
    struct sigaction handler{};
    handler.sa_sigaction = onEndingSignal;
    handler.sa_flags = SA_SIGINFO;
    sigemptyset(&handler.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(endingSignals[i], &handler, &previousActions[i]);
    const int fd = mkstemp(temp.data());
    const int savedErrno = errno;
    if (fd >= 0) {
        std::memcpy(tempInProgress, temp.c_str(), temp.size() + 1);
        tempActive = 1;
    } else {
        for (int i = 0; i < 3; ++i) sigaction(endingSignals[i], &previousActions[i], nullptr);
    }
    blockEndingSignals(false);
    errno = savedErrno;
    return fd;
}

// The temporary file is gone or has become the target: the signals are
// handled as before.
void endTemp() {
    blockEndingSignals(true);
    tempActive = 0;
    for (int i = 0; i < 3; ++i) sigaction(endingSignals[i], &previousActions[i], nullptr);
    blockEndingSignals(false);
}

// Removes the temporary files of saves that never finished (the program was
// killed, the power went) once they are older than a minute: a younger one
// may belong to a save running now.
void removeStaleTemps(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    const std::time_t now = std::time(nullptr);
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind(tempPrefix, 0) != 0) continue;
        struct stat st{};
        const std::string path = join(dir, name);
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < now - 60) unlink(path.c_str());
    }
    closedir(d);
}

// A write beyond the file size limit fails with EFBIG instead of ending the
// program with SIGXFSZ.
void ignoreFileSizeSignal() {
    struct sigaction current{};
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_DFL)
        signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

bool writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    auto resolved = resolvePath(path, true);
    if (!resolved) return setError(error, "no such directory");
    return writeFileReplacingExact(*resolved, bytes, error);
}

bool writeFileReplacingExact(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    std::string target = path;
    if (target.empty()) return setError(error, std::strerror(ENOENT));
    if (target[0] != '/') {
        auto cwd = workingDirectory();
        if (!cwd) return setError(error, std::strerror(ENOENT));
        target = join(*cwd, target);
    }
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

    ignoreFileSizeSignal();
    removeStaleTemps(dir);
    std::string temp;
    const int fd = createTemp(dir, temp);
    if (fd < 0) return setError(error, std::strerror(errno));
    mode_t mode = 0666;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        mode &= ~mode_t(fileModeMask());
    }
    bool ok = fchmod(fd, mode) == 0;
    int savedErrno = ok ? 0 : errno;
    if (ok && (savedErrno = writeAll(fd, bytes.data(), bytes.size())) != 0) ok = false;
    if (ok && fsync(fd) != 0) ok = false, savedErrno = errno;
    if (close(fd) != 0 && ok) ok = false, savedErrno = errno;
    if (ok && saveHook) saveHook();
    if (ok && rename(temp.c_str(), target.c_str()) != 0) ok = false, savedErrno = errno;
    if (!ok) unlink(temp.c_str());
    endTemp();
    if (!ok) return setError(error, std::strerror(savedErrno));
    // The new entry of the directory reaches the disk too, so that a
    // completed save survives a power cut. The file itself is complete and
    // in place whatever this says.
    const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

}  // namespace platform

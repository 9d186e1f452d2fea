// Files named on the command line: used exactly as given.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "platform/platform.h"

namespace platform {

namespace {

bool setError(std::string* error, int code) {
    if (error) *error = std::strerror(code);
    return false;
}

// The open batch of writes: the files written under temporary names and not
// yet flushed and put in place, and the files that could not be.
struct Pending {
    std::string temp, target, dir;
};
struct WriteBatch {
    std::mutex lock;
    bool open = false;
    unsigned mask = 022;
    std::vector<Pending> pending;
    std::vector<std::string> failures;
};
WriteBatch batch;
constexpr std::size_t batchChunk = 500;

// Flushes the file systems that hold the pending files (the file system of
// each folder once; each file by itself where that cannot be done), then
// puts each file in place and flushes the folders. Called with the batch's
// lock held.
void commitPending() {
    std::set<std::string> dirs;
    for (const Pending& p : batch.pending) dirs.insert(p.dir);
    bool synced = true;
    std::set<dev_t> devices;
    for (const std::string& dir : dirs) {
        const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st{};
        if (dirFd < 0 || fstat(dirFd, &st) != 0) {
            synced = false;
        } else {
#ifdef __linux__
            if (devices.insert(st.st_dev).second && syncfs(dirFd) != 0) synced = false;
#else
            synced = false;
#endif
        }
        if (dirFd >= 0) close(dirFd);
    }
    std::set<std::string> renamedIn;
    for (const Pending& p : batch.pending) {
        int failure = 0;
        if (!synced) {
            const int fd = open(p.temp.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || fsync(fd) != 0) failure = errno;
            if (fd >= 0) close(fd);
        }
        if (!failure && rename(p.temp.c_str(), p.target.c_str()) != 0) failure = errno;
        if (failure) {
            unlink(p.temp.c_str());
            batch.failures.push_back(p.target + ": " + std::strerror(failure));
        } else {
            renamedIn.insert(p.dir);
        }
    }
    batch.pending.clear();
    // The new names reach the disk too.
    for (const std::string& dir : renamedIn) {
        const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            fsync(dirFd);
            close(dirFd);
        }
    }
}

}  // namespace

void beginWriteBatch() {
    std::lock_guard<std::mutex> hold(batch.lock);
    batch.open = true;
    batch.mask = fileModeMask();
    batch.failures.clear();
}

std::vector<std::string> endWriteBatch() {
    std::lock_guard<std::mutex> hold(batch.lock);
    commitPending();
    batch.open = false;
    return std::exchange(batch.failures, {});
}

// The process's file mode mask, read without changing it: several threads
// may write files at once (a batch render), and the umask(0) that reading it
// takes otherwise would give another thread's new file a mode without its
// mask. The kernel reports the mask in /proc/self/status. Where nothing
// reports it (no /proc, as in the browser's file system, whose C library
// even answers 0777 to the first umask call and so would make every new
// file unreadable), new files get the usual mask, 022: rw-r--r--.
unsigned fileModeMask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) {
            // "Umask:", blanks, octal digits.
            if (std::strncmp(line, "Umask:", 6) != 0) continue;
            char* end = nullptr;
            mask = unsigned(std::strtoul(line + 6, &end, 8));
            found = end != line + 6;
        }
        std::fclose(status);
        if (found) return mask;
    }
    return 022;
}

int writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += std::size_t(n);
    }
    return 0;
}

bool writeFileExact(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    if (path.empty()) return setError(error, ENOENT);
    std::string target = path;
    // Write through a symbolic link to the file it names.
    if (char* real = realpath(target.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat existing{};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return setError(error, EISDIR);
    if (exists && !S_ISREG(existing.st_mode)) {
        if (error) *error = "not a regular file";
        return false;
    }
    const std::size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);

    // The bytes go to a temporary file beside the target, which replaces
    // it only when every byte is written: an existing file is never damaged.
    std::string temp = dir + "/.tandrel-XXXXXX";
    std::unique_lock<std::mutex> hold(batch.lock);
    const bool inBatch = batch.open;
    const unsigned batchMask = batch.mask;
    hold.unlock();
    const int fd = mkstemp(temp.data());
    if (fd < 0) return setError(error, errno);
    mode_t mode = 0666;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        mode &= ~mode_t(inBatch ? batchMask : fileModeMask());
    }
    int failure = fchmod(fd, mode) == 0 ? 0 : errno;
    if (!failure) failure = writeAll(fd, bytes.data(), bytes.size());
    if (inBatch) {
        // In a batch the file waits, complete under its temporary name, for
        // the batch's one flush.
        if (close(fd) != 0 && !failure) failure = errno;
        if (failure) {
            unlink(temp.c_str());
            return setError(error, failure);
        }
        hold.lock();
        batch.pending.push_back({temp, target, dir});
        if (batch.pending.size() >= batchChunk) commitPending();
        return true;
    }
    if (!failure && fsync(fd) != 0) failure = errno;
    if (close(fd) != 0 && !failure) failure = errno;
    if (!failure && rename(temp.c_str(), target.c_str()) != 0) failure = errno;
    if (failure) {
        unlink(temp.c_str());
        return setError(error, failure);
    }
    return true;
}

std::string openFailure(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return "";
}

}  // namespace platform

// Files named on the command line: used exactly as given.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

bool setError(std::string* error, int code) {
    if (error) *error = std::strerror(code);
    return false;
}

}  // namespace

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
        while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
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
    const int fd = mkstemp(temp.data());
    if (fd < 0) return setError(error, errno);
    mode_t mode = 0666;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        mode &= ~mode_t(fileModeMask());
    }
    int failure = fchmod(fd, mode) == 0 ? 0 : errno;
    if (!failure) failure = writeAll(fd, bytes.data(), bytes.size());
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

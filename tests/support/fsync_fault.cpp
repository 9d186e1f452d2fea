// The test binary's own fsync: the program's flushes come here, and go on to
// the system unless a fault is armed for this call.
#include "fsync_fault.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace fsyncfault {

namespace {
long count = 0;
long failing = 0;
}  // namespace

long calls() { return count; }
void reset() { count = 0; }

Armed::Armed(long nth) {
    count = 0;
    failing = nth;
}
Armed::~Armed() { failing = 0; }

}  // namespace fsyncfault

extern "C" int fsync(int fd) {
    if (++fsyncfault::count == fsyncfault::failing) {
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_fsync, fd));
}

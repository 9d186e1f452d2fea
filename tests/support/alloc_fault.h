// Allocation failures on demand: the test binary's operator new fails the
// allocations that a fault names, as a system out of memory would.
#pragma once

#include <cstddef>

namespace allocfault {

struct Fault {
    std::size_t minSize = 0;    // allocations of at least this many bytes fail...
    std::size_t exactSize = 0;  // ...or, when set, those of exactly this size
    long spare = 0;             // after this many of them have been granted
};                              // (one is refused, then the fault is spent)

// While an Armed lives, the fault is in force.
class Armed {
public:
    explicit Armed(const Fault& fault);
    ~Armed();
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

// How many allocations the last fault refused.
long refused();

}  // namespace allocfault

// Flush failures on demand: the test binary's fsync counts its calls and
// fails the one a fault names with EIO, as a failing disk would.
#pragma once

namespace fsyncfault {

// How many fsync calls were made since the last reset.
long calls();
void reset();
// While an Armed lives, call number `nth` (from 1, counted from the arming)
// fails.
class Armed {
public:
    explicit Armed(long nth);
    ~Armed();
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

}  // namespace fsyncfault

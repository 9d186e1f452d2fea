// The replaceable global operator new and delete of the test binary, on
// malloc and free, failing as the armed fault says.
#include "alloc_fault.h"

#include <cstdlib>
#include <new>

namespace allocfault {

namespace {

bool armed = false;
Fault current;
long granted = 0, refusedCount = 0;

bool fails(std::size_t size) {
    if (!armed) return false;
    const bool named = current.exactSize ? size == current.exactSize : size >= current.minSize;
    if (!named) return false;
    if (granted < current.spare) {
        ++granted;
        return false;
    }
    // One refusal, as when memory runs short for one large request; the
    // program must be able to go on and say so.
    ++refusedCount;
    armed = false;
    return true;
}

void* allocate(std::size_t size) {
    if (fails(size)) return nullptr;
    return std::malloc(size ? size : 1);
}

}  // namespace

Armed::Armed(const Fault& fault) {
    current = fault;
    granted = refusedCount = 0;
    armed = true;
}

Armed::~Armed() { armed = false; }

long refused() { return refusedCount; }

}  // namespace allocfault

void* operator new(std::size_t size) {
    if (void* p = allocfault::allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = allocfault::allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocfault::allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocfault::allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local long allocationsOnThisThread = 0;

void* allocate (std::size_t size)
{
    ++allocationsOnThisThread;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

long AllocationCounter::count() noexcept { return allocationsOnThisThread; }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

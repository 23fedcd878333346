#pragma once

// Counts the heap calls the calling thread makes: every way of taking memory
// from the heap (malloc, calloc, realloc, posix_memalign, aligned_alloc,
// memalign, valloc, pvalloc and so every form of operator new, which the C++
// runtime builds on them) and every way of giving it back (free, which every
// form of operator delete calls). The framework's containers sit on
// malloc/realloc/free directly, so they are seen too.
//
// Linking tests/support into a test program puts the counter in place: the
// C allocation functions are replaced by counting ones that hand on to the C
// library's own allocator, or, under AddressSanitizer or ThreadSanitizer,
// whose allocator already sits there, the counter listens through the
// sanitizer's allocation hooks.
//
//     ScopedAllocationCount heap;
//     processor.processBlock (buffer, midi);
//     EXPECT_EQ (heap.allocations(), 0);
//     EXPECT_EQ (heap.releases(), 0);
namespace AllocationCounter
{
// Heap allocations (including reallocations) made by this thread since it
// started.
long count() noexcept;

// Blocks given back to the heap (free, delete, realloc to size 0) by this
// thread since it started.
long releaseCount() noexcept;
}

// The heap calls the calling thread makes during this object's lifetime.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept
        : startAllocations (AllocationCounter::count()), startReleases (AllocationCounter::releaseCount()) {}

    long allocations() const noexcept { return AllocationCounter::count() - startAllocations; }
    long releases() const noexcept { return AllocationCounter::releaseCount() - startReleases; }

private:
    long startAllocations, startReleases;
};

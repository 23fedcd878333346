#pragma once

// Counts heap allocations (operator new and new[]) made by the calling thread.
// Linking this into a test program replaces the global allocation operators.
namespace AllocationCounter
{
// Allocations made by this thread since the program started.
long count() noexcept;
}

// Counts the allocations the calling thread makes during its lifetime.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept : start (AllocationCounter::count()) {}
    long allocations() const noexcept { return AllocationCounter::count() - start; }

private:
    long start;
};

#pragma once

#include <sys/resource.h>

// Counts the page faults of the calling thread: each first touch of memory
// the system hands out lazily (and each page it has to bring back) is a trip
// into the system, which an audio block must not take once its memory is in
// place.
//
//     ScopedPageFaultCount faults;
//     processor.processBlock (buffer, midi);
//     EXPECT_EQ (faults.count(), 0);
class ScopedPageFaultCount
{
public:
    ScopedPageFaultCount() noexcept : start (faultsSoFar()) {}

    long count() const noexcept { return faultsSoFar() - start; }

private:
    static long faultsSoFar() noexcept
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    }

    long start;
};

#pragma once

#include <sys/resource.h>

// Counts the page faults of the calling thread: each first touch of memory
// the system hands out lazily (and each page it has to bring back) is a trip
// into the system, which an audio block must not take once its memory is in
// place.
//
//     ScopedPageFaultCount faults;
//     processor.processBlock (buffer, midi);
//     if (ScopedPageFaultCount::available())
//         EXPECT_EQ (faults.count(), 0);
class ScopedPageFaultCount
{
public:
    ScopedPageFaultCount() noexcept : start (faultsSoFar()) {}

    // False under a sanitizer: its shadow of the program's memory is itself
    // mapped in as it is first touched, so the count holds its faults too.
    static constexpr bool available() noexcept
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        return false;
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        return false;
 #else
        return true;
 #endif
#else
        return true;
#endif
    }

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

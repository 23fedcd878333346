#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

// Timing helpers the benchmark programs share.
namespace BenchFigures
{
using Clock = std::chrono::steady_clock;

inline double microsecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
}

struct Figures
{
    double min, median, p99, max;
};

// Smallest, median, 99th percentile and largest of a set of runs.
inline Figures figuresOf (std::vector<double> v)
{
    if (v.empty())
        return { 0.0, 0.0, 0.0, 0.0 };
    std::sort (v.begin(), v.end());
    return { v.front(), v[v.size() / 2], v[std::min (v.size() - 1, v.size() * 99 / 100)], v.back() };
}

// Times a number of runs of one operation and prints one line of figures.
inline void reportRuns (const char* what, int runs, const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = Clock::now();
        run();
        times.push_back (microsecondsSince (start));
    }
    const auto f = figuresOf (times);
    std::printf ("%-44s min %9.1f us, median %9.1f us, max %9.1f us, p99 %9.1f us\n", what, f.min, f.median, f.max, f.p99);
}

// The processor time the calling thread has used, in seconds: what a block
// costs the audio thread, whatever else the (shared) machine is doing.
inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// Smallest, median and largest of a set of runs.
struct Spread
{
    double min, median, max;
};

inline Spread spreadOf (std::vector<double> v)
{
    if (v.empty())
        return { 0.0, 0.0, 0.0 };
    std::sort (v.begin(), v.end());
    return { v.front(), v[v.size() / 2], v.back() };
}
} // namespace BenchFigures

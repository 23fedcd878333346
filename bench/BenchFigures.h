#pragma once

#include <algorithm>
#include <chrono>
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
    double median, p99, max;
};

// Median, 99th percentile and largest of a set of runs.
inline Figures figuresOf (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return { v[v.size() / 2], v[std::min (v.size() - 1, v.size() * 99 / 100)], v.back() };
}
} // namespace BenchFigures

#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

// Timing for the benchmarks of the views: runs of one piece of work, in
// milliseconds, summed up as smallest, median and largest, then mean and
// 99th percentile.
namespace benchtiming
{

using Clock = std::chrono::steady_clock;

inline double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

struct Figures
{
    double min, median, max, mean, p99;
};

inline Figures summarise (std::vector<double> runs)
{
    if (runs.empty())
        return { 0.0, 0.0, 0.0, 0.0, 0.0 };

    double sum = 0.0;
    for (auto r : runs)
        sum += r;

    std::sort (runs.begin(), runs.end());
    return { runs.front(), runs[runs.size() / 2], runs.back(), sum / (double) runs.size(), runs[(runs.size() * 99) / 100] };
}

// Times fn (round) for each of the rounds.
template <typename Fn>
Figures measure (int rounds, Fn&& fn)
{
    std::vector<double> runs;
    runs.reserve ((size_t) rounds);

    for (int i = 0; i < rounds; ++i)
    {
        const auto t0 = Clock::now();
        fn (i);
        runs.push_back (millisecondsSince (t0));
    }

    return summarise (runs);
}

} // namespace benchtiming

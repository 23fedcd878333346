#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

// Timing for the benchmarks of the views: runs of one piece of work, in
// milliseconds, summed up as mean, median, 99th percentile and worst.
namespace benchtiming
{

using Clock = std::chrono::steady_clock;

inline double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

struct Figures
{
    double mean, median, p99, worst;
};

inline Figures summarise (std::vector<double> runs)
{
    double sum = 0.0;
    for (auto r : runs)
        sum += r;

    std::sort (runs.begin(), runs.end());
    return { sum / (double) runs.size(), runs[runs.size() / 2], runs[(runs.size() * 99) / 100], runs.back() };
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

#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

// The step pattern: four pages of eight rows by 32 steps. Every cell is an
// atomic, so the audio thread reads while the panels write. It holds nothing
// that is not safe to share between threads: the scheduler's random
// generator, which is not, belongs to the audio thread alone (the processor's
// sequencerRandom), and any other thread that needs random numbers draws from
// a generator of its own.
struct SequencerPattern
{
    static constexpr int numPages = 4;
    static constexpr int numRows = 8;
    static constexpr int numSteps = 32;
    static constexpr int maxChain = 8;

    std::atomic<int> pageLength[numPages] {};
    std::atomic<int> probability[numPages][numRows][numSteps] {};
    std::atomic<float> level[numPages][numRows][numSteps] {};
    std::atomic<float> synthNote[numPages][numSteps] {};
    std::atomic<int> ratchet[numPages][numRows][numSteps] {};
    std::atomic<bool> tie[numPages][numSteps] {};
    std::atomic<int> currentPage { 0 };
    std::atomic<bool> chainOn { false };
    std::atomic<int> chainLength { 0 };
    std::atomic<int> chain[maxChain] {};
    std::atomic<int> muteMask { 0 };
    std::atomic<int> soloMask { 0 };
    std::atomic<int> playingPage { 0 };
    std::atomic<int64_t> synthTieUntil { std::numeric_limits<int64_t>::min() };
};

#pragma once

#include <atomic>
#include <cstdint>

// The step pattern: four pages (A to D) of eight lanes by 32 sixteenth steps.
// Lanes 0..6 are drums, lane 7 is the SYNTH lane.
//
// The message thread writes it and the audio thread reads it while it plays,
// without a lock: every cell is a relaxed atomic, so each value the scheduler
// reads is one that was written whole, though a block may see an edit of
// several cells half done. It holds nothing else: the scheduler's own state,
// its random generator included, belongs to the audio thread alone.
struct SequencerPattern
{
    static constexpr int numPages = 4;
    static constexpr int numRows = 8;
    static constexpr int numSteps = 32;
    static constexpr int maxChain = 8;
    static constexpr int synthRow = 7;

    std::atomic<float> levels[numPages][numRows][numSteps];         // 0..1; a cell is on from 0.01
    std::atomic<float> notes[numPages][numSteps];                   // SYNTH pitch, 0..24 semitones above the root
    std::atomic<int32_t> ratchets[numPages][numRows][numSteps];     // 0..4 hits per step; 0 and 1 both one
    std::atomic<int32_t> ties[numPages][numSteps];                  // SYNTH note held into the next step
    std::atomic<int32_t> probabilities[numPages][numRows][numSteps]; // 0..100 percent
    std::atomic<int32_t> muteMask;                                  // bit r: lane r muted
    std::atomic<int32_t> soloMask;                                  // bit r: lane r soloed
    std::atomic<int32_t> pageLengths[numPages];                     // 1..32 steps
    std::atomic<int32_t> currentPage;                               // the page being edited (and played without a chain)
    std::atomic<int32_t> chainOn;                                   // play the chain instead of the current page
    std::atomic<int32_t> chainCount;                                // entries used in chain, 0..8
    std::atomic<int32_t> chain[maxChain];                           // pages played one after another

    // Starts reset.
    SequencerPattern() noexcept { reset(); }

    // All four pages: levels 0, ratchets 0, probabilities 100, notes 0,
    // ties 0, length 16; chain off and empty; no mute, no solo; page 0.
    void reset() noexcept;

    // One page: levels 0, ratchets 0, probabilities 100, notes 0, ties 0.
    void clearPage (int page) noexcept;

    // Every cell of the other pattern, one by one. A reader sees old and new
    // cells mixed for a moment, but never a pattern emptied on the way.
    void copyFrom (const SequencerPattern& other) noexcept;

    // The page's length clamped to 1..32 (any page number is folded into
    // 0..3).
    int lengthOf (int page) const noexcept;

    SequencerPattern (const SequencerPattern&) = delete;
    SequencerPattern& operator= (const SequencerPattern&) = delete;
};

// The lanes' names ("KICK" .. "SYNTH") and drum notes (36 .. 46; the SYNTH
// lane plays notes of its own). "?" and 36 outside 0..7.
const char* drumRowName (int row) noexcept;
int drumRowNote (int row) noexcept;

// Relaxed loads and stores for the cells.
template <typename T>
inline T cellOf (const std::atomic<T>& cell) noexcept { return cell.load (std::memory_order_relaxed); }

template <typename T, typename V>
inline void setCell (std::atomic<T>& cell, V value) noexcept { cell.store ((T) value, std::memory_order_relaxed); }

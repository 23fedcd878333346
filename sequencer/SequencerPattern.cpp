/*
 * Fills, clears and copies the step pattern cell by cell, and maps lanes to their names and drum
 * notes. Nothing here locks: each pattern value goes through setCell and cellOf as a relaxed
 * atomic, so one thread can play while another edits. reset builds on clearPage, which leaves
 * lengths, chain and masks alone. Of the pattern's methods, lengthOf alone corrects what it reads;
 * copyFrom passes values on as they are.
 */
#include "sequencer/SequencerPattern.h"

#include <algorithm>

namespace
{
struct DrumRow
{
    const char* name;
    int note;
};

constexpr DrumRow drumRows[SequencerPattern::numRows] {
    { "KICK", 36 }, { "RIM", 37 }, { "SNARE", 38 }, { "L TOM", 41 },
    { "C HAT", 42 }, { "H TOM", 45 }, { "O HAT", 46 }, { "SYNTH", 36 },
};
} // namespace

const char* drumRowName (int row) noexcept
{
    return row >= 0 && row < SequencerPattern::numRows ? drumRows[row].name : "?";
}

int drumRowNote (int row) noexcept
{
    // The table serves lanes 0 to 6 only; row 7 and rows out of range take the fixed 36.
    return row >= 0 && row < SequencerPattern::synthRow ? drumRows[row].note : 36;
}

void SequencerPattern::reset() noexcept
{
    for (int page = 0; page < numPages; ++page)
    {
        clearPage (page);
        // clearPage does not touch the length, so it is set here. The constructor relies on reset
        // to give every cell its first value.
        setCell (pageLengths[page], 16);
    }
    setCell (chainOn, 0);
    setCell (chainCount, 0);
    for (auto& entry : chain)
        setCell (entry, 0);
    setCell (muteMask, 0);
    setCell (soloMask, 0);
    setCell (currentPage, 0);
}

void SequencerPattern::clearPage (int page) noexcept
{
    if (page < 0 || page >= numPages)
        return;

    for (int row = 0; row < numRows; ++row)
        for (int step = 0; step < numSteps; ++step)
        {
            setCell (levels[page][row][step], 0.0f);
            setCell (ratchets[page][row][step], 0);
            setCell (probabilities[page][row][step], 100);
        }
    for (int step = 0; step < numSteps; ++step)
    {
        setCell (notes[page][step], 0.0f);
        setCell (ties[page][step], 0);
    }
}

void SequencerPattern::copyFrom (const SequencerPattern& other) noexcept
{
    for (int page = 0; page < numPages; ++page)
    {
        for (int row = 0; row < numRows; ++row)
            for (int step = 0; step < numSteps; ++step)
            {
                setCell (levels[page][row][step], cellOf (other.levels[page][row][step]));
                setCell (ratchets[page][row][step], cellOf (other.ratchets[page][row][step]));
                setCell (probabilities[page][row][step], cellOf (other.probabilities[page][row][step]));
            }
        for (int step = 0; step < numSteps; ++step)
        {
            setCell (notes[page][step], cellOf (other.notes[page][step]));
            setCell (ties[page][step], cellOf (other.ties[page][step]));
        }
        setCell (pageLengths[page], cellOf (other.pageLengths[page]));
    }
    // All eight entries are copied, those past chainCount too.
    for (int i = 0; i < maxChain; ++i)
        setCell (chain[i], cellOf (other.chain[i]));
    setCell (chainCount, cellOf (other.chainCount));
    setCell (chainOn, cellOf (other.chainOn));
    setCell (muteMask, cellOf (other.muteMask));
    setCell (soloMask, cellOf (other.soloMask));
    setCell (currentPage, cellOf (other.currentPage));
}

int SequencerPattern::lengthOf (int page) const noexcept
{
    // The mask works because numPages is a power of two: page 5 reads page 1, and -1 reads page 3.
    // A stored 0 gives 1, so a page has at least one step.
    return std::clamp ((int) cellOf (pageLengths[page & (numPages - 1)]), 1, numSteps);
}

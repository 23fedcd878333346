/*
 * Walks the pattern text once with a row and step cursor, then hands all cells to the sequencer in
 * a single call. Null text, or text that sets nothing, still makes that call, with a count of 0.
 */
#include "core/PresetPattern.h"

#include "sequencer/SequencerPattern.h"

namespace
{
constexpr int stepsPerRow = 16;
constexpr int noteRow = SequencerPattern::numRows;

int noteValue (char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'O')
        return 10 + (c - 'A');
    return 0;
}
} // namespace

std::vector<StepSequencer::StepCell> readPresetPattern (const char* pattern)
{
    std::vector<StepSequencer::StepCell> cells;

    if (pattern == nullptr)
        return cells;

    int row = 0, step = 0;
    for (const char* c = pattern; *c != 0 && row <= noteRow; ++c)
    {
        if (*c == '/')
        {
            ++row;
            step = 0;
            continue;
        }

        if (step < stepsPerRow)
        {
            if (row < noteRow)
            {
                if (*c >= '1' && *c <= '9')
                    cells.push_back ({ row, step, (float) (*c - '0') / 9.0f });
            }
            else if (const int note = noteValue (*c); note >= 1)
            {
                // The note travels as its number, not scaled like a step level: 'C' is stored as
                // 12.0.
                cells.push_back ({ noteRow, step, (float) note });
            }
        }
        // Ignored characters still use up a step, so in "1..5" the 5 lands on step 3.
        ++step;
    }

    return cells;
}

void writePresetPattern (StepSequencer& sequencer, const char* pattern)
{
    const auto cells = readPresetPattern (pattern);
    sequencer.setStepCells (cells.data(), (int) cells.size());
}

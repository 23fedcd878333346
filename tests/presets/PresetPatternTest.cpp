// A preset's pattern text written into the sequencer's current page: the
// cells and notes it sets and the characters it passes over.
#include "core/PresetPattern.h"

#include "sequencer/SequencerPattern.h"
#include "sequencer/StepSequencer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One expected level of page 0: { 0, 7, 7 / 9.0f } is row 0, step 7, seven ninths.
struct Cell
{
    int row, step;
    float level;
};

struct NoteCell
{
    int step;
    float note;
};

struct Case
{
    const char* what;
    const char* text;
    std::vector<Cell> cells;        // every level that is not 0, page 0
    std::vector<NoteCell> notes;    // every note that is not 0, page 0
};

// Compares every level and note of every page with the case. A cell the case does not list must be
// 0, so a stray write to another row, step or page fails as well.
void expectPage (const StepSequencer& s, const Case& c)
{
    for (int page = 0; page < SequencerPattern::numPages; ++page)
        for (int step = 0; step < SequencerPattern::numSteps; ++step)
        {
            for (int row = 0; row < SequencerPattern::numRows; ++row)
            {
                // Stays 0 on every page but the first, because a case lists page 0 only.
                float expected = 0.0f;
                for (const auto& cell : c.cells)
                    if (page == 0 && cell.row == row && cell.step == step)
                        expected = cell.level;
                EXPECT_FLOAT_EQ (cellOf (s.pattern.levels[page][row][step]), expected)
                    << c.what << ": page " << page << " row " << row << " step " << step;
            }
            float expected = 0.0f;
            for (const auto& n : c.notes)
                if (page == 0 && n.step == step)
                    expected = n.note;
            EXPECT_FLOAT_EQ (cellOf (s.pattern.notes[page][step]), expected) << c.what << ": note, page " << page << " step " << step;
        }
}
} // namespace

TEST (PresetPattern, WritesLevelsAndNotesAndPassesOverEverythingElse)
{
    // Slashes part the tokens: the first eight are rows 0 to 7, the ninth is the notes. A
    // character that is passed over still takes up its step, so the nines of "x9 a-9." land on
    // steps 1 and 5. Among the notes A is 10 and O is 24, while 0, o, - and Z leave their step at
    // 0.
    const Case cases[] {
        { "no pattern", nullptr, {}, {} },
        { "empty text", "", {}, {} },
        { "digits 1 to 9 are ninths", "0123456789", { { 0, 1, 1 / 9.0f }, { 0, 2, 2 / 9.0f }, { 0, 3, 3 / 9.0f }, { 0, 4, 4 / 9.0f },
                                                      { 0, 5, 5 / 9.0f }, { 0, 6, 6 / 9.0f }, { 0, 7, 7 / 9.0f }, { 0, 8, 8 / 9.0f }, { 0, 9, 1.0f } }, {} },
        { "one token a row", "9/09/009", { { 0, 0, 1 }, { 1, 1, 1 }, { 2, 2, 1 } }, {} },
        { "empty rows stay empty", "//9", { { 2, 0, 1 } }, {} },
        { "only sixteen steps a row", "00000000000000099999", { { 0, 15, 1 } }, {} },
        { "other characters pass", "x9 a-9.", { { 0, 1, 1 }, { 0, 5, 1 } }, {} },
        { "the ninth token holds notes", "////////19AO0o-Z", {}, { { 0, 1 }, { 1, 9 }, { 2, 10 }, { 3, 24 } } },
        { "only sixteen notes", "////////0000000000000001111", {}, { { 15, 1 } } },
        { "tokens after the ninth pass", "////////1/9/9", {}, { { 0, 1 } } },
        { "rows and notes together", "9000000700800000////////0307", { { 0, 0, 1 }, { 0, 7, 7 / 9.0f }, { 0, 10, 8 / 9.0f } }, { { 1, 3 }, { 3, 7 } } },
    };

    for (const auto& c : cases)
    {
        // New for each case, so that no cell written by one text is still set when the next is
        // compared.
        StepSequencer s;
        int changes = 0;
        // Hooked up before the write, or the change it reports would go uncounted.
        s.onPatternChanged = [&] { ++changes; };
        writePresetPattern (s, c.text);
        expectPage (s, c);
        // The whole pattern stored once, and not at all when nothing was
        // written.
        EXPECT_EQ (changes, c.cells.empty() && c.notes.empty() ? 0 : 1) << c.what;
    }
}

TEST (PresetPattern, WritesIntoTheCurrentPage)
{
    StepSequencer s;
    s.selectPage (2);
    // The 9 is row 0, step 0 at full level; eight slashes later the 5 is the ninth token, the note
    // of step 0.
    writePresetPattern (s, "9////////5");
    EXPECT_FLOAT_EQ (cellOf (s.pattern.levels[2][0][0]), 1.0f);
    EXPECT_FLOAT_EQ (cellOf (s.pattern.notes[2][0]), 5.0f);
    // The first page, which the cases above write to without selecting one, must stay untouched.
    EXPECT_FLOAT_EQ (cellOf (s.pattern.levels[0][0][0]), 0.0f);
}

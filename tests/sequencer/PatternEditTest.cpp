// The pattern's edits, each ending in one undoable "seqPattern" text that the
// processor reads back; the text's own form is checked only as far as the
// edits rely on it.
#include "core/CorvaneProcessor.h"
#include "sequencer/PatternText.h"
#include "sequencer/StepSequencer.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// A sequencer on its own that counts its patternChanged calls.
struct CountingSequencer
{
    // The callback captures this, so an object must stay where it was built: a copy would go on
    // counting into the first one. The member initialisers run before this body, so the count
    // already stands at 0 when the hook is set.
    CountingSequencer() { seq.onPatternChanged = [this] { ++changes; }; }
    StepSequencer seq;
    int changes = 0;
};

// Counts the cells above 0 over all pages and rows, not just the one an edit named. A result of 0
// therefore shows that a refused edit did not land in some neighbouring cell either.
int levelCount (const SequencerPattern& pattern)
{
    int on = 0;
    for (auto& page : pattern.levels)
        for (auto& row : page)
            for (auto& cell : row)
                on += cellOf (cell) > 0.0f ? 1 : 0;
    return on;
}
} // namespace

// Two rules meet in this table. A row, step or chain page outside its range makes the call do
// nothing, while a value outside its range is clamped and stored. So setStepLevel (3, 31, 1.7f)
// stores 1.0 with one call, and setStepLevel (8, 0, 1.0f) stores nothing with none. The page
// length and the selected page count as values: 40 becomes 32 and page 7 becomes 3.
TEST (PatternEdits, EveryEditStoresItsCellAndCallsPatternChangedOnlyWhenItActs)
{
    struct Case
    {
        const char* what;
        std::function<void (StepSequencer&)> edit;
        std::function<bool (const SequencerPattern&)> holds;
        // Calls expected over the whole edit, which may hold several setters: the double solo
        // toggle gives 2 although the mask ends where it began.
        int changes;
    };
    // The masks hold one bit for each row, so muting row 7 gives 1 << 7 = 128. In the chain of
    // nine, i % 4 appends 0, 1, 2, 3, 0, 1, 2, 3 and then a ninth entry that finds the chain full:
    // chain[7] stays 3 and only 8 calls arrive.
    const Case cases[] {
        { "level clamped to 1", [] (auto& s) { s.setStepLevel (3, 31, 1.7f); }, [] (auto& p) { return cellOf (p.levels[0][3][31]) == 1.0f; }, 1 },
        { "level clamped to 0", [] (auto& s) { s.setStepLevel (0, 0, -2.0f); }, [] (auto& p) { return cellOf (p.levels[0][0][0]) == 0.0f; }, 1 },
        { "level row 8", [] (auto& s) { s.setStepLevel (8, 0, 1.0f); }, [] (auto& p) { return levelCount (p) == 0; }, 0 },
        { "level step 32", [] (auto& s) { s.setStepLevel (0, 32, 1.0f); }, [] (auto& p) { return levelCount (p) == 0; }, 0 },
        { "level step -1", [] (auto& s) { s.setStepLevel (0, -1, 1.0f); }, [] (auto& p) { return levelCount (p) == 0; }, 0 },
        { "note clamped to 24", [] (auto& s) { s.setStepNote (5, 30.0f); }, [] (auto& p) { return cellOf (p.notes[0][5]) == 24.0f; }, 1 },
        { "note step 32", [] (auto& s) { s.setStepNote (32, 3.0f); }, [] (auto&) { return true; }, 0 },
        { "ratchet 0 gives 1", [] (auto& s) { s.setStepRatchet (1, 2, 0); }, [] (auto& p) { return cellOf (p.ratchets[0][1][2]) == 1; }, 1 },
        { "ratchet 9 gives 4", [] (auto& s) { s.setStepRatchet (1, 2, 9); }, [] (auto& p) { return cellOf (p.ratchets[0][1][2]) == 4; }, 1 },
        { "probability 250 gives 100", [] (auto& s) { s.setStepProbability (1, 2, 250); }, [] (auto& p) { return cellOf (p.probabilities[0][1][2]) == 100; }, 1 },
        { "probability -5 gives 0", [] (auto& s) { s.setStepProbability (1, 2, -5); }, [] (auto& p) { return cellOf (p.probabilities[0][1][2]) == 0; }, 1 },
        { "tie", [] (auto& s) { s.setStepTie (31, true); }, [] (auto& p) { return cellOf (p.ties[0][31]) == 1; }, 1 },
        { "length 0 gives 1", [] (auto& s) { s.setPageLength (0); }, [] (auto& p) { return cellOf (p.pageLengths[0]) == 1; }, 1 },
        { "length 40 gives 32", [] (auto& s) { s.setPageLength (40); }, [] (auto& p) { return cellOf (p.pageLengths[0]) == 32; }, 1 },
        { "page 7 gives 3", [] (auto& s) { s.selectPage (7); }, [] (auto& p) { return cellOf (p.currentPage) == 3; }, 1 },
        { "page -1 gives 0", [] (auto& s) { s.selectPage (-1); }, [] (auto& p) { return cellOf (p.currentPage) == 0; }, 1 },
        { "mute row 7", [] (auto& s) { s.toggleRowMute (7); }, [] (auto& p) { return cellOf (p.muteMask) == 128; }, 1 },
        { "mute row 8", [] (auto& s) { s.toggleRowMute (8); }, [] (auto& p) { return cellOf (p.muteMask) == 0; }, 0 },
        { "solo twice", [] (auto& s) { s.toggleRowSolo (2); s.toggleRowSolo (2); }, [] (auto& p) { return cellOf (p.soloMask) == 0; }, 2 },
        { "chain page 4", [] (auto& s) { s.appendChainPage (4); }, [] (auto& p) { return cellOf (p.chainCount) == 0; }, 0 },
        { "chain of nine", [] (auto& s) { for (int i = 0; i < 9; ++i) s.appendChainPage (i % 4); },
          [] (auto& p) { return cellOf (p.chainCount) == 8 && cellOf (p.chain[7]) == 3; }, 8 },
        { "chain cleared", [] (auto& s) { s.appendChainPage (1); s.setChainEnabled (true); s.clearChain(); },
          [] (auto& p) { return cellOf (p.chainCount) == 0 && cellOf (p.chainOn) == 0; }, 3 },
        { "edits land on the current page", [] (auto& s) { s.selectPage (2); s.setStepLevel (0, 0, 0.5f); },
          [] (auto& p) { return cellOf (p.levels[2][0][0]) == 0.5f && cellOf (p.levels[0][0][0]) == 0.0f; }, 2 },
        { "reset calls nothing", [] (auto& s) { s.resetPattern(); }, [] (auto&) { return true; }, 0 },
    };

    for (const auto& c : cases)
    {
        // A new sequencer for each case, so the count starts at 0 and no earlier edit can satisfy
        // a later check.
        CountingSequencer counting;
        c.edit (counting.seq);
        EXPECT_TRUE (c.holds (counting.seq.pattern)) << c.what;
        EXPECT_EQ (counting.changes, c.changes) << c.what;
    }
}

TEST (PatternEdits, ClearingAPageKeepsItsLengthTheChainAndTheMasks)
{
    CountingSequencer counting;
    auto& seq = counting.seq;
    // The page comes first because the setters write to the current page; the edits after it fill
    // page 1.
    seq.selectPage (1);
    seq.setPageLength (12);
    seq.setStepLevel (0, 3, 1.0f);
    seq.setStepRatchet (0, 3, 3);
    seq.setStepProbability (0, 3, 40);
    seq.setStepNote (3, 7.0f);
    seq.setStepTie (3, true);
    seq.toggleRowMute (4);
    seq.appendChainPage (1);
    // Page 0 gets a level in the same row and step, to show a clear that reaches too far. Going
    // back to page 1 matters, since the clear also works on the current page.
    seq.selectPage (0);
    seq.setStepLevel (0, 3, 1.0f);
    seq.selectPage (1);

    seq.clearPatternPage();
    const auto& p = seq.pattern;
    EXPECT_EQ (cellOf (p.levels[1][0][3]), 0.0f);
    // setStepRatchet would turn a 0 into 1, so the 0 here comes from the clear itself.
    EXPECT_EQ (cellOf (p.ratchets[1][0][3]), 0);
    // A cleared probability goes back to 100, not to 0.
    EXPECT_EQ (cellOf (p.probabilities[1][0][3]), 100);
    EXPECT_EQ (cellOf (p.notes[1][3]), 0.0f);
    EXPECT_EQ (cellOf (p.ties[1][3]), 0);
    EXPECT_EQ (cellOf (p.pageLengths[1]), 12);
    // Row 4 is bit 4 of the mask, 1 << 4 = 16.
    EXPECT_EQ (cellOf (p.muteMask), 16);
    EXPECT_EQ (cellOf (p.chainCount), 1);
    EXPECT_EQ (cellOf (p.levels[0][0][3]), 1.0f) << "the other page stays";
}

TEST (PatternEdits, RowNamesAndNotes)
{
    const char* names[] { "KICK", "RIM", "SNARE", "L TOM", "C HAT", "H TOM", "O HAT", "SYNTH" };
    // Seven notes for eight rows: the loop below stops before row 7, the SYNTH row, which has no
    // drum note checked here.
    const int notes[] { 36, 37, 38, 41, 42, 45, 46 };
    for (int row = 0; row < 8; ++row)
        EXPECT_STREQ (drumRowName (row), names[row]);
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ (drumRowNote (row), notes[row]);
    EXPECT_STREQ (drumRowName (-1), "?");
    EXPECT_STREQ (drumRowName (8), "?");
    // A row out of range falls back to 36, which is also row 0's note. The note alone can't tell a
    // caller that the row was wrong; the name "?" can.
    EXPECT_EQ (drumRowNote (8), 36);
    EXPECT_EQ (drumRowNote (-3), 36);
}

TEST (PatternEdits, AnEditBecomesOneUndoStepInItsTextForm)
{
    CorvaneProcessor p;
    p.astro.shutdown();
    auto& seq = p.sequencer;

    p.undoManager.beginNewTransaction();
    seq.setStepLevel (0, 0, 0.853f);
    // JUCE's undo manager groups what happens within one transaction. Without this second start, a
    // single undo would take back the level along with the note.
    p.undoManager.beginNewTransaction();
    seq.setStepNote (0, 7.26f);

    // The text form comes back at once: two decimals, one decimal.
    EXPECT_EQ (cellOf (seq.pattern.levels[0][0][0]), 0.85f);
    // The values the sequencer keeps are the rounded ones: 7.26 is stored as 7.3, just as 0.853
    // became 0.85 above.
    EXPECT_EQ (cellOf (seq.pattern.notes[0][0]), 7.3f);
    EXPECT_EQ (p.parameters.state.getProperty ("seqPattern").toString(), serializePattern (seq.pattern));

    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_EQ (cellOf (seq.pattern.notes[0][0]), 0.0f);
    EXPECT_EQ (cellOf (seq.pattern.levels[0][0][0]), 0.85f);
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_EQ (cellOf (seq.pattern.levels[0][0][0]), 0.0f);
    // One redo brings back the level alone; the note edit was the later step and would need a
    // second redo.
    ASSERT_TRUE (p.undoManager.redo());
    EXPECT_EQ (cellOf (seq.pattern.levels[0][0][0]), 0.85f);
}

TEST (PatternEdits, TheTextCarriesTheWholePatternThroughAStateRestore)
{
    std::unique_ptr<CorvaneProcessor> a = std::make_unique<CorvaneProcessor>();
    a->astro.shutdown();
    auto& seq = a->sequencer;
    seq.selectPage (3);
    // The length is 7 while the cells below sit at step 30, so the text has to carry cells beyond
    // the page's length too.
    seq.setPageLength (7);
    seq.setStepLevel (6, 30, 0.4f);
    seq.setStepRatchet (6, 30, 3);
    seq.setStepProbability (6, 30, 55);
    seq.setStepNote (30, 12.5f);
    seq.setStepTie (30, true);
    seq.appendChainPage (3);
    seq.appendChainPage (0);
    seq.setChainEnabled (true);
    seq.toggleRowMute (1);
    seq.toggleRowSolo (6);

    juce::MemoryBlock state;
    a->getStateInformation (state);
    const auto text = serializePattern (seq.pattern);

    CorvaneProcessor b;
    b.astro.shutdown();
    b.setStateInformation (state.getData(), (int) state.getSize());
    // Equal texts alone could hide a field that the text leaves out on both sides, so the checks
    // after this one read some cells directly.
    EXPECT_EQ (serializePattern (b.sequencer.pattern), text);
    EXPECT_EQ (cellOf (b.sequencer.pattern.currentPage), 3);
    EXPECT_EQ (cellOf (b.sequencer.pattern.ratchets[3][6][30]), 3);
    EXPECT_EQ (cellOf (b.sequencer.pattern.chain[1]), 0);
    // Row 6 soloed is 1 << 6 = 64.
    EXPECT_EQ (cellOf (b.sequencer.pattern.soloMask), 64);
}

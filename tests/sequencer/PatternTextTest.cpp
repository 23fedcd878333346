// The pattern text: the exact form the writer gives (a stored format: host
// projects, patch files and undo hold it), and what the reader makes of the
// older forms and of damaged or hand-written texts.
#include "sequencer/PatternText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using P = SequencerPattern;

// Joins count copies with commas and puts none at the end, so repeated ("0", 33) + ",0.5" places
// 0.5 at index 33, counted from 0.
juce::String repeated (const char* value, int count)
{
    juce::StringArray values;
    for (int i = 0; i < count; ++i)
        values.add (value);
    return values.joinIntoString (",");
}

// Field f (0 length .. 5 probabilities) of page section `page`, split into
// its values.
juce::StringArray fieldOf (const juce::String& text, int page, int field)
{
    // Section 0 is the version tag and section 1 the header, so page 0 is section 2. Empty tokens
    // are kept when splitting, which keeps the field numbers right when the chain or a field is
    // empty.
    const auto sections = juce::StringArray::fromTokens (text, "#", "");
    const auto fields = juce::StringArray::fromTokens (sections[page + 2], ";", "");
    return juce::StringArray::fromTokens (fields[field], ",", "");
}

// Every cell of a pattern, for comparing two.
void expectSamePattern (const P& a, const P& b, const char* what)
{
    // Compares through the writer, so two patterns count as the same when they agree at the
    // written precision: levels 0.121 and 0.124 both give 0.12 and would pass.
    EXPECT_EQ (serializePattern (a), serializePattern (b)) << what;
}

// A pattern with something unusual in every kind of cell, so that a parse
// that forgets to start from the reset pattern shows.
void scribble (P& pattern)
{
    // The values differ from those of a reset pattern, such as length 5 against 16 and probability
    // 20 against 100, so a cell left over from before the parse can be told from one that was
    // reset.
    for (int page = 0; page < P::numPages; ++page)
    {
        setCell (pattern.pageLengths[page], 5);
        for (int step = 0; step < P::numSteps; ++step)
        {
            setCell (pattern.notes[page][step], 9.0f);
            setCell (pattern.ties[page][step], 1);
            for (int row = 0; row < P::numRows; ++row)
            {
                setCell (pattern.levels[page][row][step], 0.7f);
                setCell (pattern.ratchets[page][row][step], 3);
                setCell (pattern.probabilities[page][row][step], 20);
            }
        }
    }
    setCell (pattern.currentPage, 2);
    setCell (pattern.chainOn, 1);
    setCell (pattern.chainCount, 3);
    setCell (pattern.muteMask, 9);
    setCell (pattern.soloMask, 6);
}
} // namespace

TEST (PatternText, TheInitialPatternIsWrittenInFull)
{
    // The fields of a page in stored order: length, levels, notes, ratchets, ties, probabilities.
    // Levels, ratchets and probabilities have 256 values, 8 rows of 32 steps; notes and ties have
    // one per step.
    const auto page = "16;" + repeated ("0.00", 256) + ";" + repeated ("0.0", 32) + ";" + repeated ("0", 256)
                    + ";" + repeated ("0", 32) + ";" + repeated ("100", 256);
    // The header holds the current page, chain switch, chain, mute mask and solo mask. The empty
    // chain still keeps its place between two commas, so the masks stay the fourth and fifth
    // values.
    const auto golden = "v3#0,0,,0,0#" + page + "#" + page + "#" + page + "#" + page;

    P initial;
    EXPECT_EQ (serializePattern (initial), golden);

    P parsed;
    // Without this the parse would start from a pattern that already equals the expected one, and
    // a reader that did nothing would pass.
    scribble (parsed);
    parsePattern (parsed, golden);
    expectSamePattern (parsed, initial, "the golden text reads back as the initial pattern");
}

TEST (PatternText, EveryCellRoundTripsAtItsWrittenPrecision)
{
    P original;
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    juce::Random random (2801);
    for (int page = 0; page < P::numPages; ++page)
    {
        // The random ranges stay inside what the reader accepts: length 1 to 32, notes below 24,
        // ratchets 0 to 4, probabilities 0 to 100. Clamping therefore never alters a value here,
        // and a difference comes from writing or reading.
        setCell (original.pageLengths[page], 1 + random.nextInt (32));
        for (int step = 0; step < P::numSteps; ++step)
        {
            setCell (original.notes[page][step], random.nextFloat() * 24.0f);
            setCell (original.ties[page][step], random.nextInt (2));
            for (int row = 0; row < P::numRows; ++row)
            {
                setCell (original.levels[page][row][step], random.nextFloat());
                setCell (original.ratchets[page][row][step], random.nextInt (5));
                setCell (original.probabilities[page][row][step], random.nextInt (101));
            }
        }
    }
    setCell (original.currentPage, 3);
    setCell (original.chainOn, 1);
    // Pages count from 0 and may repeat. The eight entries are written as one digit each with no
    // separator, giving 02133012 in the header.
    const int chain[] { 0, 2, 1, 3, 3, 0, 1, 2 };
    for (int i = 0; i < 8; ++i)
        setCell (original.chain[i], chain[i]);
    setCell (original.chainCount, 8);
    // The masks use both the lowest and the highest of eight bits, and are written in decimal:
    // 0x81 is 129 and 0x7e is 126.
    setCell (original.muteMask, 0x81);
    setCell (original.soloMask, 0x7e);

    const auto text = serializePattern (original);
    EXPECT_TRUE (text.startsWith ("v3#3,1,02133012,129,126#"));
    EXPECT_FALSE (text.containsAnyOf (" \r\n"));

    P parsed;
    parsePattern (parsed, text);
    for (int page = 0; page < P::numPages; ++page)
    {
        EXPECT_EQ (cellOf (parsed.pageLengths[page]), cellOf (original.pageLengths[page]));
        for (int step = 0; step < P::numSteps; ++step)
        {
            // The original is rounded the way the text rounds it before comparing, so a note of
            // 7.24 must come back as 7.2. The small tolerance only covers float error in the
            // division.
            EXPECT_NEAR (cellOf (parsed.notes[page][step]), std::round (cellOf (original.notes[page][step]) * 10.0f) / 10.0f, 1.0e-5f);
            EXPECT_EQ (cellOf (parsed.ties[page][step]), cellOf (original.ties[page][step]));
            for (int row = 0; row < P::numRows; ++row)
            {
                EXPECT_NEAR (cellOf (parsed.levels[page][row][step]), std::round (cellOf (original.levels[page][row][step]) * 100.0f) / 100.0f, 1.0e-5f);
                EXPECT_EQ (cellOf (parsed.ratchets[page][row][step]), cellOf (original.ratchets[page][row][step]));
                EXPECT_EQ (cellOf (parsed.probabilities[page][row][step]), cellOf (original.probabilities[page][row][step]));
            }
        }
    }
    // Rounding happens once: what was read is already at the written precision, so saving and
    // loading again and again does not make values drift.
    EXPECT_EQ (serializePattern (parsed), text) << "a text read back is written the same";
}

TEST (PatternText, LevelsKeepTwoDecimalsAndNotesOneWithHalvesRoundedUp)
{
    struct Case
    {
        float level;
        const char* levelText;
        float note;
        const char* noteText;
    };
    // 0.125, 0.375, 7.25 and 0.75 are exact in binary, so they are true halves. 0.125 and 7.25
    // tell the rule apart from rounding to even, which would give 0.12 and 7.2. The last row
    // checks the carry into the whole number.
    const Case cases[] {
        { 0.0f, "0.00", 0.0f, "0.0" },
        { 1.0f, "1.00", 24.0f, "24.0" },
        { 0.125f, "0.13", 7.25f, "7.3" },
        { 0.375f, "0.38", 0.75f, "0.8" },
        { 0.85f, "0.85", 12.0f, "12.0" },
        { 0.124f, "0.12", 7.24f, "7.2" },
        { 0.999f, "1.00", 23.96f, "24.0" },
    };
    for (const auto& c : cases)
    {
        P pattern;
        setCell (pattern.levels[1][2][3], c.level);
        setCell (pattern.notes[1][3], c.note);
        const auto text = serializePattern (pattern);
        // Levels are stored row after row with 32 steps each, so row 2 step 3 is value 2 * 32 + 3
        // = 67 of the page's level field.
        EXPECT_EQ (fieldOf (text, 1, 1)[2 * 32 + 3], c.levelText) << c.level;
        EXPECT_EQ (fieldOf (text, 1, 2)[3], c.noteText) << c.note;
    }
}

// Each case parses one text into a scribbled pattern and runs its own check. Cells that a text
// does not give must show their reset value, not the scribbled one.
TEST (PatternText, TheReaderTakesOlderFormsAndClampsWhatItReads)
{
    struct Case
    {
        const char* what;
        juce::String text;
        std::function<void (const P&)> check;
    };
    // Puts the tag and header in front, so a case about page contents spells out only the part it
    // tests. The pages argument may itself hold several sections parted by #.
    const auto v3 = [] (const juce::String& header, const juce::String& pages) { return "v3#" + header + "#" + pages; };

    const Case cases[] {
        { "v2 header with a skipped letter, a page of five fields",
          "v2#1,1,3x2,5,0#12;0.5,0.25;3;2;1",
          [] (const P& p)
          {
              EXPECT_EQ (cellOf (p.currentPage), 1);
              EXPECT_EQ (cellOf (p.chainOn), 1);
              // The x is dropped without leaving a gap: 3x2 becomes the two entries 3 and 2.
              EXPECT_EQ (cellOf (p.chainCount), 2);
              EXPECT_EQ (cellOf (p.chain[0]), 3);
              EXPECT_EQ (cellOf (p.chain[1]), 2);
              EXPECT_EQ (cellOf (p.muteMask), 5);
              EXPECT_EQ (cellOf (p.soloMask), 0);
              EXPECT_EQ (cellOf (p.pageLengths[0]), 12);
              EXPECT_EQ (cellOf (p.levels[0][0][1]), 0.25f);
              EXPECT_EQ (cellOf (p.notes[0][0]), 3.0f);
              EXPECT_EQ (cellOf (p.ratchets[0][0][0]), 2);
              EXPECT_EQ (cellOf (p.ties[0][0]), 1);
              // The five-field form has no probabilities. They must become 100, so that steps from
              // an older text always play, and not keep the scribbled 20.
              for (auto& row : p.probabilities[0])
                  for (auto& cell : row)
                      EXPECT_EQ (cellOf (cell), 100);
          } },
        { "v3 header out of range",
          "v3#9,0,,300,-1",
          [] (const P& p)
          {
              EXPECT_EQ (cellOf (p.currentPage), 3);
              EXPECT_EQ (cellOf (p.chainOn), 0);
              EXPECT_EQ (cellOf (p.chainCount), 0);
              // The page number is clamped, but a mask keeps its low eight bits: 300 - 256 = 44,
              // and -1 has all eight bits set, which gives 255.
              EXPECT_EQ (cellOf (p.muteMask), 44);
              EXPECT_EQ (cellOf (p.soloMask), 255);
          } },
        { "values clamped",
          v3 ("0,0,,0,0", "0;1.5,-2;30,-1;7,-3;0;250,-8#40;;;;"),
          [] (const P& p)
          {
              EXPECT_EQ (cellOf (p.pageLengths[0]), 1);
              EXPECT_EQ (cellOf (p.levels[0][0][0]), 1.0f);
              EXPECT_EQ (cellOf (p.levels[0][0][1]), 0.0f);
              EXPECT_EQ (cellOf (p.notes[0][0]), 24.0f);
              EXPECT_EQ (cellOf (p.notes[0][1]), 0.0f);
              EXPECT_EQ (cellOf (p.ratchets[0][0][0]), 4);
              EXPECT_EQ (cellOf (p.ratchets[0][0][1]), 0);
              EXPECT_EQ (cellOf (p.probabilities[0][0][0]), 100);
              EXPECT_EQ (cellOf (p.probabilities[0][0][1]), 0);
              // A missing probability means 100, while a value that is present but too low, like
              // the -8 before it, is clamped to 0.
              EXPECT_EQ (cellOf (p.probabilities[0][0][2]), 100) << "missing";
              EXPECT_EQ (cellOf (p.pageLengths[1]), 32);
          } },
        { "numbers read as atoi reads them",
          v3 (" 2 ,+1, 01 ,99999999999,-99999999999", "-4;0.5;;1.7, +3,2x,x,;1e3,-0;x,50.9"),
          [] (const P& p)
          {
              EXPECT_EQ (cellOf (p.currentPage), 2);
              EXPECT_EQ (cellOf (p.chainOn), 1);
              EXPECT_EQ (cellOf (p.chainCount), 2);
              // The number is held at the largest 32-bit integer, whose low eight bits are all
              // set: 255. The negative one is held at the smallest, whose low eight bits are
              // clear, so the solo mask is 0.
              EXPECT_EQ (cellOf (p.muteMask), 255) << "held at the 32-bit end";
              EXPECT_EQ (cellOf (p.soloMask), 0);
              EXPECT_EQ (cellOf (p.pageLengths[0]), 1);
              EXPECT_EQ (cellOf (p.ratchets[0][0][0]), 1);
              EXPECT_EQ (cellOf (p.ratchets[0][0][1]), 3);
              EXPECT_EQ (cellOf (p.ratchets[0][0][2]), 2);
              EXPECT_EQ (cellOf (p.ratchets[0][0][3]), 0);
              EXPECT_EQ (cellOf (p.ties[0][0]), 1) << "1e3 reads as 1";
              EXPECT_EQ (cellOf (p.ties[0][1]), 0);
              // Text that is no number reads as 0, unlike a missing value, which would be 100.
              // 50.9 stops at the point and gives 50.
              EXPECT_EQ (cellOf (p.probabilities[0][0][0]), 0);
              EXPECT_EQ (cellOf (p.probabilities[0][0][1]), 50);
          } },
        { "decimals that are no number or too large",
          v3 ("0,0,,0,0", "16;nan,abc,1e999,-1e999,0.5e0;inf,1e999;;;"),
          [] (const P& p)
          {
              // Nan must not get through, because it compares false with both ends of a range and
              // could slip past a clamp. It reads as 0, while infinity and overflow end at the
              // nearest limit.
              EXPECT_EQ (cellOf (p.levels[0][0][0]), 0.0f);
              EXPECT_EQ (cellOf (p.levels[0][0][1]), 0.0f);
              EXPECT_EQ (cellOf (p.levels[0][0][2]), 1.0f);
              EXPECT_EQ (cellOf (p.levels[0][0][3]), 0.0f);
              EXPECT_EQ (cellOf (p.levels[0][0][4]), 0.5f);
              EXPECT_EQ (cellOf (p.notes[0][0]), 24.0f);
              EXPECT_EQ (cellOf (p.notes[0][1]), 24.0f);
          } },
        { "a chain of more than eight pages, other characters skipped",
          "v3#0,1,0123 4a0123012,0,0",
          [] (const P& p)
          {
              // The 4 is skipped like the space and the letter, since pages run from 0 to 3.
              // Eleven usable digits remain; the first eight are kept and the rest dropped.
              EXPECT_EQ (cellOf (p.chainCount), 8);
              const int expected[] { 0, 1, 2, 3, 0, 1, 2, 3 };
              for (int i = 0; i < 8; ++i)
                  EXPECT_EQ (cellOf (p.chain[i]), expected[i]) << i;
          } },
        { "a short header and a short page are skipped",
          "v3#2,1#5;1;2;3",
          [] (const P& p)
          {
              // The header has two of its five values and the page four fields, below the five of
              // the oldest page form. Neither is read in part: page 2 and length 5 must not
              // appear.
              EXPECT_EQ (cellOf (p.currentPage), 0);
              EXPECT_EQ (cellOf (p.chainOn), 0);
              EXPECT_EQ (cellOf (p.pageLengths[0]), 16);
              EXPECT_EQ (cellOf (p.levels[0][0][0]), 0.0f);
          } },
        { "sections past the fourth page are ignored",
          v3 ("0,0,,0,0", "16;;;;#16;;;;#16;;;;#7;1;;;#9;1;;;"),
          [] (const P& p)
          {
              // The length 7 comes from the fourth page section. A reader that let the fifth one
              // overwrite the last page would give 9.
              EXPECT_EQ (cellOf (p.pageLengths[3]), 7);
              EXPECT_EQ (cellOf (p.levels[3][0][0]), 1.0f);
          } },
        { "levels and ratchets in row order: value 33 is row 1 step 1",
          v3 ("0,0,,0,0", "16;" + repeated ("0", 33) + ",0.5;;" + repeated ("0", 33) + ",2;;"),
          [] (const P& p)
          {
              // Here a row has 32 steps, so index 33 = 1 * 32 + 1. The legacy list further down
              // has 16 steps to a row.
              EXPECT_EQ (cellOf (p.levels[0][1][1]), 0.5f);
              EXPECT_EQ (cellOf (p.ratchets[0][1][1]), 2);
          } },
        { "a legacy list of ten values",
          "0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1",
          [] (const P& p)
          {
              for (int step = 0; step < 10; ++step)
                  EXPECT_NEAR (cellOf (p.levels[0][0][step]), 0.1f * (float) (step + 1), 1.0e-6f) << step;
              // Counting the cells that are on across the whole pattern shows that the list
              // touched nothing beyond its ten values, and that the scribbled 0.7 is gone
              // everywhere.
              int on = 0;
              for (auto& page : p.levels)
                  for (auto& row : page)
                      for (auto& cell : row)
                          on += cellOf (cell) != 0.0f ? 1 : 0;
              EXPECT_EQ (on, 10);
              for (auto& length : p.pageLengths)
                  EXPECT_EQ (cellOf (length), 16);
          } },
        { "a legacy list with notes: values 128..143",
          repeated ("0", 16) + ",0.5," + repeated ("0", 111) + ",7,30," + repeated ("0", 13) + ",5,0.9",
          [] (const P& p)
          {
              // With 16 steps to a row, index 16 is row 1 step 0. Eight such rows fill indexes 0
              // to 127, which is why the notes begin at 128; the 30 at index 129 is clamped to 24.
              EXPECT_EQ (cellOf (p.levels[0][1][0]), 0.5f);
              EXPECT_EQ (cellOf (p.notes[0][0]), 7.0f);
              EXPECT_EQ (cellOf (p.notes[0][1]), 24.0f);
              EXPECT_EQ (cellOf (p.notes[0][15]), 5.0f);
              EXPECT_EQ (cellOf (p.levels[0][0][16]), 0.0f) << "a legacy list holds 16 steps";
          } },
        { "a tag in other letters is a legacy list", "V3#0,1,2,0,0", [] (const P& p) { EXPECT_EQ (cellOf (p.chainCount), 0); } },
        { "an empty text", "", [] (const P& p) { P reset; expectSamePattern (p, reset, "empty text"); } },
        // Bytes that are not UTF-8, as a damaged blob may hold them: a
        // sequence cut short at the very end, stray lead bytes inside. The
        // framework's scanning would step past the end of such text, so it
        // reads as no text at all.
        { "bytes that are not UTF-8",
          juce::String::fromUTF8 ("v3#2,0,\xF0\x9F" "1,0,0#16;0.5,\xC3;;;\xE2\x82", 28),
          [] (const P& p) { P reset; expectSamePattern (p, reset, "bytes that are not UTF-8"); } },
    };

    for (const auto& c : cases)
    {
        // The checks run inside lambdas shared by one loop, so the trace is what names the case
        // when one of them fails.
        SCOPED_TRACE (c.what);
        P pattern;
        scribble (pattern);
        parsePattern (pattern, c.text);
        c.check (pattern);

        // Whatever the text was, the pattern holds only values it may hold.
        for (int page = 0; page < P::numPages; ++page)
            EXPECT_TRUE (cellOf (pattern.pageLengths[page]) >= 1 && cellOf (pattern.pageLengths[page]) <= 32);
        EXPECT_TRUE (cellOf (pattern.currentPage) >= 0 && cellOf (pattern.currentPage) <= 3);
    }
}

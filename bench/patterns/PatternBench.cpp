// What the pattern's text and files and the sky pattern cost the message
// thread: writing and reading a full pattern's text, the sky's pattern from a
// snapshot, the ORBIT fill through the processor (every hit an undoable edit
// that writes and reads the whole text), and saving and loading a file.
#include "bench/BenchFigures.h"
#include "core/CorvaneProcessor.h"
#include "sequencer/PatternText.h"
#include "sequencer/SkyPattern.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <vector>

namespace
{
using namespace BenchFigures;

// Every cell of every page set, so that the text is as long as it gets.
void fillEveryCell (SequencerPattern& pattern)
{
    juce::Random random (7);
    for (int page = 0; page < SequencerPattern::numPages; ++page)
        for (int step = 0; step < SequencerPattern::numSteps; ++step)
        {
            setCell (pattern.notes[page][step], random.nextFloat() * 24.0f);
            setCell (pattern.ties[page][step], random.nextInt (2));
            for (int row = 0; row < SequencerPattern::numRows; ++row)
            {
                setCell (pattern.levels[page][row][step], random.nextFloat());
                setCell (pattern.ratchets[page][row][step], random.nextInt (5));
                setCell (pattern.probabilities[page][row][step], random.nextInt (101));
            }
        }
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;

    CorvaneProcessor processor;
    processor.astro.shutdown();
    auto& sequencer = processor.sequencer;
    fillEveryCell (sequencer.pattern);

    const auto text = serializePattern (sequencer.pattern);
    std::printf ("a full pattern's text: %d bytes\n", (int) text.getNumBytesAsUTF8());

    reportRuns ("serializePattern, every cell set", 2000, [&] { serializePattern (sequencer.pattern); });
    reportRuns ("loadPatternText (parse aside, copy in)", 2000, [&] { sequencer.loadPatternText (text); });

    const auto sky = processor.astro.getState();
    reportRuns ("buildSkyPattern", 20000, [&] { buildSkyPattern (sky); });

    int hits = 0;
    for (const auto& lane : buildSkyPattern (sky).levels)
        for (const float level : lane)
            hits += level >= 0.01f ? 1 : 0;
    std::printf ("the sky of now has %d hits\n", hits);
    reportRuns ("fillPatternFromSky through the processor", 200, [&]
    {
        fillPatternFromSky (sequencer, processor.recorder, processor.astro);
        processor.undoManager.clearUndoHistory();
    });

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("bench", ".merbeat");
    fillEveryCell (sequencer.pattern);
    reportRuns ("savePatternFile (temporary file, replace)", 200, [&] { processor.savePatternFile (file); });
    reportRuns ("loadPatternFile", 200, [&]
    {
        processor.loadPatternFile (file);
        processor.undoManager.clearUndoHistory();
    });
    file.deleteFile();
    return 0;
}

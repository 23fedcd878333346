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
#include <functional>
#include <vector>

namespace
{
using namespace BenchFigures;

void report (const char* what, int runs, const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = Clock::now();
        run();
        times.push_back (microsecondsSince (start));
    }
    const auto f = figuresOf (times);
    std::printf ("%-44s median %9.1f us, p99 %9.1f us, max %9.1f us\n", what, f.median, f.p99, f.max);
}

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

    report ("serializePattern, every cell set", 2000, [&] { serializePattern (sequencer.pattern); });
    report ("loadPatternText (parse aside, copy in)", 2000, [&] { sequencer.loadPatternText (text); });

    const auto sky = processor.astro.getState();
    report ("buildSkyPattern", 20000, [&] { buildSkyPattern (sky); });

    int hits = 0;
    for (const auto& lane : buildSkyPattern (sky).levels)
        for (const float level : lane)
            hits += level >= 0.01f ? 1 : 0;
    std::printf ("the sky of now has %d hits\n", hits);
    report ("fillPatternFromSky through the processor", 200, [&]
    {
        fillPatternFromSky (sequencer, processor.recorder, processor.astro);
        processor.undoManager.clearUndoHistory();
    });

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("bench", ".merbeat");
    fillEveryCell (sequencer.pattern);
    report ("savePatternFile (temporary file, replace)", 200, [&] { processor.savePatternFile (file); });
    report ("loadPatternFile", 200, [&]
    {
        processor.loadPatternFile (file);
        processor.undoManager.clearUndoHistory();
    });
    file.deleteFile();
    return 0;
}

// What loading a factory preset costs the message thread, with the presets
// whose patterns set the most cells first (the pattern is written in one
// edit and stored once) and one without a pattern.
#include "bench/BenchFigures.h"
#include "core/CorvaneProcessor.h"
#include "core/FactoryPreset.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
using namespace BenchFigures;

// The cells and notes a preset's pattern text writes.
int patternCells (const FactoryPreset& preset)
{
    int cells = 0, row = 0, step = 0;
    for (const char* c = preset.pattern; c != nullptr && *c != 0 && row <= 8; ++c)
    {
        if (*c == '/')
        {
            ++row;
            step = 0;
            continue;
        }
        if (step++ < 16 && ((*c >= '1' && *c <= '9') || (row == 8 && *c >= 'A' && *c <= 'O')))
            ++cells;
    }
    return cells;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;

    CorvaneProcessor processor;
    processor.astro.shutdown();

    const auto& bank = getFactoryPresets();
    std::vector<int> order ((size_t) bank.size());
    for (int i = 0; i < (int) bank.size(); ++i)
        order[(size_t) i] = i;
    std::stable_sort (order.begin(), order.end(), [&] (int a, int b) { return patternCells (bank[(size_t) a]) > patternCells (bank[(size_t) b]); });

    constexpr int runs = 100;
    char what[128];
    for (int k = 0; k < 3; ++k)
    {
        const int index = order[(size_t) k];
        std::snprintf (what, sizeof (what), "full load, %s (%d cells)", bank[(size_t) index].name, patternCells (bank[(size_t) index]));
        reportRuns (what, runs, [&] { processor.loadFactoryPreset (index); });
    }
    reportRuns ("full load, Solar Corona (no pattern)", runs, [&] { processor.loadFactoryPreset (0); });
    reportRuns ("synth part, Solar Corona", runs, [&] { processor.applyPresetSynth (0); });
    reportRuns ("drum part, Dusty Tape Kit", runs, [&] { processor.applyPresetDrums (findFactoryPreset ("Dusty Tape Kit")); });

    // Every preset once, in menu order, as stepping through the bank does.
    reportRuns ("all 78 presets in turn", 5, [&]
    {
        for (int i = 0; i < (int) bank.size(); ++i)
            processor.loadFactoryPreset (i);
    });
    return 0;
}

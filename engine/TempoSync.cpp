/*
 * Turns a table and a choice index into a length in quarter-note beats, or a table into its names.
 * Both lookups go through listOf, so a name and its length share one index.
 */
#include "engine/TempoSync.h"

namespace
{
struct SyncChoice
{
    const char* name;
    double beats;
};

constexpr SyncChoice lfoChoices[] {
    { "Free", 0.0 }, { "1/16", 0.25 }, { "1/8T", 1.0 / 3.0 }, { "1/8", 0.5 },
    { "1/4", 1.0 }, { "1/2", 2.0 }, { "1/1", 4.0 }, { "2/1", 8.0 }
};

// An index has meaning only together with its table: 1/8 is 4 here but 3 for the LFOs. Dotted
// notes last 1.5 times the plain one, so 1/16. is 0.25 x 1.5 = 0.375.
constexpr SyncChoice delayChoices[] {
    { "Free", 0.0 }, { "1/16", 0.25 }, { "1/8T", 1.0 / 3.0 }, { "1/16.", 0.375 }, { "1/8", 0.5 },
    { "1/4T", 2.0 / 3.0 }, { "1/8.", 0.75 }, { "1/4", 1.0 }, { "1/2", 2.0 }, { "1/1", 4.0 }
};

constexpr SyncChoice pulseChoices[] {
    { "Free Hz", 0.0 }, { "1/16", 0.25 }, { "1/8", 0.5 }, { "1/4", 1.0 },
    { "1/2", 2.0 }, { "1/1", 4.0 }, { "2 bars", 8.0 }
};

struct ChoiceList
{
    const SyncChoice* choices;
    int size;
};

template <std::size_t N>
constexpr ChoiceList listOf (const SyncChoice (&choices)[N]) noexcept { return { choices, (int) N }; }

ChoiceList listOf (TempoSync::Table table) noexcept
{
    switch (table)
    {
        case TempoSync::delay: return listOf (delayChoices);
        case TempoSync::pulse: return listOf (pulseChoices);
        case TempoSync::lfo:   break;
    }
    // A value outside the enum ends up here too.
    return listOf (lfoChoices);
}
} // namespace

double TempoSync::beats (Table table, int index) noexcept
{
    const auto list = listOf (table);
    // The pulse list has seven entries, so -1 and 7 both give 0.
    return index > 0 && index < list.size ? list.choices[index].beats : 0.0;
}

juce::StringArray TempoSync::choiceNames (Table table)
{
    const auto list = listOf (table);
    juce::StringArray names;
    for (int i = 0; i < list.size; ++i)
        names.add (list.choices[i].name);
    return names;
}

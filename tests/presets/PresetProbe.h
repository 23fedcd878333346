#pragma once

// What the preset tests read back from a real processor.
#include "core/CorvaneProcessor.h"
#include "sequencer/SequencerPattern.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace PresetProbe
{
// Runs the message loop until the condition holds or the time is up.
inline bool pumpFor (int milliseconds, const std::function<bool()>& until = {})
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (until && until())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return until ? until() : true;
}

inline float plainValue (CorvaneProcessor& p, const juce::String& id)
{
    auto* parameter = p.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

inline float level (const CorvaneProcessor& p, int page, int row, int step) { return cellOf (p.sequencer.pattern.levels[page][row][step]); }
inline float note (const CorvaneProcessor& p, int page, int step) { return cellOf (p.sequencer.pattern.notes[page][step]); }

// The pattern comes back from its stored text, which keeps two decimals of a
// level.
inline constexpr float textPrecision = 0.005f;

inline bool patternIsEmpty (const CorvaneProcessor& p)
{
    for (int page = 0; page < SequencerPattern::numPages; ++page)
        for (int step = 0; step < SequencerPattern::numSteps; ++step)
        {
            if (note (p, page, step) != 0.0f)
                return false;
            for (int row = 0; row < SequencerPattern::numRows; ++row)
                if (level (p, page, row, step) != 0.0f)
                    return false;
        }
    return true;
}
} // namespace PresetProbe

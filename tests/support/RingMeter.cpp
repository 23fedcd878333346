/*
 * Turns rendered audio into a list of 20 ms levels in dB and reads from it when the sound has
 * faded. Blocks go through add, from play or directly, and windows run on across block borders.
 * Both diedAway and ringSeconds measure down from loudest, which add raises only once the last
 * note has ended. Blocks must come in order, since time is counted in samples alone.
 */
#include "tests/support/RingMeter.h"

#include <algorithm>
#include <cmath>

RingMeter::RingMeter (double sampleRate, double lastNoteEndsSeconds)
    : rate (sampleRate), endsAt (lastNoteEndsSeconds), windowLength (juce::jmax (1, (int) std::lround (windowSeconds * sampleRate)))
{
}

void RingMeter::add (const juce::AudioBuffer<float>& block)
{
    const int channels = juce::jmin (2, block.getNumChannels());
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            const float x = block.getSample (c, i);
            finite = finite && std::isfinite (x);
            windowEnergy += (double) x * x;
        }
        ++samples;
        if (++inWindow == windowLength)
        {
            // The 1.0e-30 floor makes digital silence -300 dB instead of minus infinity.
            levels.push_back (10.0 * std::log10 (std::max (windowEnergy / windowLength, 1.0e-30)));
            // The size already counts the window just pushed: with endsAt at 1.0 the first one
            // admitted is the 51st, covering 1.00 to 1.02 s.
            if (levels.size() > (size_t) (endsAt / windowSeconds))
                loudest = std::max (loudest, levels.back());
            windowEnergy = 0.0;
            inWindow = 0;
        }
    }
}

void RingMeter::play (juce::AudioProcessor& processor, const std::vector<int>& notes, int blockSize, double longestSeconds)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto off = (long long) (endsAt * rate);
    for (long long start = 0; ! diedAway() && renderedSeconds() < longestSeconds; start += blockSize)
    {
        juce::MidiBuffer midi;
        for (const int note : notes)
        {
            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
            // With off at 48000 and blocks of 512, the note-off falls in the block starting at
            // 47616, at offset 384.
            if (off > 0 && off >= start && off < start + blockSize)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), (int) (off - start));
        }
        processor.processBlock (buffer, midi);
        add (buffer);
    }
}

double RingMeter::loudestSinceEnd() const
{
    return loudest;
}

bool RingMeter::diedAway() const
{
    const auto lastSecond = (size_t) std::lround (1.0 / windowSeconds);
    const auto first = (size_t) (endsAt / windowSeconds);
    if (levels.size() < first + lastSecond)
        return false;

    const double floor = loudestSinceEnd() - 70.0;
    return std::all_of (levels.end() - (std::ptrdiff_t) lastSecond, levels.end(), [floor] (double l) { return l < floor; });
}

double RingMeter::ringSeconds() const
{
    const double floor = loudestSinceEnd() - 60.0;
    const auto first = (size_t) (endsAt / windowSeconds);
    size_t last = first;
    // Runs to the end without stopping at the first quiet window, so a tail that swells again
    // above the floor still counts.
    for (size_t i = first; i < levels.size(); ++i)
        if (levels[i] > floor)
            last = i + 1;
    return (double) last * windowSeconds - endsAt;
}

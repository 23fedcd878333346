// The matrix and the per-note expression as a listener hears them: offline
// renders through the real processor and its voices.
#include "OfflineProcessor.h"
#include "tests/support/SignalProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Slot = RawParameterTable::Slot;
constexpr double fs = 48000.0;

// A bright saw through the low-pass at a fixed cutoff: no filter envelope,
// no drift, no sky, no effects.
void usePlainSaw (CorvaneProcessor& p, float cutoff)
{
    usePlainSine (p);
    setRaw (p, Slot::osc1Wave, 0.0f);
    setRaw (p, Slot::filtCutoff, cutoff);
    setRaw (p, Slot::filtEnvAmt, 0.0f);
}

// The level (dB) of one frequency in a 40 ms stretch centred on t seconds.
double levelAt (const Take& take, double t, double hz)
{
    return decibels (SignalProbe::amplitudeAt (slice (take.left, t - 0.02, t + 0.02, take.rate), hz, take.rate));
}

Take heldNote (CorvaneProcessor& p, int channel, int note, double seconds,
               std::vector<std::pair<int, juce::MidiMessage>> more = {})
{
    more.insert (more.begin(), { 0, juce::MidiMessage::noteOn (channel, note, (juce::uint8) 80) });
    return renderTake (p, (int) (seconds * fs), 512, more);
}

int at (double seconds) { return (int) (seconds * fs); }
} // namespace

//==============================================================================
TEST (ModulationSound, AnLfoOnCutoffSweepsTheSpectrum)
{
    // LFO 1 at 1 Hz, full depth on Cutoff: three octaves either way of
    // 1100 Hz, brightest a quarter into each second and darkest at three
    // quarters.
    auto p = quietProcessor (fs, 512);
    usePlainSaw (*p, 1100.0f);
    setRaw (*p, Slot::lfo1Rate, 1.0f);
    setRaw (*p, Slot::mtx1Src, 1.0f);
    setRaw (*p, Slot::mtx1Depth, 1.0f);
    setRaw (*p, Slot::mtx1Dest, 1.0f);
    const auto swept = heldNote (*p, 1, 45, 2.5);     // A2, 110 Hz

    constexpr double harmonic = 2200.0;               // the 20th
    const double bright = levelAt (swept, 1.25, harmonic);
    const double middle = levelAt (swept, 1.5, harmonic);
    const double dark = levelAt (swept, 1.75, harmonic);
    EXPECT_GT (bright - dark, 40.0);
    EXPECT_GT (bright - middle, 10.0);
    EXPECT_GT (middle - dark, 10.0);
    EXPECT_NEAR (levelAt (swept, 1.0, harmonic), middle, 3.0) << "the same cutoff on the way down and up";

    // Once the cutoff comes down through the harmonic it falls step after
    // step (near the crest the harmonic is in the pass band, where the
    // resonance may lift it a little).
    for (double t = 1.3; t < 1.71; t += 0.05)
    {
        const double step = levelAt (swept, t, harmonic) - levelAt (swept, t - 0.05, harmonic);
        EXPECT_LT (step, t < 1.42 ? 1.0 : -2.0) << t;
    }

    // The fundamental stays: the filter moves, the note does not.
    EXPECT_NEAR (SignalProbe::crossingFrequency (slice (swept.left, 1.6, 1.9, fs), fs), 110.0, 0.5);

    // The same note with the slot at depth 0 does not move.
    auto still = quietProcessor (fs, 512);
    usePlainSaw (*still, 1100.0f);
    setRaw (*still, Slot::mtx1Src, 1.0f);
    setRaw (*still, Slot::mtx1Dest, 1.0f);
    const auto steady = heldNote (*still, 1, 45, 2.5);
    EXPECT_NEAR (levelAt (steady, 1.25, harmonic), levelAt (steady, 1.75, harmonic), 0.5);
}

TEST (ModulationSound, PressureRaisesTheNoteByItsAmpAmount)
{
    struct Case { float amount; double ratio; };
    for (const auto& c : { Case { 0.0f, 1.0 }, Case { 0.5f, 1.5 }, Case { 1.0f, 2.0 } })
    {
        auto p = quietProcessor (fs, 512);
        usePlainSine (*p);
        setRaw (*p, Slot::mpePressAmp, c.amount);
        setRaw (*p, Slot::mpePressCut, 0.0f);
        const auto take = heldNote (*p, 2, 69, 1.0, { { at (0.5), juce::MidiMessage::channelPressureChange (2, 127) } });
        const double before = SignalProbe::rms (slice (take.left, 0.3, 0.5, fs));
        const double after = SignalProbe::rms (slice (take.left, 0.55, 1.0, fs));
        ASSERT_GT (before, 0.01);
        EXPECT_NEAR (after / before, c.ratio, 0.01) << c.amount;
    }
}

TEST (ModulationSound, PressureAndTimbreMoveTheCutoffByTheirAmounts)
{
    // An A2 saw through 500 Hz: the level of its 1320 Hz harmonic shows
    // where the cutoff went after the gesture.
    struct Case { int controller; int value; float pressureAmount, timbreAmount; double lowest, highest; };
    const Case cases[] {
        { 74, 127, 0.5f, 0.7f, 3.0, 30.0 },       // timbre up: brighter
        { 74, 0, 0.5f, 0.7f, -30.0, -3.0 },       // timbre down: darker
        { 74, 127, 0.5f, 0.0f, -0.3, 0.3 },       // no timbre amount
        { -1, 127, 2.0f, 0.7f, 10.0, 60.0 },      // pressure, two octaves up
        { -1, 127, 0.0f, 0.7f, -0.3, 0.3 },       // no pressure amount
    };
    for (const auto& c : cases)
    {
        auto p = quietProcessor (fs, 512);
        usePlainSaw (*p, 500.0f);
        setRaw (*p, Slot::mpePressAmp, 0.0f);
        setRaw (*p, Slot::mpePressCut, c.pressureAmount);
        setRaw (*p, Slot::mpeTimbCut, c.timbreAmount);
        const auto gesture = c.controller < 0 ? juce::MidiMessage::channelPressureChange (2, c.value)
                                              : juce::MidiMessage::controllerEvent (2, c.controller, c.value);
        const auto take = heldNote (*p, 2, 45, 1.0, { { at (0.5), gesture } });
        const double change = levelAt (take, 0.8, 1320.0) - levelAt (take, 0.4, 1320.0);
        EXPECT_GE (change, c.lowest) << c.controller << " " << c.value << " amounts " << c.pressureAmount << " " << c.timbreAmount;
        EXPECT_LE (change, c.highest) << c.controller << " " << c.value << " amounts " << c.pressureAmount << " " << c.timbreAmount;
    }
}

// Measured before the ceiling, which would fold anything finite into full
// scale: every slot at full depth to random destinations, the sky at its
// ends and the LFOs at their fastest take these notes to about +5 dB over
// full scale, and must keep them within +12 dB (four times full scale).
TEST (ModulationSound, EverySlotAtFullDepthWithTheSkyAtItsEndsStaysFiniteAndBounded)
{
    auto p = quietProcessor (fs, 256);
    setRaw (*p, Slot::ceilingOn, 0.0f);
    setRaw (*p, Slot::astroInfluence, 2.0f);
    setRaw (*p, Slot::lfo1Rate, 10.0f);
    setRaw (*p, Slot::lfo2Rate, 10.0f);
    juce::Random random (42);
    juce::AudioBuffer<float> buffer (2, 256);

    for (int b = 0; b < 400; ++b)
    {
        for (int i = 0; i < 8; ++i)
        {
            setRaw (*p, Slot::mtx1Src + i, (float) random.nextInt (numModSources));
            setRaw (*p, Slot::mtx1Depth + i, random.nextBool() ? 1.0f : -1.0f);
            setRaw (*p, Slot::mtx1Dest + i, (float) random.nextInt (numModDestinations));
        }
        for (int i = 0; i < numSkySignals; ++i)
            p->skyRamps[i].setCurrentAndTargetValue (random.nextBool() ? 1.0f : 0.0f);

        juce::MidiBuffer midi;
        if (b % 20 == 0)
            for (int note : { 24, 48, 72, 96, 120 })
                midi.addEvent (juce::MidiMessage::noteOn (1 + (note / 24) % 3, note, (juce::uint8) 127), b % 256);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (b % 2) * 127), 0);
        midi.addEvent (juce::MidiMessage::channelPressureChange (2, 127), 10);
        midi.addEvent (juce::MidiMessage::controllerEvent (3, 74, b % 128), 20);
        p->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                const float x = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (x) && std::abs (x) <= 4.0f) << "block " << b << " sample " << i << ": " << x;
            }
    }
}

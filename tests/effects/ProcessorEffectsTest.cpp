// The three effect units inside the real processor: prepared by the render
// path for the host's rate, driven every block with the block's settings,
// with a mono or stereo bus, every unit busy, and after a change of rate.
#include "core/CorvaneProcessor.h"

#include "tests/effects/EffectsTestSupport.h"
#include "tests/support/BusyRecorder.h"

#include <gtest/gtest.h>

using namespace EffectsTest;

namespace
{
using Slot = RawParameterTable::Slot;

void setRaw (CorvaneProcessor& p, int slot, float value) { p.raw.handle (slot)->store (value); }

// A processor on an output bus of one or two channels, prepared offline, its
// engine thread stopped.
std::unique_ptr<CorvaneProcessor> preparedProcessor (double rate, int blockSize, int channels)
{
    auto p = std::make_unique<CorvaneProcessor>();
    p->astro.shutdown();
    auto layout = p->getBusesLayout();
    layout.outputBuses.getReference (0) = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    EXPECT_TRUE (p->setBusesLayout (layout));
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    p->setNonRealtime (true);
    return p;
}

// The sky drive is kept out (it would clamp the feedback on its own), so the
// values beyond the knobs reach the units as they are.
void setEffects (CorvaneProcessor& p, int mode, float size, float feedback)
{
    setRaw (p, Slot::astroInfluence, 0.0f);
    setRaw (p, Slot::dlyOn, 1.0f);
    setRaw (p, Slot::revOn, 1.0f);
    setRaw (p, Slot::revMode, (float) mode);
    setRaw (p, Slot::revSize, size);
    setRaw (p, Slot::revMix, 1.0f);
    setRaw (p, Slot::dlyFeedback, feedback);
    setRaw (p, Slot::dlyMix, 1.0f);
    setRaw (p, Slot::dlyCross, 1.0f);
    setRaw (p, Slot::dlyWow, 1.0f);
    setRaw (p, Slot::dlyTimeL, 2.0f);
}

// Renders seconds of blocks of blockSize on the processor's own channel
// count and checks every sample.
SampleCheck renderSeconds (CorvaneProcessor& p, double seconds, int blockSize, int channels)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    SampleCheck result;
    for (int64_t done = 0; done < (int64_t) (seconds * p.getCurrentSampleRate()); done += blockSize)
    {
        p.processBlock (buffer, midi);
        check (buffer, result);
    }
    return result;
}

int lineLengthAt (double rate) { return (int) (0.22 * rate) + 8; }
} // namespace

TEST (ProcessorEffects, EveryUnitRunsAtTheHostRateOnTwoChannelsWithTheBlockSettings)
{
    struct Case
    {
        double rate;
        int blockSize, channels;
    };
    const Case cases[] = {
        { 44100.0, 1, 2 }, { 44100.0, 64, 1 }, { 48000.0, 512, 2 }, { 48000.0, 512, 1 },
        { 96000.0, 4096, 2 }, { 96000.0, 128, 1 },
    };
    for (const auto& c : cases)
    {
        const auto where = juce::String (c.rate) + " Hz, blocks of " + juce::String (c.blockSize) + ", "
                         + juce::String (c.channels) + " channel(s)";
        auto p = preparedProcessor (c.rate, c.blockSize, c.channels);
        ASSERT_EQ (p->getTotalNumOutputChannels(), c.channels) << where;
        BusyRecorder busy (*p);

        for (int mode : { 0, 1 })
        {
            setEffects (*p, mode, 1.0f, 1.2f);
            const auto result = renderSeconds (*p, c.blockSize == 1 ? 0.05 : 0.5, c.blockSize, c.channels);
            EXPECT_TRUE (result.allFinite) << where;
            EXPECT_LE (result.peak, 1.0f) << where;
            EXPECT_EQ (result.subnormals, 0) << where;

            for (const auto* unit : { &p->masterFx, &p->recordingFx, &p->loopFx })
            {
                EXPECT_EQ (unit->delay.sampleRate, c.rate) << where;
                EXPECT_EQ (unit->delay.delayLine.getMaximumDelayInSamples(), (int) (2.0 * c.rate) + 4) << where;
                EXPECT_EQ (unit->plate.channels, 2) << where << ": prepared for both channels whatever the bus";
                EXPECT_EQ ((int) unit->cavity.lines[0].size(), lineLengthAt (c.rate)) << where;

                // The block's settings reached the unit and its sections.
                EXPECT_EQ (unit->settings.reverbMode, mode) << where;
                EXPECT_FLOAT_EQ (unit->delay.feedback.getTargetValue(), 0.97f) << where;
                EXPECT_FLOAT_EQ (unit->plate.decay.getTargetValue(), 0.97f) << where;
                EXPECT_EQ (unit->cavity.echoTap, (int) (0.65 * c.rate + 1.0e-6)) << where;
            }
            // Every unit ran, not only received its settings.
            for (const auto* unit : { &p->masterFx, &p->recordingFx, &p->loopFx })
                EXPECT_GT (unit->delay.wowPhase, 0.0) << where << ": the delay ran";
        }
    }
}

TEST (ProcessorEffects, ARateDropKeepsEveryUnitInsideItsResizedLines)
{
    auto p = preparedProcessor (96000.0, 512, 2);
    BusyRecorder busy (*p);
    setEffects (*p, 1, 1.0f, 0.9f);
    renderSeconds (*p, 0.5, 512, 2);
    ASSERT_GT (p->masterFx.cavity.lineDelay[7].getCurrentValue(), 14000.0f);

    p->prepareToPlay (44100.0, 512);
    for (const auto* unit : { &p->masterFx, &p->recordingFx, &p->loopFx })
    {
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_LE (unit->cavity.lineDelay[i].getCurrentValue(), (float) lineLengthAt (44100.0) - 4.0f) << "line " << i;
            EXPECT_FALSE (unit->cavity.lineDelay[i].isSmoothing()) << "line " << i;
        }
        EXPECT_LE (unit->cavity.echoTap, (int) unit->cavity.echoLine.size() - 4);
    }

    const auto result = renderSeconds (*p, 0.5, 512, 2);
    EXPECT_TRUE (result.allFinite);
}

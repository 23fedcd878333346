#include "engine/StereoDelay.h"

#include "engine/EqualPowerMix.h"
#include "engine/HeldInRange.h"

#include <cmath>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
} // namespace

void StereoDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    delayLine.setMaximumDelayInSamples ((int) (2.0 * sampleRate) + 4);
    delayLine.prepare (spec);
    touchEveryPageOfTheLine ((int) spec.numChannels);
    toneFilter.prepare (spec);
    lowCutFilter.prepare (spec);
    toneFilter.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    lowCutFilter.setType (juce::dsp::FirstOrderTPTFilterType::highpass);
    lowCutFilter.setCutoffFrequency (60.0f);

    // Times are kept in samples and the tone is limited by the rate: what was
    // asked for before is re-aimed at the new rate, so that no tap nor cutoff
    // of the old rate survives the change.
    aimTimesAndTone();

    const int slow = (int) std::floor (0.1 * sampleRate);
    const int fast = (int) std::floor (0.05 * sampleRate);
    timeLeft.reset (slow);
    timeRight.reset (slow);
    wow.reset (slow);
    mix.reset (fast);
    feedback.reset (fast);
    cross.reset (fast);

    prepared = true;
    reset();
}

void StereoDelay::touchEveryPageOfTheLine (int numChannels) noexcept
{
    // The framework sizes the line with memory the system hands out only as
    // it is first written to, and does not clear it when the line counts as
    // clear already: on its first lap after a preparation the write head
    // would take a page fault every 1024 samples of each channel (a trip
    // into the system on the audio thread, which can wait there for another
    // thread's memory work). Every sample of every channel is written once
    // here instead; reset() then clears the line and its positions as
    // before, so the sound is the same.
    const int length = delayLine.getMaximumDelayInSamples() + 1;
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < length; ++i)
            delayLine.pushSample (ch, 0.0f);
}

void StereoDelay::aimTimesAndTone() noexcept
{
    const float fc = heldInRange (toneHz, 100.0f, (float) (0.45 * sampleRate));
    toneFilter.setCutoffFrequency (fc);
    if (hasTargets)
    {
        timeLeft.setTargetValue (secondsLeft * (float) sampleRate);
        timeRight.setTargetValue (secondsRight * (float) sampleRate);
    }
}

void StereoDelay::setParameters (const FxSettings& s) noexcept
{
    cross.setTargetValue (heldInRange (s.delayCross, 0.0f, 1.0f));
    wow.setTargetValue (heldInRange (s.delayWow, 0.0f, 1.0f));
    secondsLeft = heldInRange (s.delayTimeL, 0.001f, 2.0f);
    secondsRight = heldInRange (s.delayTimeR, 0.001f, 2.0f);
    toneHz = s.delayTone;
    hasTargets = true;
    aimTimesAndTone();
    feedback.setTargetValue (heldInRange (s.delayFeedback, 0.0f, 0.97f));
    mix.setTargetValue (heldInRange (s.delayMix, 0.0f, 1.0f));

    if (nextSettingsAtOnce)
    {
        nextSettingsAtOnce = false;
        for (auto* ramp : { &timeLeft, &timeRight, &mix, &feedback, &cross, &wow })
            ramp->setCurrentAndTargetValue (ramp->getTargetValue());
    }
}

void StereoDelay::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int nc = juce::jmin (buffer.getNumChannels(), 2);
    const int n = buffer.getNumSamples();
    if (! prepared || nc == 0)
        return;

    float* const channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (nc - 1) };
    const double inc = (double) (0.57f / (float) sampleRate);
    const float longest = (float) (2.0 * sampleRate - 2.0);
    EqualPowerMix gains (mix);

    for (int i = 0; i < n; ++i)
    {
        gains.next();
        const float fb = feedback.getNextValue();
        const float x = cross.getNextValue();
        const float w = wow.getNextValue();

        wowPhase += inc;
        if (wowPhase >= 1.0)
            wowPhase -= 1.0;
        const float depth = (float) sampleRate * w * 0.006f;
        const float angle = (float) (twoPi * wowPhase);
        const float mod[2] = { std::sin (angle) * depth, std::cos (angle) * depth };

        float in[2] {}, wet[2] {};
        for (int c = 0; c < nc; ++c)
        {
            in[c] = channels[c][i];
            const float t = heldInRange ((c == 0 ? timeLeft : timeRight).getNextValue() + mod[c], 1.0f, longest);
            wet[c] = delayLine.popSample (c, t);
        }

        for (int c = 0; c < nc; ++c)
        {
            const float other = nc == 2 ? wet[1 - c] : wet[c];
            const float fed = (1.0f - x) * wet[c] + x * other;
            const float y = lowCutFilter.processSample (c, toneFilter.processSample (c, fed));
            delayLine.pushSample (c, in[c] + y * fb);
            channels[c][i] = in[c] * gains.dry + wet[c] * gains.wet;
        }
    }
}

RingStage StereoDelay::ringStage (const FxSettings& s, double rate) noexcept
{
    RingStage stage;
    const double halfTurn = juce::MathConstants<double>::halfPi * heldInRange (s.delayMix, 0.0f, 1.0f);
    stage.dry = std::cos (halfTurn) * std::cos (halfTurn);
    const double wet = std::sin (halfTurn) * std::sin (halfTurn);

    // The first repeat leaves the line as it went in; every later one has
    // been through the tone low-pass and the 60 Hz low cut once more. The
    // two first-order filters (bilinear, as the framework's are) leave the
    // most at the geometric middle of their corners.
    const double trip = juce::jmax (heldInRange (s.delayTimeL, 0.001f, 2.0f), heldInRange (s.delayTimeR, 0.001f, 2.0f))
                      + 0.006 * heldInRange (s.delayWow, 0.0f, 1.0f);
    const double fs = rate > 0.0 ? rate : 44100.0;
    const double tone = heldInRange (s.delayTone, 100.0f, (float) (0.45 * fs));
    const auto warped = [fs] (double hz) { return std::tan (juce::MathConstants<double>::pi * hz / fs); };
    const double middle = warped (std::sqrt (60.0 * tone));
    const double lowPass = 1.0 / std::sqrt (1.0 + std::pow (middle / warped (tone), 2.0));
    const double lowCut = 1.0 / std::sqrt (1.0 + std::pow (warped (60.0) / middle, 2.0));
    const double perTrip = heldInRange (s.delayFeedback, 0.0f, 0.97f) * lowPass * lowCut;

    // The repeats' energies fall by perTrip squared a trip: all of them
    // together hold wet / (1 - perTrip^2) of the held sound.
    const double fall = perTrip > 1.0e-6 ? 3.0 * trip / -std::log10 (perTrip) : 0.0;
    stage.addWet (wet / (1.0 - perTrip * perTrip), trip, fall);
    return stage;
}

void StereoDelay::reset() noexcept
{
    nextSettingsAtOnce = true;
    delayLine.reset();
    toneFilter.reset();
    lowCutFilter.reset();
    wowPhase = 0.0;
}

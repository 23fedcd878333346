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

double StereoDelay::ringSeconds (const FxSettings& s) noexcept
{
    if (! s.delayOn || ! (heldInRange (s.delayMix, 0.0f, 1.0f) > 0.0f))
        return 0.0;

    // The loop's filters only take away, so each trip loses at least what
    // the feedback does.
    const double longest = juce::jmax (heldInRange (s.delayTimeL, 0.001f, 2.0f), heldInRange (s.delayTimeR, 0.001f, 2.0f))
                         + 0.006 * heldInRange (s.delayWow, 0.0f, 1.0f);
    const double feedback = heldInRange (s.delayFeedback, 0.0f, 0.97f);
    const double echoes = feedback > 0.001 ? 1.0 + std::log (0.001) / std::log (feedback) : 1.0;
    return longest * echoes;
}

void StereoDelay::reset() noexcept
{
    delayLine.reset();
    toneFilter.reset();
    lowCutFilter.reset();
    wowPhase = 0.0;
}

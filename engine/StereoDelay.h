#pragma once

#include "engine/FxSettings.h"
#include "engine/RingStage.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// The delay section of an effect unit: a left and a right tap on one
// interpolating line, swung in quadrature by a slow wow, with a tone low-pass,
// a 60 Hz low cut and a cross-feed between the channels in the feedback path,
// and an equal-power dry/wet mix. Each output channel hears its own tap; at
// cross 1 every repeat changes sides.
//
// Audio thread only; prepare allocates, nothing else does.
class StereoDelay
{
public:
    StereoDelay() = default;

    // Sizes the line for 2 s at the rate, sets the ramp lengths and clears the
    // sound. Targets already given follow the new rate at once.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // New targets from the delay fields: times 0.001..2 s, feedback at most
    // 0.97, tone 100 Hz .. 0.45 x rate (set at once), mix, cross and wow 0..1.
    // The first settings after prepare or reset are taken at once, so that
    // the first block sounds as every later one would; later ones glide.
    void setParameters (const FxSettings& settings) noexcept;

    // In place on the first two channels; a mono buffer's cross-feed reads
    // its own tap.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Clears the line, the filters and the wow; the smoothers keep their
    // values until the next settings, which are taken at once.
    void reset() noexcept;

    // What the delay does with a held sound once it stops (see RingStage):
    // the dry share, and the repeats, which come a trip of the longer tap
    // (with the wow's swing) apart and each lose what the feedback and the
    // loop's two filters take, at the frequency the filters keep best.
    static RingStage ringStage (const FxSettings& settings, double sampleRate) noexcept;

    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> delayLine;
    juce::dsp::FirstOrderTPTFilter<float> toneFilter;
    juce::dsp::FirstOrderTPTFilter<float> lowCutFilter;
    Ramp timeLeft, timeRight;   // samples
    Ramp mix, feedback, cross, wow;
    double sampleRate = 44100.0;
    double wowPhase = 0.0;      // cycles

private:
    void aimTimesAndTone() noexcept;

    // Writes every sample of the line once, so that its memory is in place
    // before the first block.
    void touchEveryPageOfTheLine (int numChannels) noexcept;

    bool prepared = false;
    // The last times (s) and tone (Hz) asked for, so that a new rate keeps
    // them.
    float secondsLeft = 0.0f, secondsRight = 0.0f, toneHz = 4000.0f;
    bool hasTargets = false;
    bool nextSettingsAtOnce = true;
};

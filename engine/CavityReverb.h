#pragma once

#include "engine/FxSettings.h"
#include "engine/RingStage.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <vector>

// The cavity: two input diffusers into eight damped delay lines mixed by a
// Householder matrix, fed with alternating signs, beside a recirculating echo
// line. Its colour follows the sky: a high sun and an active sky darken the
// lines, twilight spreads the upper and lower four apart.
//
// Audio thread only; prepare allocates, nothing else does.
class CavityReverb
{
public:
    CavityReverb() = default;

    static constexpr int numLines = 8;
    static constexpr float lineFactors[numLines] = { 1.0f, 1.17f, 1.31f, 1.42f, 1.56f, 1.69f, 1.83f, 1.97f };

    // Sizes every line for the rate and clears the sound. Delays and the echo
    // tap already set follow the new rate at once, inside the new lines.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Size, mix, tone and the three sky shapes (sun height, activity,
    // twilight), each 0..1. The first settings after prepare or reset are
    // taken at once (line delays, colour, feedback and mix); later ones
    // glide.
    void setParameters (float size, float mix, float tone, float shape1, float shape2, float shape3) noexcept;

    // In place; a mono buffer feeds the left channel as both inputs and
    // writes only the left.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Silences every line and filter state; write positions, the echo tap,
    // targets and smoothers stay until the next settings, which are taken at
    // once.
    void reset() noexcept;

    // What the cavity does with a held sound once it stops (see RingStage):
    // the dry share; the lines, which lose on every trip the feedback's share
    // and what their low-pass and offset filter take, and whose sound falls
    // as slowly as its energy can while the mix passes it from line to line,
    // at the frequency they keep best; and the echo line, which rings on
    // what the lines ring, keeping a quarter a trip of its tap.
    static RingStage ringStage (const FxSettings& settings, double sampleRate) noexcept;

    // The targets a setting gives at a rate, as setParameters aims at them:
    // a line's delay in samples (inside lines of lineLengthAt (rate)), the
    // echo tap, a line's low-pass corner in Hz and the feedback.
    static float lineDelayFor (int line, float size, double rate) noexcept;
    static int echoTapFor (float size, double rate) noexcept;
    static float lineCutoffFor (int line, float tone, float shape1, float shape2, float shape3) noexcept;
    static float feedbackFor (float size, float shape1, float shape2, double rate) noexcept;
    static int lineLengthAt (double rate) noexcept { return (int) (0.22 * rate) + 8; }
    static int echoLengthAt (double rate) noexcept { return (int) (0.8 * rate) + 8; }

    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // The lengths the lines have at the current rate (once prepared).
    int lineLength() const noexcept { return lineLengthAt (sampleRate); }
    int echoLength() const noexcept { return echoLengthAt (sampleRate); }

    std::vector<float> lines[numLines];
    int32_t lineWrite[numLines] {};
    float targetDelay[numLines] {};     // samples
    Ramp lineDelay[numLines];           // samples
    bool delaysSet = false;
    float lowpassState[numLines] {}, dcState[numLines] {};
    float dcCoef = 0.01f;
    float tone = 0.5f;
    Ramp lineDamping[numLines];         // per-sample low-pass factors
    Ramp feedback, mix;
    std::vector<float> echoLine, diffuser1, diffuser2;
    int32_t echoWrite = 0, diffuser1Write = 0, diffuser2Write = 0;
    int32_t echoTap = 4096;             // samples
    float echoState = 0.0f;
    float decaySeconds = 3.0f;
    double sampleRate = 44100.0;

private:
    // Line delays and the echo tap for a size at the current rate.
    void aimDelays (float size, bool jump) noexcept;

    float echoCoef = 0.0f;  // the echo's one-pole factor at the rate
    float size = 0.5f;      // the last size set, for a change of rate
    bool nextSettingsAtOnce = true;
};

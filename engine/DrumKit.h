#pragma once

#include "engine/DrumHit.h"
#include "engine/DrumParams.h"
#include "engine/DrumVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// The synthesised drum kit: ten voice slots whose sound is chosen by the hit's
// MIDI note, summed into a bus of anti-aliased soft clipping (drive), an
// optional sample-rate and bit-depth crusher, the level and a one-pole tone
// low-pass.
//
// Notes: 35/36 kick, 37 rim, 38/40 snare, 41/43 low tom, 42/44 closed hat,
// 45/47 high tom, 46 open hat; every other note plays the rim sound. A hat
// chokes the hats still ringing; an eleventh hit at once takes slot 0.
//
// Audio thread only; nothing allocates.
class DrumKit
{
public:
    static constexpr int numVoices = 10;

    DrumKit() = default;

    // Stores the rate and silences the kit: voices, bus and crusher state.
    // Parameters and the random generator stay.
    void reset (double newSampleRate) noexcept;

    // Takes the block's record (every field held to its range in the stored
    // copy: level 0..2, decay 0.25..4, the amounts 0..1, and so on; a value
    // that is no number at the range's low end) and derives the pitch ratio
    // and the tone coefficient at the stored rate.
    void setParameters (const DrumParams& newParams) noexcept;

    // Adds the kit's output over the buffer's whole length to channels 0 and
    // 1 (a one-channel buffer gets both sides in channel 0). Hits sorted by
    // position; one at or past the buffer's end is not played, one before its
    // start plays at its first sample.
    void render (juce::AudioBuffer<float>& buffer, const DrumHit* hits, int count) noexcept;

    const DrumParams& getParameters() const noexcept { return params; }

    // Bus anti-aliasing state: the previous driven input and its
    // antiderivative, per side, in double (see logCosh).
    double prevInL = 0.0, prevFL = 0.0, prevInR = 0.0, prevFR = 0.0;
    DrumVoice voices[numVoices];
    // Wobble and noise draws; seeded randomly at construction.
    juce::Random random;
    float toneL = 0.0f, toneR = 0.0f;       // tone low-pass states
    float holdL = 0.0f, holdR = 0.0f;       // crusher hold values
    int32_t crushCounter = 0;
    double sampleRate = 44100.0;

private:
    DrumParams params;
    float pitchRatio = 1.0f;
    float toneCoef = 0.5f;

    void trigger (DrumVoice& voice, int note, float velocity) noexcept;
};

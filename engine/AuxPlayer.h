#pragma once

#include "engine/AuxTexture.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Loops the user's aux sample under the instrument: read at its own rate
// with linear interpolation, faded in and out around the loop point, through
// a one-pole low-pass at the "aux_tone" corner, at a level that glides over
// 50 ms.
//
// Audio thread only; nothing here allocates. The texture it is handed stays
// valid for the block (AuxTextureShelf).
class AuxPlayer
{
public:
    AuxPlayer() = default;

    // Stores the rate, snaps the level ramp (50 ms) to its target, starts at
    // frame 0 with silent filters.
    void prepare (double sampleRate) noexcept;

    // The block's level (0..1.5 after the clamp) and tone corner in Hz
    // (200..12000).
    void setParameters (float level, float toneHz) noexcept;

    // Adds the next n samples of the texture into the buffer's first two
    // channels (a one-channel buffer gets the left side only). A new texture
    // starts at its first frame; none, or one shorter than 256 frames, adds
    // nothing. At a level of 0 the position stays where it is.
    void render (juce::AudioBuffer<float>& buffer, const AuxTexture* texture) noexcept;

    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    const AuxTexture* lastSeen = nullptr;
    double position = 0.0;          // frames of the texture
    double fs = 48000.0;
    float coefficient = 0.0f;       // low-pass
    float lowL = 0.0f, lowR = 0.0f;
    Ramp level;
};

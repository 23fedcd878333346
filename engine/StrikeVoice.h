#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class StrikeBank;

// One lightning strike with its thunder, rendered whole into the voice's own
// two-channel buffer and then played back from it.
//
// The strike is modelled as a lightning channel of up to 3200 points: a
// spread inside the cloud, a jagged descent to the ground with occasional
// branches. Each point sends a short N-shaped pressure pulse that reaches the
// listener after its travel time, so the crack comes from the nearest part of
// the channel and the roll from the rest; two ground echoes follow, and the
// air takes away the highs as the sound travels.
class StrikeVoice
{
public:
    // An empty buffer, position 0, length 0, inactive.
    StrikeVoice() = default;

    // Renders one strike into this voice's buffer with the bank's random
    // generator, rate, buffer length and point storage: distance d in km
    // (0.2..40), strength 0..1, bearing in degrees, level 0..2. Afterwards the
    // voice is active at position 0 with the strike's length. Heavy (up to
    // 12 s of audio): the bank runs it on its worker thread, never on the
    // audio thread. Allocates nothing once the buffer is sized.
    void synthesize (StrikeBank& bank, float d, float strength, float bearing, float level) noexcept;

    // Adds the next n samples from the position into the buffer's first two
    // channels (a one-channel buffer gets both in channel 0); the voice
    // becomes inactive when its length has played.
    void play (juce::AudioBuffer<float>& buffer) noexcept;

    // Sizes the buffer to two channels of `length` frames when it differs,
    // clears it and makes the voice inactive.
    void resize (int length);

    juce::AudioBuffer<float> buffer;
    int32_t position = 0;
    int32_t length = 0;
    bool active = false;
};

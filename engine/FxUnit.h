#pragma once

#include "engine/CavityReverb.h"
#include "engine/FxSettings.h"
#include "engine/PlateReverb.h"
#include "engine/StereoDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// One effect chain: the stereo delay, then the plate or the cavity reverb,
// with the settings of one block. The processor runs three: the master, the
// recording layer and the loop layers.
//
// Audio thread only, apart from construction and destruction; prepare
// allocates, nothing else does.
class FxUnit
{
public:
    FxUnit() = default;

    // Prepares the cavity, the delay and the plate, in that order. Every
    // section is sized for two channels whatever the channel count, so that a
    // unit prepared for a mono output may still be handed a stereo buffer.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Keeps a copy and gives every section its targets, whether or not it is
    // switched on or chosen. The first settings after prepare or reset are
    // taken at once, every mix, level and tone included: nothing was heard
    // before them to glide from, and a first note must sound as a later one
    // does. Later settings glide.
    void setParameters (const FxSettings& next) noexcept;

    // In place: the delay when on, then the chosen reverb when on. The other
    // reverb's sound stays frozen until it is chosen again.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Clears the sound in flight; settings and smoother positions stay until
    // the next settings, which are taken at once.
    void reset() noexcept;

    StereoDelay delay;
    PlateReverb plate;
    CavityReverb cavity;
    FxSettings settings;
};

#pragma once

#include "sequencer/LayerSlot.h"
#include "sequencer/TailFoldState.h"
#include "sequencer/TailFolder.h"

#include <cstdint>

// Plays the slots' audio layers in time with the loop transport, sample by
// sample into the block (audio thread only): each slot's mute fades over
// 250 ms and its gain follows the panel with a 40 ms time constant, and a
// layer whose tail is still folding plays as it will hold once the fold is
// in.
class SlotAudioMixer
{
public:
    // The block's constants at the device rate.
    void beginBlock (double sampleRate) noexcept;

    // One sample of the transport, at transportBeat: every slot's fade and
    // gain move on one sample, then each slot that sounds (a layer with
    // audio, not faded out, not played from its MIDI, and not one of
    // silentSlots, a bit a slot) adds its sample, linearly interpolated at
    // the loop's phase, into sample k of each output channel (a mono layer
    // on all of them, a stereo one's second channel on every channel past
    // the first).
    void addSample (LayerSlot* slots, int numSlots, unsigned silentSlots, double transportBeat, const TailFoldState& tail,
                    const TailFolder& waitingFolds, float* const* out, int numChannels, int k) noexcept;

private:
    double muteStep = 0.0, gainCoefficient = 0.0;
};

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

struct AstroState;

// The eight constellation voices. Stand-in until they are built: it keeps
// its rate and the sky version it last built lines from, and sounds nothing.
class ConstellationSynth
{
public:
    ConstellationSynth() = default;

    void prepare (double newSampleRate, int maximumBlockSize)
    {
        sampleRate = newSampleRate;
        scratchLength = maximumBlockSize > 32 ? maximumBlockSize : 32;
    }

    // Line set: copy the current set into the held one, make the held set
    // current when it changed, build a set from a sky and make it current
    // when it changed.
    void holdCurrentLines() {}
    void useHeldLines() {}
    void useLinesOf (const AstroState&) {}

    // Plays the block's synth MIDI, turns the synth down by the blend and
    // mixes the voices in.
    void render (juce::AudioBuffer<float>&, const juce::MidiBuffer&, float /*blend*/, float /*intensity*/) {}

    // Every active voice off at once (the layer is switched off).
    void silence() {}

    double sampleRate = 48000.0;
    int scratchLength = 512;
    int32_t lastSeenSkyVersion = -1;
};

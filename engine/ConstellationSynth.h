#pragma once

#include "engine/ConstellationLineSet.h"
#include "engine/ConstellationVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

struct AstroState;

// The constellation layer: a second instrument on the synth's keys that
// sounds the sky's current aspect lines with eight voices. Blended with the
// synth: the synth is turned down by the blend and the constellation added
// by as much.
//
// A changed line set reaches only the notes that start after it; sounding
// voices keep the set they started with. Audio thread only (prepare on the
// audio set-up); the render allocates nothing.
class ConstellationSynth
{
public:
    static constexpr int numVoices = 8;

    ConstellationSynth();

    // Rate, scratch for blocks of up to max(32, maximumBlockSize) samples, and
    // every voice silent. The line sets and what they were built from stay.
    void prepare (double newSampleRate, int maximumBlockSize);

    // Line set: copy the current set into the held one; make the held set
    // current when it changed; build a set from a sky (aspects of at least
    // 0.15) and make it current when it changed.
    void holdCurrentLines() noexcept;
    void useHeldLines() noexcept;
    void useLinesOf (const AstroState& sky) noexcept;
    void useLines (const ConstellationLineSet& set) noexcept;

    // Plays the block's synth MIDI (note-on and off, CC 123 all notes off,
    // CC 120 all sound off, all before the sound), turns the buffer (the
    // synth) down by the blend and mixes the voices in. Blend and intensity
    // are 0..1.
    void render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, float blend, float newIntensity) noexcept;

    // Every active voice off at once (the layer is switched off).
    void silence() noexcept;

    const ConstellationLineSet& currentLines() const noexcept { return current; }
    const ConstellationLineSet& heldLines() const noexcept { return held; }

    static constexpr float lineThreshold = 0.15f;

    double sampleRate = 48000.0;
    int scratchLength = 512;
    float intensity = 0.5f;
    float lfoIncrement1 = 0.85f / 48000.0f;
    float lfoIncrement2 = 0.55f / 48000.0f;
    uint32_t voiceCounter = 0;
    ConstellationVoice voices[numVoices];
    // The sky-signal version the lines were last built for (the render path's
    // latch).
    int32_t lastSeenSkyVersion = -1;

private:
    ConstellationLineSet current, held;
    uint64_t storedHash = 0;
    const float* sineTable;
    std::vector<float> bodyBuffers[ConstellationLineSet::maxBodies];
    std::vector<float> mixLeft, mixRight, voiceLeft, voiceRight, lineMix;

    void handleEvent (const juce::MidiMessageMetadata& event) noexcept;
    ConstellationVoice& voiceForNewNote() noexcept;
    void resetActiveVoices() noexcept;
};

#pragma once

#include "engine/BodyPartials.h"
#include "engine/ConstellationLineSet.h"
#include "engine/VoiceEnvelope.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// One played note of the constellation: every body of the line set it started
// with sounds its own tone at the note, and each line joins its two bodies the
// way its aspect does (a conjunction averages them, a sextile lets one flare
// into the other, a square ring-modulates them, a trine sums them, an
// opposition swings between them). Audio thread only.
struct ConstellationVoice
{
    // Where a voice renders: one buffer per body, the voice's own two sides
    // and the synth's mix that it adds to, each at least n samples long, and
    // one for a line's mix with room for three more (it is worked on four
    // samples at a time).
    struct Scratch
    {
        float* bodies[ConstellationLineSet::maxBodies];
        float* voiceLeft;
        float* voiceRight;
        float* mixLeft;
        float* mixRight;
        float* lineMix;
    };

    bool active = false;
    bool released = false;
    int32_t note = -1;
    uint32_t age = 0;               // note stamp
    float velocity = 0.8f;          // 0..1
    VoiceEnvelope envelope;
    ConstellationLineSet lines;
    BodyPartials partials[ConstellationLineSet::maxBodies];
    float linePhases[ConstellationLineSet::maxLines] {};  // cycles
    juce::Random random;            // the noise; seeded at every note-on

    // The longest release a note can have (its bodies' longest), in seconds.
    static float longestRelease() noexcept;

    // Starts the note with the given set (which has at least one body); the
    // envelope's level goes on from where it is.
    void start (int key, float velocity01, uint32_t stamp, const ConstellationLineSet& set, uint64_t setHash, double sampleRate) noexcept;

    // Note-off: the envelope goes to its release unless it is idle.
    void release() noexcept;

    // Silent at once and free.
    void reset (double sampleRate) noexcept;

    // Adds n samples of the voice to the scratch's mix.
    void render (int n, float intensity, float lfoIncrement1, float lfoIncrement2, const float* sineTable, const Scratch& scratch) noexcept;

    // The semitones a body sounds above the note: the strongest line at the
    // body decides (a sextile puts its second body a ninth up, a trine a
    // fifth, an opposition an octave and its first body an octave down).
    static int intervalOf (const ConstellationLineSet& set, int body) noexcept;

    // Whether the partials may use the eight lanes of the processors that
    // have them (on by default; tests turn it off to hear the four-lane way
    // on those processors too). The sound is the same either way.
    static void allowWideLanes (bool allowed) noexcept;

private:
    // The bodies' tones into the scratch's body buffers: every sounding
    // partial of the voice in float lanes.
    void renderBodies (int n, const float* sineTable, const Scratch& scratch) noexcept;
};

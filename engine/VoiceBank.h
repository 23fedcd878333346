#pragma once

#include "engine/VoiceSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

class SkyWavetable;
struct MTSClient;

// Sixteen synth voices with their MIDI handling. Stand-in until the voices
// are built: it keeps the settings and the bend range the render path hands
// it and renders nothing.
class VoiceBank
{
public:
    VoiceBank() = default;

    void prepare (double newSampleRate, const SkyWavetable*, MTSClient*) { sampleRate = newSampleRate; }

    // Adds the bank's sound for the buffer's whole length, playing the MIDI
    // events at their sample positions.
    void process (juce::AudioBuffer<float>&, const juce::MidiBuffer&) {}

    void allNotesOff (bool /*allowTailOff*/) {}

    double sampleRate = 44100.0;
    VoiceSettings settings;     // replaced by the render path before every process
    float bendRange = 2.0f;     // semitones, from "bend_range" every block
};

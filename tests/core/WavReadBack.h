#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// A WAV file as the framework's reader finds it; frames -1 when it cannot be
// read at all.
struct WavReadBack
{
    int channels = 0, bits = 0, frames = -1;
    double rate = 0;
    juce::AudioBuffer<float> audio;
};

inline WavReadBack readWav (const juce::File& file)
{
    WavReadBack facts;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return facts;
    facts.channels = (int) reader->numChannels;
    facts.bits = (int) reader->bitsPerSample;
    facts.frames = (int) reader->lengthInSamples;
    facts.rate = reader->sampleRate;
    facts.audio.setSize (facts.channels, facts.frames);
    reader->read (&facts.audio, 0, facts.frames, 0, true, true);
    return facts;
}

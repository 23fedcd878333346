#pragma once

// The world layers as a listener hears them: the real processor with its
// effects, ceiling and sky drive out of the way, the sky held where a test
// puts it, rendered offline block by block.
#include "core/CorvaneProcessor.h"
#include "tests/support/NeutralSky.h"
#include "tests/support/ScratchFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace WorldLayersTest
{
using Slot = RawParameterTable::Slot;

inline void setRaw (CorvaneProcessor& p, int slot, float value) { p.raw.handle (slot)->store (value); }

// A sky with every signal at 0; tests raise the ones they need.
inline NeutralSky silentSky()
{
    NeutralSky sky;
    for (auto& v : sky.values)
        v = 0.0f;
    return sky;
}

// Holds every sky ramp at the sky's values (no publication comes while the
// engine thread is stopped).
inline void holdSky (CorvaneProcessor& p, const NeutralSky& sky)
{
    for (int i = 0; i < numSkySignals; ++i)
        p.skyRamps[i].setCurrentAndTargetValue (sky.values[i]);
}

// A processor on a one- or two-channel bus, prepared offline, its engine
// thread stopped, under a silent sky with no sky amount, the delay, reverb
// and ceiling off and the master gain at 0 dB: only the world layers sound.
inline std::unique_ptr<CorvaneProcessor> worldProcessor (double rate = 48000.0, int blockSize = 512, int channels = 2)
{
    auto p = std::make_unique<CorvaneProcessor>();
    p->astro.shutdown();
    auto layout = p->getBusesLayout();
    layout.outputBuses.getReference (0) = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    p->setBusesLayout (layout);
    setRaw (*p, Slot::astroInfluence, 0.0f);
    setRaw (*p, Slot::dlyOn, 0.0f);
    setRaw (*p, Slot::revOn, 0.0f);
    setRaw (*p, Slot::ceilingOn, 0.0f);
    setRaw (*p, Slot::masterGain, 0.0f);
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    p->setNonRealtime (true);
    holdSky (*p, silentSky());
    return p;
}

// One rendered channel (or the first of them) and facts about every sample.
struct Rendered
{
    std::vector<float> left, right;
    bool allFinite = true;
    float peak = 0.0f;
};

// Renders numSamples in blocks of blockSize, keeping both channels unless
// only the facts are wanted.
inline Rendered renderSamples (CorvaneProcessor& p, int64_t numSamples, int blockSize = 512, bool keep = true)
{
    const int channels = p.getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    Rendered out;
    if (keep)
    {
        out.left.reserve ((size_t) numSamples);
        out.right.reserve ((size_t) numSamples);
    }
    while (numSamples > 0)
    {
        const int n = (int) std::min<int64_t> (blockSize, numSamples);
        buffer.setSize (channels, n, false, false, true);
        p.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            const float l = buffer.getSample (0, i);
            const float r = buffer.getSample (channels - 1, i);
            if (keep)
            {
                out.left.push_back (l);
                out.right.push_back (r);
            }
            out.allFinite = out.allFinite && std::isfinite (l) && std::isfinite (r);
            out.peak = std::max ({ out.peak, std::abs (l), std::abs (r) });
        }
        numSamples -= n;
    }
    return out;
}

inline Rendered renderSeconds (CorvaneProcessor& p, double seconds, int blockSize = 512, bool keep = true)
{
    return renderSamples (p, (int64_t) (seconds * p.getCurrentSampleRate()), blockSize, keep);
}

inline bool anyStrikeSounds (const CorvaneProcessor& p)
{
    for (int i = 0; i < StrikeBank::numVoices; ++i)
        if (p.strikes.voice (i).active)
            return true;
    return false;
}

// The strikes that started in the last block: a voice that has played
// exactly that block.
inline int strikesStartedInLastBlock (const CorvaneProcessor& p, int blockSize)
{
    int started = 0;
    for (int i = 0; i < StrikeBank::numVoices; ++i)
        if (p.strikes.voice (i).active && p.strikes.voice (i).position == blockSize)
            ++started;
    return started;
}

// Renders blocks until a strike voice plays, giving the worker thread time
// between blocks while a strike is on its way. What was rendered until then,
// the strike's block included; empty when none came within a minute (the
// worker renders a strike in well under a second).
inline Rendered renderUntilAStrikeSounds (CorvaneProcessor& p, int blockSize = 512)
{
    Rendered all;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (std::chrono::steady_clock::now() < giveUp)
    {
        const auto block = renderSamples (p, blockSize, blockSize);
        all.left.insert (all.left.end(), block.left.begin(), block.left.end());
        all.right.insert (all.right.end(), block.right.begin(), block.right.end());
        all.allFinite = all.allFinite && block.allFinite;
        all.peak = std::max (all.peak, block.peak);
        if (anyStrikeSounds (p))
            return all;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return {};
}

inline float peakOf (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

inline double rmsOf (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = from; i < std::min (to, x.size()); ++i, ++count)
        sum += (double) x[i] * x[i];
    return count > 0 ? std::sqrt (sum / (double) count) : 0.0;
}

// Writes a WAV file of the given frames: each channel a sine of its own
// frequency at the peak (channel c at 100 x (c + 1) Hz), 24-bit.
inline juce::File writeWav (const juce::File& file, double rate, int channels, int64_t frames, float peak)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate,
                                                                          (unsigned int) channels, 24, {}, 0));
    if (writer == nullptr)
        return {};
    const int chunk = 65536;
    juce::AudioBuffer<float> buffer (channels, chunk);
    for (int64_t done = 0; done < frames; done += chunk)
    {
        const int n = (int) std::min<int64_t> (chunk, frames - done);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, peak * (float) std::sin (juce::MathConstants<double>::twoPi * 100.0 * (c + 1) * (double) (done + i) / rate));
        writer->writeFromAudioSampleBuffer (buffer, 0, n);
    }
    return file;
}

// A hand-made 16-bit PCM WAV file: its header claims `claimedRate` and a data
// chunk of `claimedDataBytes`, and `frames` frames of a quarter-scale square
// follow.
inline juce::File writeWavWithHeader (const juce::File& file, uint32_t claimedRate, uint32_t claimedDataBytes, int channels, int frames)
{
    juce::MemoryOutputStream out;
    const int bytesPerFrame = 2 * channels;
    out.write ("RIFF", 4);
    out.writeInt (36 + frames * bytesPerFrame);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt ((int) claimedRate);
    out.writeInt ((int) (claimedRate * (uint32_t) bytesPerFrame));
    out.writeShort ((short) bytesPerFrame);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) claimedDataBytes);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.writeShort ((i / 16) % 2 == 0 ? 8192 : -8192);
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}
} // namespace WorldLayersTest

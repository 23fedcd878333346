#pragma once

// A factory preset as a listener hears it: loaded into the real processor,
// played offline, and measured.
#include "core/CorvaneProcessor.h"
#include "core/FactoryPreset.h"
#include "tests/support/SignalProbe.h"
#include "world/CivilDate.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace PresetSound
{
// The moment the presets that follow the present are heard at, so that
// their sky (and so their sound) is the same on every run.
inline int64_t referenceMoment() { return daysFromCivil (2025, 6, 21) * 86400000LL + 12 * 3600000LL; }

// What is played: a fifth (48 and 55, velocity 0.8, the capture run's) held
// from 0.05 s to 2.55 s and 2 s after. A kit hears its pattern, or without
// one a bar of kick, snare and hats, for 4.5 s.
constexpr double noteOn = 0.05, noteOff = 2.55, length = 4.5;

struct Take
{
    std::vector<float> left, right;
    double rate = 48000.0;

    std::vector<float> mono (double from, double to) const
    {
        const auto a = (size_t) std::clamp (from * rate, 0.0, (double) left.size());
        const auto b = (size_t) std::clamp (to * rate, (double) a, (double) left.size());
        std::vector<float> m (b - a);
        for (size_t i = a; i < b; ++i)
            m[i - a] = 0.5f * (left[i] + right[i]);
        return m;
    }
};

struct Measure
{
    bool finite = true;
    double peak = 0.0;              // largest sample of either channel
    double loudestDb = -200.0;      // RMS of the loudest 100 ms
    double heldDb = -200.0;         // RMS of the last second held (synth) or of the whole bar (kit)
    double centroidHz = 0.0;        // spectral centroid while held, or over the bar
    double attackSeconds = 0.0;     // from the note to half the loudest 10 ms
    double sustainRatio = 0.0;      // the last 200 ms before the release against the loudest 10 ms
    double tailRatio = 0.0;         // 0.5 .. 1.0 s after the release against the held RMS
    double crest = 0.0;             // peak over RMS
    double offsetBelowDb = 0.0;     // how far the held second's offset lies below its RMS, the worse channel
};


// A processor whose world-data thread is stopped, so that only the preset
// moves its sky; the engine's results still reach the processor (the sky
// wave is built from them).
inline std::unique_ptr<CorvaneProcessor> processorWithPreset (int index, double rate, int blockSize)
{
    auto p = std::make_unique<CorvaneProcessor>();
    p->astro.stopThread (4000);
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    p->loadFactoryPreset (index);
    if (getFactoryPresets()[(size_t) index].momentMs == 0)
        p->astro.setSkyTime (referenceMoment());
    return p;
}

inline Take render (CorvaneProcessor& p, int blockSize, const std::vector<std::pair<double, juce::MidiMessage>>& events)
{
    Take take;
    take.rate = p.getSampleRate();
    const int total = (int) (length * take.rate);
    take.left.reserve ((size_t) total);
    take.right.reserve ((size_t) total);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        juce::MidiBuffer midi;
        for (const auto& [seconds, message] : events)
            if (const int at = (int) (seconds * take.rate); at >= start && at < start + n)
                midi.addEvent (message, at - start);
        p.processBlock (buffer, midi);
        take.left.insert (take.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        take.right.insert (take.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    }
    return take;
}

inline bool isKit (const FactoryPreset& preset) { return preset.engineMode == 1; }

inline Take play (int index, double rate = 48000.0, int blockSize = 512)
{
    const auto& preset = getFactoryPresets()[(size_t) index];
    auto p = processorWithPreset (index, rate, blockSize);

    std::vector<std::pair<double, juce::MidiMessage>> events;
    if (isKit (preset) && preset.pattern != nullptr)
    {
        p->sequencer.playing.store (true);
    }
    else if (isKit (preset))
    {
        // One bar at 100 bpm; the keys play the kit from note 36 on.
        for (int eighth = 0; eighth < 8; ++eighth)
        {
            const double t = noteOn + eighth * 0.3;
            events.push_back ({ t, juce::MidiMessage::noteOn (1, eighth == 7 ? 46 : 42, 0.6f) });
            if (eighth % 4 == 0)
                events.push_back ({ t, juce::MidiMessage::noteOn (1, 36, 1.0f) });
            if (eighth % 4 == 2)
                events.push_back ({ t, juce::MidiMessage::noteOn (1, 38, 0.9f) });
        }
    }
    else
    {
        events.push_back ({ noteOn, juce::MidiMessage::noteOn (1, 48, 0.8f) });
        events.push_back ({ noteOn, juce::MidiMessage::noteOn (1, 55, 0.8f) });
        events.push_back ({ noteOff, juce::MidiMessage::noteOff (1, 48) });
        events.push_back ({ noteOff, juce::MidiMessage::noteOff (1, 55) });
    }
    return render (*p, blockSize, events);
}

// RMS of windows (10 ms unless given) from `from` to `to`.
inline std::vector<double> envelope (const Take& take, double from, double to, double windowSeconds = 0.01)
{
    const auto x = take.mono (from, to);
    const size_t window = (size_t) (windowSeconds * take.rate);
    std::vector<double> env;
    for (size_t start = 0; start + window <= x.size(); start += window)
        env.push_back (SignalProbe::rms (std::vector<float> (x.begin() + (std::ptrdiff_t) start, x.begin() + (std::ptrdiff_t) (start + window))));
    return env;
}

inline double decibels (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-10)); }

inline Measure measure (const Take& take, bool kit)
{
    Measure m;
    for (size_t i = 0; i < take.left.size(); ++i)
    {
        m.finite = m.finite && std::isfinite (take.left[i]) && std::isfinite (take.right[i]);
        m.peak = std::max ({ m.peak, (double) std::abs (take.left[i]), (double) std::abs (take.right[i]) });
    }
    if (! m.finite)
        return m;

    double loudest100 = 0.0;
    for (const double e : envelope (take, 0.0, length, 0.1))
        loudest100 = std::max (loudest100, e);
    m.loudestDb = decibels (loudest100);

    if (kit)
    {
        const auto bar = take.mono (noteOn, length);
        const double rms = SignalProbe::rms (bar);
        m.heldDb = decibels (rms);
        m.crest = m.peak / std::max (rms, 1.0e-10);
        m.centroidHz = SignalProbe::spectralCentroid (take.mono (noteOn, noteOn + 1.0), take.rate);
        const auto env = envelope (take, noteOn, length);
        const double loudest = *std::max_element (env.begin(), env.end());
        for (size_t i = 0; i < env.size(); ++i)
            if (env[i] >= 0.5 * loudest)
            {
                m.attackSeconds = (double) i * 0.01;
                break;
            }
        return m;
    }

    const auto held = take.mono (noteOff - 1.0, noteOff);
    const double rms = SignalProbe::rms (held);
    m.offsetBelowDb = 1000.0;
    for (const auto* channel : { &take.left, &take.right })
    {
        const std::vector<float> x (channel->begin() + (std::ptrdiff_t) ((noteOff - 1.0) * take.rate), channel->begin() + (std::ptrdiff_t) (noteOff * take.rate));
        m.offsetBelowDb = std::min (m.offsetBelowDb, decibels (SignalProbe::rms (x)) - decibels (std::abs (SignalProbe::offset (x))));
    }
    m.heldDb = decibels (rms);
    m.crest = m.peak / std::max (rms, 1.0e-10);
    m.centroidHz = SignalProbe::spectralCentroid (take.mono (noteOff - 1.0, noteOff), take.rate);

    const auto env = envelope (take, noteOn, noteOff);
    const double loudest = *std::max_element (env.begin(), env.end());
    for (size_t i = 0; i < env.size(); ++i)
        if (env[i] >= 0.5 * loudest)
        {
            m.attackSeconds = (double) i * 0.01;
            break;
        }
    m.sustainRatio = SignalProbe::rms (take.mono (noteOff - 0.2, noteOff)) / std::max (loudest, 1.0e-10);
    m.tailRatio = SignalProbe::rms (take.mono (noteOff + 0.5, noteOff + 1.0)) / std::max (rms, 1.0e-10);
    return m;
}

} // namespace PresetSound

#pragma once

#include "engine/OrbitPartialTable.h"
#include "engine/SynthVoice.h"
#include "engine/VoiceSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

class SkyWavetable;
class MtsClient;

// A chord note waiting for its place in a strum.
struct PendingChordNote
{
    int32_t note = 0;
    int32_t rootNote = 0;       // the key whose chord it belongs to
    int32_t channel = 1;        // 1..16, 0 for none
    int32_t delaySamples = 0;   // until it starts
    float velocity = 0.0f;
    bool active = false;
};

// The chord notes a key started, so that its release can release them.
struct ChordMemory
{
    int8_t intervals[5] {};     // semitones from the key
    int32_t count = 0;          // 0..5
};

// The polyphonic synthesizer: sixteen voices and everything that turns a MIDI
// stream into note starts, releases and expression. One key can play a chord
// (its notes a little softer the further they are from the key, optionally
// strummed); mono mode plays voice 0 with legato over a stack of held keys;
// the sustain pedal defers releases; pitch bend on channel 1 bends every
// voice, on any other channel only that channel's notes (as per-note
// controllers send it); channel and polyphonic pressure and controller 74
// reach the voices as pressure and timbre.
//
// The bank adds its sound to the buffer and never clears it. Everything is
// held by value and sized for its maximum, so nothing allocates. Audio thread
// only. The voice type is a parameter so that tests can watch the bank's
// decisions through a recording voice; the instrument's bank is VoiceBank.
template <class Voice>
class VoiceBankOf
{
public:
    static constexpr int numVoices = 16;
    static constexpr int numPending = 48;
    static constexpr int perNoteBendRange = 48;   // semitones

    PendingChordNote pending[numPending];
    ChordMemory chordMemory[128];
    double sampleRate = 44100.0;
    Voice voices[numVoices];

    // The bank's orbit partial table and the law, soften and frame it was
    // built for (kept by updateOrbitPartialsIfChanged), and how often it was
    // built or its partials moved to a new frame.
    OrbitPartialTable orbitPartials;
    float orbitPartialsLaw = -1.0f, orbitPartialsSoften = -1.0f, orbitPartialsFrame = -1.0f;
    uint32_t orbitPartialsBuilds = 0;

    VoiceSettings settings;     // replaced by the render path before every process

    // The keys held in mono mode in the order pressed (most recent last),
    // each at most once.
    int32_t heldNotes[128] {};
    int32_t heldCount = 0;

    bool sustainDown = false;
    bool deferredRelease[numVoices] {};
    uint32_t noteCounter = 0;
    float globalBend = 0.0f;    // semitones
    float bendRange = 2.0f;     // semitones, from "bend_range" every block
    float bendValue = 0.0f;     // the wheel on channel 1, -1..1
    bool modeLatch = false;     // the mono setting of the last block

    // Stores the rate and prepares every voice with its index; forgets every
    // note, the pedal and the pending chord notes. The wheel and its range
    // stay.
    void prepare (double newSampleRate, const SkyWavetable* wavetable, const MtsClient* client) noexcept
    {
        sampleRate = newSampleRate;
        for (int i = 0; i < numVoices; ++i)
            voices[i].prepare (newSampleRate, wavetable, i, client);

        heldCount = 0;
        globalBend = 0.0f;
        sustainDown = false;
        std::fill (std::begin (deferredRelease), std::end (deferredRelease), false);
        forgetChords();
    }

    // Renders the buffer's whole length, playing each MIDI event at its
    // sample position (positions outside the block count as its ends).
    void process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept
    {
        processEvents (buffer, midi.cbegin(), midi.cend(), 0);
    }

    // Renders the buffer's whole length as a stretch of a longer block that
    // starts at firstSample of it, playing the events from first up to last
    // (those of the block's MIDI that lie in the stretch) at their position
    // less firstSample. Nothing is copied, so the stretch may hold any number
    // of events.
    void processStretch (juce::AudioBuffer<float>& buffer, juce::MidiBufferIterator first, juce::MidiBufferIterator last, int firstSample) noexcept
    {
        processEvents (buffer, first, last, firstSample);
    }

    void processEvents (juce::AudioBuffer<float>& buffer, juce::MidiBufferIterator first, juce::MidiBufferIterator last, int offset) noexcept
    {
        const int n = buffer.getNumSamples();

        if (settings.mono != modeLatch)
        {
            allNotesOff (true);
            modeLatch = settings.mono;
        }

        globalBend = bendValue * bendRange;
        settings.bendSemitones = globalBend;

        int rendered = 0;

        for (auto it = first; it != last; ++it)
        {
            const auto event = *it;
            const int position = std::clamp (event.samplePosition - offset, 0, n);

            if (position > rendered)
            {
                renderVoices (buffer, rendered, position - rendered);
                rendered = position;
            }

            handleMidiEvent (event.data, event.numBytes);
        }

        if (rendered < n)
            renderVoices (buffer, rendered, n - rendered);
    }

    // One MIDI message, as raw bytes.
    void handleMidiEvent (const juce::uint8* data, int numBytes) noexcept
    {
        if (data == nullptr || numBytes < 1)
            return;

        const int status = data[0];
        if (status < 0x80 || status >= 0xF0)
            return;   // system messages (and stray data bytes) are ignored

        const int type = status & 0xF0;
        const int channel = (status & 0x0F) + 1;
        const int data1 = numBytes > 1 ? (data[1] & 0x7F) : 0;
        const int data2 = numBytes > 2 ? (data[2] & 0x7F) : 0;

        switch (type)
        {
            case 0x90:
                if (data2 > 0)
                    noteOn (data1, (float) data2 / 127.0f, channel, false);
                else
                    noteOff (data1, false);
                return;

            case 0x80:
                noteOff (data1, false);
                return;

            case 0xE0:
            {
                const float v = (float) (((data2 << 7) | data1) - 8192) / 8192.0f;
                if (channel == 1)
                {
                    bendValue = v;
                    globalBend = v * bendRange;
                }
                else
                {
                    for (auto& voice : voices)
                        if (voice.active && voice.channel == channel)
                            voice.noteBend = v * (float) perNoteBendRange;
                }
                return;
            }

            case 0xD0:
                forEachVoiceOfChannel (channel, [data1] (Voice& voice) { voice.pressure = (float) data1 / 127.0f; });
                return;

            case 0xA0:
                for (auto& voice : voices)
                    if (voice.active && voice.note == data1)
                        voice.pressure = (float) data2 / 127.0f;
                return;

            case 0xB0:
                controller (data1, data2, channel);
                return;

            default:
                return;
        }
    }

    void noteOn (int note, float velocity, int channel, bool isChordMember) noexcept
    {
        if (! isChordMember && ! settings.mono && settings.chordCount > 1)
            startChord (note, velocity, channel);

        ++noteCounter;

        if (settings.mono)
        {
            const bool wasHeld = heldCount > 0;
            removeHeld (note);
            appendHeld (note);

            auto& voice = voices[0];
            deferredRelease[0] = false;

            if (wasHeld && voice.active)
                voice.setNote (note);
            else
                voice.startNote (note, velocity, noteCounter);

            voice.channel = channel;
            return;
        }

        const int index = chooseVoice (note);
        deferredRelease[index] = false;
        voices[index].startNote (note, velocity, noteCounter);
        voices[index].channel = channel;
    }

    void noteOff (int note, bool isChordMember) noexcept
    {
        if (! isChordMember && note >= 0 && note <= 127 && chordMemory[note].count > 0)
        {
            cancelPending (note);
            auto& memory = chordMemory[note];
            const int count = memory.count;
            memory.count = 0;
            for (int i = 0; i < count; ++i)
                noteOff (note + memory.intervals[i], true);
        }

        if (settings.mono)
        {
            removeHeld (note);

            auto& voice = voices[0];
            if (! voice.active || voice.note != note)
                return;

            if (heldCount > 0)
                voice.setNote (heldNotes[heldCount - 1]);
            else if (sustainDown)
                deferredRelease[0] = true;
            else
                voice.stopNote (true);
            return;
        }

        for (int i = 0; i < numVoices; ++i)
        {
            auto& voice = voices[i];
            if (voice.active && voice.note == note && ! voice.releasing)
            {
                if (sustainDown)
                    deferredRelease[i] = true;
                else
                    voice.stopNote (true);
            }
        }
    }

    void releaseSustainedNotes() noexcept
    {
        for (int i = 0; i < numVoices; ++i)
        {
            if (deferredRelease[i])
            {
                deferredRelease[i] = false;
                if (voices[i].active)
                    voices[i].stopNote (true);
            }
        }
    }

    // With tail-off every sounding voice releases; without, all fall silent
    // at once. Either way the keys, the pedal and the chords are forgotten.
    void allNotesOff (bool allowTailOff) noexcept
    {
        heldCount = 0;
        sustainDown = false;
        std::fill (std::begin (deferredRelease), std::end (deferredRelease), false);
        forgetChords();

        for (auto& voice : voices)
            if (voice.active)
                voice.stopNote (allowTailOff);
    }

    // Renders the voices over count samples from start, starting the strummed
    // chord notes exactly on their samples.
    void renderVoices (juce::AudioBuffer<float>& buffer, int start, int count) noexcept
    {
        settings.bendSemitones = globalBend;

        while (count > 0)
        {
            int span = count;

            for (auto& p : pending)
            {
                if (! p.active)
                    continue;

                if (p.delaySamples <= 0)
                {
                    p.active = false;
                    noteOn (p.note, p.velocity, p.channel, true);
                }
                else
                {
                    span = std::min (span, (int) p.delaySamples);
                }
            }

            span = std::max (span, 1);

            if constexpr (std::is_same_v<Voice, SynthVoice>)
            {
                SynthVoice* all[numVoices];
                for (int i = 0; i < numVoices; ++i)
                    all[i] = &voices[i];
                SynthVoice::renderTogether (all, numVoices, buffer, start, span, settings);
            }
            else
            {
                for (auto& voice : voices)
                    voice.render (buffer, start, span, settings);
            }

            for (auto& p : pending)
                if (p.active)
                    p.delaySamples -= span;

            start += span;
            count -= span;
        }
    }

    // The voice to reuse when all sixteen sound: the quietest of those
    // releasing, else the one started longest ago.
    int findVoiceToSteal() const noexcept
    {
        int best = -1;

        for (int i = 0; i < numVoices; ++i)
            if (voices[i].releasing && (best < 0 || voices[i].ampEnv.level < voices[best].ampEnv.level))
                best = i;

        if (best >= 0)
            return best;

        best = 0;
        for (int i = 1; i < numVoices; ++i)
            if (voices[i].age < voices[best].age)
                best = i;
        return best;
    }

private:
    // Channel 1 speaks for every sounding voice, any other channel for the
    // voices of its keys.
    template <typename Action>
    void forEachVoiceOfChannel (int channel, Action&& action) noexcept
    {
        for (auto& voice : voices)
            if (voice.active && (channel == 1 || voice.channel == channel))
                action (voice);
    }

    void controller (int number, int value, int channel) noexcept
    {
        switch (number)
        {
            case 64:
            {
                const bool down = value >= 64;
                if (sustainDown && ! down)
                    releaseSustainedNotes();
                sustainDown = down;
                return;
            }

            case 74:
                forEachVoiceOfChannel (channel, [value] (Voice& voice) { voice.timbre = (float) value / 127.0f; });
                return;

            case 123:
                allNotesOff (true);
                return;

            case 120:
                allNotesOff (false);
                return;

            default:
                return;
        }
    }

    // The chord notes of a key: started at once without strum (before the key
    // itself), else queued at their places in the strum.
    void startChord (int note, float velocity, int channel) noexcept
    {
        cancelPending (note);

        auto& memory = chordMemory[std::clamp (note, 0, 127)];
        memory.count = 0;

        const int k = std::min ((int) settings.chordCount, 6);
        // Rounded to the nearest sample: a strum of 0.01 s, stored as a float
        // just below it, is 480 samples at 48 kHz, not 479.
        const double strum = (double) settings.chordStrum * sampleRate;
        const juce::int64 strumSamples = strum > 0.0 ? std::llround (std::min (strum, 1.0e9)) : 0;

        for (int i = 1; i < k; ++i)
        {
            const int d = settings.chordIntervals[i];
            const int c = note + d;
            if (d == 0 || c < 0 || c > 127)
                continue;

            const float v = (1.0f - 0.07f * (float) i) * velocity;

            if (memory.count < 5)
                memory.intervals[memory.count++] = (int8_t) d;

            if (strumSamples <= 0)
            {
                noteOn (c, v, channel, true);
                continue;
            }

            for (auto& p : pending)
            {
                if (! p.active)
                {
                    p = { c, note, channel, (int32_t) std::min ((juce::int64) i * strumSamples, (juce::int64) INT32_MAX), v, true };
                    break;
                }
            }
        }
    }

    void cancelPending (int rootNote) noexcept
    {
        for (auto& p : pending)
            if (p.active && p.rootNote == rootNote)
                p.active = false;
    }

    void forgetChords() noexcept
    {
        for (auto& p : pending)
            p.active = false;
        for (auto& memory : chordMemory)
            memory.count = 0;
    }

    int chooseVoice (int note) const noexcept
    {
        for (int i = 0; i < numVoices; ++i)
            if (voices[i].active && voices[i].note == note)
                return i;

        for (int i = 0; i < numVoices; ++i)
            if (! voices[i].active)
                return i;

        return findVoiceToSteal();
    }

    void removeHeld (int note) noexcept
    {
        int kept = 0;
        for (int i = 0; i < heldCount; ++i)
            if (heldNotes[i] != note)
                heldNotes[kept++] = heldNotes[i];
        heldCount = kept;
    }

    // After removeHeld of the same note, so each note is there at most once
    // and 128 places always suffice.
    void appendHeld (int note) noexcept
    {
        if (note >= 0 && note <= 127 && heldCount < 128)
            heldNotes[heldCount++] = note;
    }
};

using VoiceBank = VoiceBankOf<SynthVoice>;

extern template class VoiceBankOf<SynthVoice>;

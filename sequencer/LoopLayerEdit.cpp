/*
 * Builds the new layer for a trim or a note edit, writing only into that layer so that the source
 * stays intact for playback and undo. A trim first turns its fractions into a sample span, from
 * which the caller sizes the layer to fill. A note edit copies everything and then changes the
 * MIDI of the copy. Both take over the settings before setting what differs.
 */
#include "sequencer/LoopLayerEdit.h"

#include "sequencer/LoopLayer.h"
#include "sequencer/LoopTempo.h"

#include <algorithm>
#include <initializer_list>

namespace
{
// Copies up to numSamples of the source from sourceStart into both channels
// of the destination from its start; a mono source on both.
void copyAudio (const juce::AudioBuffer<float>& source, int64_t sourceStart, juce::AudioBuffer<float>& destination, int64_t numSamples)
{
    const int sourceChannels = source.getNumChannels();
    // Zero or negative when sourceStart is at or past the source's end; the destination then keeps
    // what it held.
    const auto available = std::min<int64_t> (numSamples, (int64_t) source.getNumSamples() - sourceStart);
    if (sourceChannels == 0 || available <= 0)
        return;
    for (int ch = 0; ch < destination.getNumChannels(); ++ch)
        destination.copyFrom (ch, 0, source, std::min (ch, sourceChannels - 1), (int) sourceStart, (int) available);
}
} // namespace

LoopLayerEdit::Span LoopLayerEdit::trimSpan (const LoopLayer& source, double a, double b) noexcept
{
    const double g = std::max (source.sampleRate, 1.0);
    const int64_t n = source.usedLength();
    const double limit = (double) std::llround (g * 120.0);

    Span span;
    span.start = (int64_t) std::clamp (a * (double) n, 0.0, (double) n);
    const double shortest = (double) span.start + 0.05 * g;
    // At 48000 Hz with 96000 samples used, a = 0.25 starts at 24000 and b = 0.5 ends at 48000.
    // With b = 0.1 the end would be 9600, before the start, so it becomes 24000 + 2400 = 26400.
    const double end = b * (double) n < shortest ? shortest : std::min (b * (double) n, limit);
    span.length = (int64_t) end - span.start;
    span.changes = span.length >= 2048 && ! (span.start == 0 && span.length == n);
    return span;
}

void LoopLayerEdit::fillTrimmed (const LoopLayer& source, Span span, LoopLayer& trimmed)
{
    const int64_t n = source.usedLength();
    const int64_t start = span.start, length = span.length;

    // What lies past the old end is silence.
    copyAudio (source.audio, start, trimmed.audio, std::min (std::max<int64_t> (n - start, 0), length));
    trimmed.copySettingsFrom (source);
    trimmed.frames = (int32_t) length;
    trimmed.origin = 0.0;

    const auto& events = source.midi;
    for (int i = 0; i < events.size(); ++i)
    {
        const auto& event = events[i];
        const int64_t at = event.position - start;
        // Size 0 marks an event that a note edit deleted; it is dropped for good here.
        if (event.size > 0 && at >= 0 && at < length)
            trimmed.midi.add (at, event.data, event.size, event.notDrum);
    }
    trimmed.midi.closeHangingNotes (length);

    const auto tempo = pickLoopTempo ((double) length / std::max (source.sampleRate, 1.0));
    trimmed.bars = tempo.bars;
    trimmed.bpm = tempo.bpm;
    trimmed.computePeakOverview();
}

void LoopLayerEdit::fillNoteEdited (const LoopLayer& source, int noteOn, int noteOff, int pitch, int64_t shift, LoopLayer& edited)
{
    const int count = source.midi.size();
    copyAudio (source.audio, 0, edited.audio, source.audio.getNumSamples());
    edited.copySettingsFrom (source);
    edited.midi.copyFrom (source.midi);
    edited.computePeakOverview();

    const int64_t n = edited.usedLength();
    for (const int index : { noteOn, noteOff })
    {
        if (index < 0 || index >= count)
            continue;
        auto& event = edited.midi[index];
        if (pitch < 0)
        {
            // Emptied rather than removed, so that the index of the note-off still fits.
            event.size = 0;
            continue;
        }
        event.data[1] = (uint8_t) std::min (pitch, 127);
        // Each end is clamped by itself, so a note pushed against the loop's edge gets shorter:
        // with n = 96000, a note from 90000 to 95000 shifted by 3000 runs from 93000 to 95999.
        if (shift != 0)
            event.position = std::clamp<int64_t> (event.position + shift, 0, std::max<int64_t> (n - 1, 0));
    }

    // A note without a note-off ends where its note next changes in the
    // recording, else at the loop's last sample.
    if (pitch >= 0 && noteOff < 0)
    {
        // Read from the source, because the copy's note-on already has its new pitch and position.
        // The whole store is searched for the earliest match, so the events need not be in time
        // order. noteOn must be a valid index here.
        const auto& on = source.midi[noteOn];
        const int channel = on.data[0] & 0x0F;
        int64_t at = std::max<int64_t> (n - 1, 0);
        bool found = false;
        for (int i = 0; i < count; ++i)
        {
            const auto& event = source.midi[i];
            const int kind = event.data[0] & 0xF0;
            if (event.size == 3 && (kind == 0x80 || kind == 0x90) && (event.data[0] & 0x0F) == channel
                && event.data[1] == on.data[1] && event.position > on.position && (! found || event.position < at))
            {
                at = event.position;
                found = true;
            }
        }
        const uint8_t off[3] { (uint8_t) (0x80 | channel), (uint8_t) std::min (pitch, 127), 0 };
        edited.midi.add (at, off, 3, on.notDrum);
    }
}

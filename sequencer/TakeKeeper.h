#pragma once

#include "sequencer/CheckedFileStream.h"
#include "sequencer/MidiEventStore.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

// Keeps a take readable while it is recorded. Once a second, on the writer
// thread between its writes (never on the audio thread), the WAV header is
// rewritten with the length written so far and the file synced, and the
// take's MIDI so far is written beside it ("<name> (recording).mid", its
// hanging notes ended at the take's current length). A take the program
// never finishes (killed, crashed, the power gone) so reads back with all but
// its last moments, and the next start finishes it (TakeRecovery).
class TakeKeeper : private juce::TimeSliceClient
{
public:
    static constexpr int intervalMs = 1000;

    struct Take
    {
        juce::AudioFormatWriter* writer = nullptr;     // the WAV writer the threaded writer drives
        CheckedFileStream* stream = nullptr;            // its stream
        const MidiEventStore* midi = nullptr;           // filled by the audio thread
        const std::atomic<int64_t>* samples = nullptr;  // the take's length so far
        juce::File midiFile;
        double sampleRate = 48000.0, bpm = 120.0;
    };

    // Message thread: the take's writer thread keeps it from now on. The
    // writer, its stream and the MIDI store must outlive this object.
    TakeKeeper (juce::TimeSliceThread& thread, const Take& take);

    // Message thread: no more keeping (a round in progress is waited for).
    ~TakeKeeper() override;

    // Rounds done so far.
    int rounds() const noexcept { return roundsDone.load(); }

private:
    int useTimeSlice() override;
    void keep();

    juce::TimeSliceThread& thread;
    const Take take;
    MidiEventStore snapshot;    // the MIDI as written, with its hanging notes ended
    int keptEvents = -1;
    juce::uint32 nextRoundMs = 0;
    std::atomic<int> roundsDone { 0 };

    JUCE_DECLARE_NON_COPYABLE (TakeKeeper)
};

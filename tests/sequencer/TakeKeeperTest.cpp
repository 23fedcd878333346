// The MIDI a take keeps beside itself while it is recorded: read at any
// moment, as a kill would leave it, every note in it ends after it starts.
#include "sequencer/TakeKeeper.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace
{
struct NoteSpan
{
    double on = -1.0, off = -1.0;
};

// The notes the file holds as the framework reads it (note-offs first on a
// tick they share with a note-on), by their ticks; a note left sounding at
// the file's end has no off.
std::vector<NoteSpan> notesOf (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    if (! in.openedOk() || ! midi.readFrom (in))
        return {};
    std::vector<NoteSpan> notes;
    std::map<int, size_t> sounding;
    const auto& track = *midi.getTrack (0);
    for (int i = 0; i < track.getNumEvents(); ++i)
    {
        const auto& message = track.getEventPointer (i)->message;
        if (message.isNoteOn())
        {
            sounding[message.getNoteNumber()] = notes.size();
            notes.push_back ({ message.getTimeStamp(), -1.0 });
        }
        else if (message.isNoteOff() && sounding.count (message.getNoteNumber()) != 0)
        {
            notes[sounding[message.getNoteNumber()]].off = message.getTimeStamp();
            sounding.erase (message.getNoteNumber());
        }
    }
    return notes;
}
} // namespace

TEST (TakeKeeperMidi, EveryHangingNoteEndsAfterItStartsWhereverTheTakesLengthStands)
{
    // The length read by the keeper against the hanging note's place: the
    // audio thread stores a block's notes before it counts the block, so a
    // note may lie past the length the keeper reads.
    struct Case
    {
        int64_t noteAt, samples;
        double offTick;   // 960 ticks a quarter at 120 bpm, 48 kHz: 0.04 a sample, 25 samples a tick
    };
    for (const auto& c : { Case { 100, 48000, 47999 * 0.04 },
                           Case { 48007, 48000, 48032 * 0.04 },
                           Case { 0, 0, 25 * 0.04 } })
    {
        SCOPED_TRACE (testing::Message() << "note at " << c.noteAt << ", length " << c.samples);
        ScratchFolder scratch ("meridane-keeper");
        MidiEventStore store;
        store.add (c.noteAt, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1);
        std::atomic<int64_t> samples { c.samples };

        juce::TimeSliceThread thread ("take keeper test");
        thread.startThread();
        TakeKeeper::Take take;
        take.midi = &store;
        take.samples = &samples;
        take.midiFile = scratch / "take (recording).mid";
        {
            TakeKeeper keeper (thread, take);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (20);
            while (keeper.rounds() < 1 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            ASSERT_GE (keeper.rounds(), 1);
        }
        thread.stopThread (4000);

        const auto notes = notesOf (take.midiFile);
        ASSERT_EQ (notes.size(), 1u);
        EXPECT_NEAR (notes[0].on, (double) c.noteAt * 0.04, 1.0);
        EXPECT_NEAR (notes[0].off, c.offTick, 1.0) << "the note ends";
        EXPECT_GT (notes[0].off, notes[0].on) << "after it starts";
    }
}

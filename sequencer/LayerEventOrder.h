#pragma once

#include "sequencer/LoopTiming.h"
#include "sequencer/MidiEventStore.h"

#include <atomic>
#include <cstdint>
#include <memory>

// A layer's MIDI events in the order they play in its loop, so that replay
// walks them with a cursor instead of testing every stored event in every
// block, and chase finds the notes held at any point from a nearby chase
// point instead of from the loop's start.
//
// The events stand in a few streams, each sorted by its beat in the loop and
// equal beats by stored order; the replay merges them as it goes:
// - synthEvents: the synth's events (notDrum 1);
// - drumEvents: the drums' (notDrum 0);
// - drumNoteOffs: the note-offs a drum capture writes 80 ms after each hit;
// - closingEvents: the note-offs and pedal-offs that end a capture.
// A layer made on the message thread (a session's, an edit, a trim, a placed
// take) is sorted whole before it is handed over, into the first two. A
// layer being captured grows on the audio thread: every kind of event it
// receives arrives in time order within its own stream, so that each is
// appended where it belongs.
//
// Chase points: after every chaseSpacing synth events, the velocity of every
// note they leave sounding (0 for none).
class LayerEventOrder
{
public:
    enum Stream : int
    {
        synthEvents = 0,
        drumEvents = 1,
        drumNoteOffs = 2,
        closingEvents = 3,
        numStreams = 4
    };

    static constexpr int chaseSpacing = 512;
    static constexpr int numNotes = 16 * 128;
    using HeldNotes = uint8_t[16][128];

    LayerEventOrder();

    // Message thread, before the layer is handed to the audio thread: every
    // event of the store with a size above 0 and a position below usedLength,
    // sorted, and the chase points. Never allocates.
    void build (const MidiEventStore& store, const LoopTiming& timing, int64_t usedLength) noexcept;
    bool isBuilt() const noexcept { return built; }

    // A number of its own for every build and capture, never 0: a replay
    // that follows one order knows when another took its place, even at the
    // same address.
    uint32_t serial() const noexcept { return serialNumber; }

    // Audio thread, while its layer is captured: the order starts empty and
    // takes each stored event into its stream. endCapture then leaves out
    // what lies at or past the used length (a free loop's last block).
    void beginCapture() noexcept;
    void append (Stream stream, const MidiEventStore& store, int index) noexcept;
    void endCapture (const MidiEventStore& store, int64_t usedLength) noexcept;

    // The events of a stream that play, and the stored index of the jth.
    int size (int stream) const noexcept { return playable[stream]; }
    int eventIndex (int stream, int j) const noexcept { return streams[stream][(size_t) j]; }
    int totalSize() const noexcept;

    // The first entry of the stream from which on the predicate of an
    // entry's beat holds (it must hold from some entry to the end); the
    // stream's size when it holds for none.
    template <typename Predicate>
    int firstWhere (int stream, const MidiEventStore& store, const LoopTiming& timing, Predicate holds) const noexcept
    {
        int low = 0, high = playable[stream];
        while (low < high)
        {
            const int middle = low + (high - low) / 2;
            if (holds (timing.beatOf (store[eventIndex (stream, middle)].position)))
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    }

    // The velocity of every synth note the layer holds just before the loop
    // beat (0 when it is not held): of each note's on and off events before
    // it, the latest wins, equal beats going to the later stored one.
    void heldBefore (const MidiEventStore& store, const LoopTiming& timing, double loopBeat, HeldNotes& velocity) const noexcept;

private:
    static void apply (HeldNotes& state, const MidiEvent& event) noexcept;
    void takeChasePoint() noexcept;

    std::unique_ptr<int32_t[]> streams[numStreams];
    int capacity[numStreams] {};
    int count[numStreams] {}, playable[numStreams] {};
    std::unique_ptr<uint8_t[]> chasePoints;     // numNotes bytes each
    HeldNotes running {};                       // while captured: the synth events so far
    bool built = false;
    uint32_t serialNumber = 0;

    void takeSerial() noexcept;
};

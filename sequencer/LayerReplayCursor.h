#pragma once

#include "sequencer/LayerEventOrder.h"
#include "sequencer/TimeOrderedMidiWriter.h"

#include <cstdint>
#include <memory>

struct LoopLayer;

// The block of the loop transport a replay fills.
struct ReplayBlock
{
    int64_t transportPosition = 0;      // at the block's first sample
    double sampleRate = 48000.0;        // the transport's
    double bpm = 120.0;                 // the session tempo
    int numSamples = 0;
};

// Replays one slot's layer block by block: a cursor into the layer's events
// in loop order stands where the last block ended, so that a block costs the
// events it plays and not a test of every stored event. Each event plays at
// the first repetition of its beat at or after the block start, at sample
// llround ((repetition - block start) x samples per beat); events that fall
// on one sample come in stored order, as the buffer's own order would have
// them.
//
// A block takes at most eventsPerBlock of them; the rest wait, in order, and
// come at the start of the next block. An event a block could not take
// because it belongs to the next sample past it waits too, so that none is
// lost or doubled at a block edge. A cursor that falls a whole loop behind
// (a layer far denser than any block can take) catches up with the
// transport. When the transport jumps, the tempo or rate changes, or another
// layer plays, the cursor finds its place again.
class LayerReplayCursor
{
public:
    static constexpr int maxEventsPerBlock = 8192;

    // The room a block's replay needs in its MIDI buffer: the chased notes
    // and the most events a block takes, nine bytes each.
    static constexpr int bufferBytes = (16 * 128 + maxEventsPerBlock) * 9;

    // What one block takes from one layer: half an event a sample, at least
    // 256 (a chord a sample for sixteen voices), at most maxEventsPerBlock.
    static int eventsPerBlock (int numSamples) noexcept;

    LayerReplayCursor();

    // Writes the layer's events of the block into out (empty, or holding
    // nothing later than sample 0, with bufferBytes of room). With chase, the notes held at the block
    // start come first, as note-ons at sample 0, and the cursor finds its
    // place afresh.
    void replay (const LoopLayer& layer, const ReplayBlock& block, bool chase, TimeOrderedMidiWriter& out) noexcept;

    // The next replay finds its place afresh.
    void forget() noexcept { following = 0; }

private:
    struct Head
    {
        int stream = -1;
        int index = 0;
        double beat = 0.0;
    };

    struct Placed
    {
        int sample;
        int index;
        double repetition;
        bool late;
    };

    Head head (const LoopLayer& layer) const noexcept;
    void seek (const LoopLayer& layer, double blockBeat) noexcept;
    void write (const LoopLayer& layer, int numPlaced, TimeOrderedMidiWriter& out) noexcept;

    // The layer (by its order's serial) and the transport the cursor follows.
    uint32_t following = 0;
    int64_t nextPosition = 0;
    double rate = 0.0, bpm = 0.0;

    double repetition = 0.0;    // of the loop, counted from the layer's origin
    int next[LayerEventOrder::numStreams] {};

    std::unique_ptr<Placed[]> placed;
    LayerEventOrder::HeldNotes held {};
};

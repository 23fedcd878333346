// MIDI loop layers replayed block by block by a cursor into their events in
// loop order: the same events at the same samples, in the same order, as a
// walk through every stored event in every block places them, for layers
// made whole and layers captured; a layer far denser than a block can take
// plays every event, in order; the block's buffer is filled at its end; the
// notes a capture or a take leaves sounding are ended as the store's own walk
// ends them.
#include "tests/sequencer/RecorderDriver.h"

#include "sequencer/NoteLedger.h"
#include "sequencer/TimeOrderedMidiWriter.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

namespace
{
constexpr int64_t bar120 = 96000;

// One replayed event: its sample in the block and its bytes.
using Heard = std::tuple<int, int, int, int>;

struct Carried
{
    int index;
    double repetition;      // its beat, counted from the layer's origin
    std::array<uint8_t, 3> bytes;
    int size;
};

// A replay as the recorder once made it: every stored event of the layer
// tested in every block, each of its repetitions from the block start on
// placed at llround ((repetition - block start) x samples per beat), the
// notes held at the block start first when chased. An event that rounds onto
// the sample past the block and lies before the next block's start (which
// the walk lost) is kept for the next block's first sample.
class WalkReplay
{
public:
    std::vector<Heard> block (const LoopLayer& layer, int64_t transportPosition, double fs, double bpm, int numSamples, bool chase)
    {
        std::vector<Heard> heard;
        const double lengthInBeats = layer.lengthInBeats();
        const double originBeat = layer.origin / layer.sampleRate * layer.bpm / 60.0;
        const double h = (double) transportPosition / fs * bpm / 60.0 - originBeat;
        const double samplesPerBeat = fs * 60.0 / bpm;
        const double e = numSamples / samplesPerBeat + h;
        const double beatsPerPosition = layer.bpm / 60.0 / layer.sampleRate;
        const int64_t n = layer.usedLength();
        const auto& store = layer.midi;

        double loopBeat = std::fmod (h, lengthInBeats);
        if (loopBeat < 0.0)
            loopBeat += lengthInBeats;

        if (chase)
        {
            double beat[16][128];
            int velocity[16][128] {};
            for (auto& channel : beat)
                std::fill (std::begin (channel), std::end (channel), -1.0);
            for (int i = 0; i < store.size(); ++i)
            {
                const auto& event = store[i];
                const int kind = event.data[0] & 0xF0;
                if (event.size < 3 || event.notDrum == 0 || (kind != 0x80 && kind != 0x90) || event.position >= n)
                    continue;
                const double t = (double) event.position * beatsPerPosition;
                const int channel = event.data[0] & 0x0F, note = event.data[1] & 0x7F;
                if (t < loopBeat && t >= beat[channel][note])
                {
                    beat[channel][note] = t;
                    velocity[channel][note] = kind == 0x90 ? event.data[2] : 0;
                }
            }
            for (int channel = 0; channel < 16; ++channel)
                for (int note = 0; note < 128; ++note)
                    if (velocity[channel][note] > 0)
                        heard.emplace_back (0, 0x90 + channel, note, velocity[channel][note]);
            carried.clear();
        }

        // What the last block could not place comes first, unless this
        // block's walk places it itself (it lies at or after its start) or
        // the transport has moved elsewhere.
        if (transportPosition != nextPosition)
            carried.clear();
        nextPosition = transportPosition + numSamples;
        for (const auto& c : carried)
        {
            const double t = (double) store[c.index].position * beatsPerPosition;
            if (c.repetition < std::ceil ((h - t) / lengthInBeats - 1.0e-9) * lengthInBeats + t)
                heard.emplace_back (0, c.bytes[0], c.size > 1 ? c.bytes[1] : 0, c.size > 2 ? c.bytes[2] : 0);
        }
        carried.clear();

        std::vector<std::pair<int, Heard>> placed;
        for (int i = 0; i < store.size(); ++i)
        {
            const auto& event = store[i];
            if (event.size == 0 || event.position >= n)
                continue;
            const double t = (double) event.position * beatsPerPosition;
            std::array<uint8_t, 3> bytes { event.data[0], event.data[1], event.data[2] };
            if (event.notDrum == 0 && bytes[0] >= 0x80 && bytes[0] < 0xF0)
                bytes[0] = (uint8_t) ((bytes[0] & 0xF0) | 9);
            for (double u = std::ceil ((h - t) / lengthInBeats - 1.0e-9) * lengthInBeats + t; u < e; u += lengthInBeats)
            {
                const auto w = (int64_t) std::llround ((u - h) * samplesPerBeat);
                const Heard one { (int) w, bytes[0], event.size > 1 ? bytes[1] : 0, event.size > 2 ? bytes[2] : 0 };
                if (w >= 0 && w < numSamples)
                    placed.emplace_back ((int) w, one);
                else if (w >= numSamples)
                    carried.push_back ({ i, u, bytes, event.size });
            }
        }
        std::stable_sort (placed.begin(), placed.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& p : placed)
            heard.push_back (p.second);
        return heard;
    }

private:
    std::vector<Carried> carried;
    int64_t nextPosition = 0;
};

void addEvent (LoopLayer& layer, int64_t at, int status, int data1, int data2, uint8_t notDrum = 1, int size = 3)
{
    const uint8_t bytes[3] { (uint8_t) status, (uint8_t) data1, (uint8_t) data2 };
    layer.midi.add (at, bytes, size, notDrum);
}

// A layer of many kinds of events: notes on four channels, chords on one
// sample, drums, controllers, program changes and pressure, a deleted event
// and events past the loop.
void fillWithEvents (LoopLayer& layer, int count, uint32_t seed)
{
    std::mt19937 random (seed);
    const int64_t n = layer.usedLength();
    std::uniform_int_distribution<int64_t> anywhere (0, n - 1);
    for (int i = 0; i < count; ++i)
    {
        const int64_t at = anywhere (random);
        switch (random() % 8)
        {
            case 0:
                for (int k = 0; k < 4; ++k)
                    addEvent (layer, at, 0x92, 60 + 4 * k, 90 + k);
                break;
            case 1: addEvent (layer, at, 0x99, 36 + (int) (random() % 10), 120, 0); addEvent (layer, std::min (at + 3840, n - 1), 0x89, 36, 0, 0); break;
            case 2: addEvent (layer, at, 0xB0 + (int) (random() % 4), 1, (int) (random() % 128)); break;
            case 3: addEvent (layer, at, 0xC1, (int) (random() % 128), 0, 1, 2); break;
            case 4: addEvent (layer, at, 0xD0, (int) (random() % 128), 0, 1, 2); break;
            default:
            {
                const int channel = (int) (random() % 4), note = 30 + (int) (random() % 60);
                addEvent (layer, at, 0x90 + channel, note, 1 + (int) (random() % 127));
                addEvent (layer, std::min<int64_t> (at + (int64_t) (random() % 20000), n - 1), 0x80 + channel, note, 0);
                break;
            }
        }
    }
    addEvent (layer, 0, 0x90, 70, 100);
    addEvent (layer, n - 1, 0x90, 71, 100);
    addEvent (layer, n, 0x90, 72, 100);             // past the loop: never
    addEvent (layer, n + 500, 0x90, 73, 100);
    addEvent (layer, n / 2, 0x90, 74, 100);
    layer.midi[layer.midi.size() - 1].size = 0;     // deleted: never
}

std::vector<Heard> sortedWithin (std::vector<Heard> heard)
{
    std::sort (heard.begin(), heard.end());
    return heard;
}

// The slot's events of the driver's last block, by sample in the block.
std::vector<Heard> lastBlockOf (const RecorderDriver& d, size_t from, int64_t blockStart)
{
    std::vector<Heard> heard;
    for (size_t i = from; i < d.replayed.size(); ++i)
        if (d.replayed[i].slot == 0)
        {
            const auto* raw = d.replayed[i].message.getRawData();
            const int size = d.replayed[i].message.getRawDataSize();
            heard.emplace_back ((int) (d.replayed[i].at - blockStart), raw[0], size > 1 ? raw[1] : 0, size > 2 ? raw[2] : 0);
        }
    return heard;
}

// Runs blocks of the driver with seeks, chases and a mute along the way, and
// holds every block's replay of slot 0 to the walk's. exact: the layer's
// events land on whole samples (its tempo and rate are the session's), so
// the order within a sample is held too; else each block's events are held
// as a set.
void holdToTheWalk (RecorderDriver& d, const LoopLayer& layer, int64_t numSamples, bool exact, const std::string& what)
{
    auto& r = d.recorder;
    WalkReplay walk;
    const int blocks = (int) (numSamples / d.blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        const double f = (double) b / blocks;
        bool chase = false;
        if (b == blocks / 5)
        {
            d.post (cmdSeekTransport, 0, nullptr, 1.3);
            chase = true;
        }
        if (b == 2 * blocks / 5)
            d.post (cmdSeekTransport, 0, nullptr, 3.9);     // a jump without chase
        r.slots[0].muted.store (f >= 0.6 && f < 0.65);
        if (b == (int) std::ceil (0.65 * blocks))
            chase = true;                                   // unmuted, as the render path chases it
        d.chaseNext = chase;

        const size_t before = d.replayed.size();
        const int64_t blockStart = d.now;
        d.block (d.blockSize);
        const int64_t transportAtStart = r.transportPosition - d.blockSize;
        const auto heard = lastBlockOf (d, before, blockStart);
        const bool silent = r.slots[0].muted.load();
        const auto expected = silent ? std::vector<Heard> {}
                                     : walk.block (layer, transportAtStart, d.rate(), r.sessionBpm.load(), d.blockSize, chase);
        if (exact)
            ASSERT_EQ (heard, expected) << what << ", blocks of " << d.blockSize << ", block " << b;
        else
            ASSERT_EQ (sortedWithin (heard), sortedWithin (expected)) << what << ", blocks of " << d.blockSize << ", block " << b;
    }
}
} // namespace

//==============================================================================
TEST (LoopReplay, PlaysWhatAWalkThroughEveryStoredEventPlaces)
{
    struct Case
    {
        const char* what;
        double layerRate, layerBpm, sessionBpm, origin;
        int sequenceSteps;
        bool exact;
    };
    const Case cases[] = {
        { "at the session's tempo and rate", 48000.0, 120.0, 120.0, 0.0, 0, true },
        { "an origin a third of a bar in", 48000.0, 120.0, 120.0, 32000.0, 0, true },
        { "a pattern render of three steps", 48000.0, 120.0, 120.0, 0.0, 3, true },
        { "an origin between samples", 48000.0, 120.0, 120.0, 31999.37, 0, false },
        { "played at twice its tempo", 48000.0, 120.0, 240.0, 0.0, 0, false },
        { "at 120 bpm in a session of 97", 48000.0, 120.0, 97.0, 0.0, 0, false },
        { "recorded at 96 kHz", 96000.0, 120.0, 120.0, 0.0, 0, false },
    };

    for (const auto& c : cases)
        for (const int blockSize : { 64, 500, 4096 })
        {
            RecorderDriver d (blockSize);
            d.keepOutput = false;
            const auto length = c.sequenceSteps > 0 ? (int64_t) std::llround (c.layerRate * 60.0 / c.layerBpm * c.sequenceSteps * 0.25)
                                                    : (int64_t) std::llround (c.layerRate * 60.0 / c.layerBpm * 4.0);
            auto* layer = d.recorder.createOwnedLayer (length, "full", "no memory");
            layer->sampleRate = c.layerRate;
            layer->bpm = c.layerBpm;
            layer->bars = 1;
            layer->sequenceSteps = c.sequenceSteps;
            layer->frames = (int32_t) length;
            layer->origin = c.origin;
            fillWithEvents (*layer, c.sequenceSteps > 0 ? 60 : 700, (uint32_t) blockSize);

            d.post (cmdReplaceLayer, 0, layer);
            d.recorder.processCommands (0.0);
            d.recorder.sessionBpm.store (c.sessionBpm);
            d.recorder.transportRunning.store (true);
            d.recorder.slots[0].midiMode.store (true);
            holdToTheWalk (d, *layer, 3 * bar120 / 2, c.exact, c.what);
        }
}

TEST (LoopReplay, ACapturedLayerPlaysWhatAWalkThroughItsStorePlaces)
{
    // A free loop of synth and drums among a running session: every kind of
    // event a capture writes (held notes, notes, hits and their note-offs,
    // the closing note-offs and pedal-offs), some past where the loop is cut
    // to its bars.
    for (const int blockSize : { 64, 512 })
    {
        RecorderDriver d (blockSize);
        d.keepOutput = false;
        auto& r = d.recorder;
        auto* other = d.readyLayer (1, 120.0, 0.0f);
        d.post (cmdReplaceLayer, 3, other);
        r.processCommands (0.0);
        d.transportRuns (120.0, 5000);

        d.synthEvent (100, juce::MidiMessage::noteOn (2, 40, (juce::uint8) 80));     // held when the loop starts
        d.run (1024);
        auto* layer = d.freeLoop (3, 6.0);
        d.arm (layer, 0);
        for (int i = 0; i < 300; ++i)
        {
            const int64_t at = 2000 + i * 660;
            d.synthEvent (at, juce::MidiMessage::noteOn (1 + i % 3, 50 + i % 30, (juce::uint8) (60 + i % 60)));
            d.synthEvent (at + 900 + (i % 7) * 100, juce::MidiMessage::noteOff (1 + i % 3, 50 + i % 30));
            if (i % 3 == 0)
                d.drumHit (at + 13, 36 + i % 8, 0.9f);
            if (i % 11 == 0)
                d.synthEvent (at + 5, juce::MidiMessage::controllerEvent (1, 1, i % 128));
        }
        d.run (200000);
        d.post (cmdFinishCapture);
        d.run (blockSize);
        ASSERT_EQ (r.slots[0].current, layer) << "blocks of " << blockSize;
        ASSERT_EQ (layer->bars, 2);
        ASSERT_EQ (layer->usedLength(), 2 * bar120) << "the events past its bars are kept but not played";

        r.slots[0].midiMode.store (true);
        holdToTheWalk (d, *layer, 5 * bar120 / 2, true, "a captured free loop");
    }
}

TEST (LoopReplay, ALayerDenserThanABlockCanTakePlaysEveryEventInOrder)
{
    // 32768 events within 10 ms of the loop, each of its own channel, note
    // and velocity: each block takes at most its share, the rest come first
    // in the next blocks, none before its time.
    RecorderDriver d (512);
    d.keepOutput = false;
    auto* layer = d.readyLayer (1, 120.0, 0.0f);
    constexpr int count = MidiEventStore::capacity;
    const auto eventOf = [] (int i) { return std::array<int, 3> { 0x90 + (i / 128) % 16, i % 128, 1 + i / 2048 }; };
    for (int i = 0; i < count; ++i)
    {
        const auto e = eventOf (i);
        addEvent (*layer, (int64_t) i * 480 / count, e[0], e[1], e[2]);
    }
    d.post (cmdReplaceLayer, 0, layer);
    d.recorder.processCommands (0.0);
    d.recorder.transportRunning.store (true);
    d.recorder.slots[0].midiMode.store (true);

    const int perBlock = LayerReplayCursor::eventsPerBlock (512);
    for (int b = 0; b < (int) (bar120 / 512); ++b)
    {
        const size_t before = d.replayed.size();
        d.block (512);
        ASSERT_LE (d.replayed.size() - before, (size_t) perBlock) << "block " << b;
    }

    ASSERT_EQ (d.replayed.size(), (size_t) count) << "every event of the pass, once";
    for (int i = 0; i < count; ++i)
    {
        const auto& heard = d.replayed[(size_t) i];
        const auto e = eventOf (i);
        const auto* raw = heard.message.getRawData();
        ASSERT_EQ ((std::array<int, 3> { raw[0], raw[1], raw[2] }), e) << "in stored order: event " << i;
        ASSERT_GE (heard.at, (int64_t) i * 480 / count) << "never before its time: event " << i;
        ASSERT_LT (heard.at, (int64_t) (count / perBlock + 2) * 512) << "within the blocks it takes: event " << i;
    }
}

//==============================================================================
TEST (TimeOrderedMidiWriter, WritesWhatTheBuffersOwnPlacingWritesWithoutTakingMemory)
{
    struct Event
    {
        std::vector<uint8_t> bytes;
        int sample;
    };
    const std::vector<Event> events {
        { { 0x90, 60, 100 }, 0 }, { { 0x80, 60, 0 }, 0 }, { { 0xC3, 9 }, 3 }, { { 0xF8 }, 3 },
        { { 0xF0, 1, 2, 3, 0xF7, 0x90 }, 7 }, { { 0xFF, 0x2F, 0x00 }, 9 }, { { 0x45, 1, 2 }, 10 },  // a data byte: nothing
        { { 0xB0, 64, 127 }, 12 }, { { 0x91, 30, 5 }, 5 },                                        // earlier: to its place
        { { 0xE0, 0, 64 }, 40 },
    };

    juce::MidiBuffer placed, appended;
    placed.ensureSize (4096);
    appended.ensureSize (4096);
    for (const auto& e : events)
        placed.addEvent (e.bytes.data(), (int) e.bytes.size(), e.sample);

    ScopedAllocationCount heap;
    TimeOrderedMidiWriter writer (appended, 4096);
    for (const auto& e : events)
        EXPECT_TRUE (writer.add (e.bytes.data(), (int) e.bytes.size(), e.sample));
    EXPECT_EQ (heap.allocations(), 0);
    EXPECT_EQ (writer.dropped(), 0);
    ASSERT_EQ (appended.data.size(), placed.data.size());
    EXPECT_TRUE (std::equal (appended.data.begin(), appended.data.end(), placed.data.begin())) << "byte for byte";

    // With room for three short events only, the rest are left out.
    juce::MidiBuffer small;
    small.ensureSize (64);
    TimeOrderedMidiWriter tight (small, 27);
    for (int i = 0; i < 5; ++i)
    {
        const uint8_t on[3] { 0x90, (uint8_t) (40 + i), 100 };
        EXPECT_EQ (tight.add (on, 3, i), i < 3) << i;
    }
    EXPECT_EQ (tight.dropped(), 2);
    EXPECT_EQ (small.getNumEvents(), 3);
}

//==============================================================================
TEST (NoteLedger, EndsTheNotesAsTheStoresOwnWalkEndsThem)
{
    struct Case
    {
        const char* what;
        int events;
        bool filledBefore;      // the store held events before the ledger followed it
        bool writtenPast;       // an event went in past the ledger
    };
    const Case cases[] = {
        { "a capture's worth", 3000, false, false },
        { "a full store", MidiEventStore::capacity + 100, false, false },
        { "a store not empty when followed", 2000, true, false },
        { "a store written past the ledger", 2000, false, true },
    };

    for (const auto& c : cases)
    {
        std::mt19937 random (7);
        auto byLedger = makeMidiEventStore();
        auto byWalk = makeMidiEventStore();
        if (c.filledBefore)
            for (auto* store : { byLedger.get(), byWalk.get() })
            {
                const uint8_t on[3] { 0x95, 33, 99 };
                store->add (0, on, 3, 1);
            }

        NoteLedger ledger;
        ledger.follow (*byLedger);
        for (int i = 0; i < c.events; ++i)
        {
            const int kind = (int) (random() % 5);
            const uint8_t status = (uint8_t) ((kind < 2 ? 0x90 : kind < 4 ? 0x80 : 0xB0) + random() % 16);
            const uint8_t bytes[3] { status, (uint8_t) (random() % 128), (uint8_t) (random() % 3 == 0 ? 0 : random() % 128) };
            const auto notDrum = (uint8_t) (random() % 2);
            ledger.add (*byLedger, i, bytes, 3, notDrum);
            byWalk->add (i, bytes, 3, notDrum);
            if (c.writtenPast && i == c.events / 2)
            {
                const uint8_t on[3] { 0x9A, 20, 20 };
                byLedger->add (i, on, 3, 0);
                byWalk->add (i, on, 3, 0);
            }
        }

        ledger.closeHangingNotes (*byLedger, c.events);
        byWalk->closeHangingNotes (c.events);
        ASSERT_EQ (byLedger->size(), byWalk->size()) << c.what;
        EXPECT_EQ (byLedger->overflow.load(), byWalk->overflow.load()) << c.what;
        for (int i = 0; i < byWalk->size(); ++i)
        {
            const auto& a = (*byLedger)[i];
            const auto& b = (*byWalk)[i];
            ASSERT_TRUE (a.position == b.position && a.size == b.size && a.notDrum == b.notDrum
                         && std::equal (a.data, a.data + 3, b.data))
                << c.what << ": event " << i;
        }
    }
}

// Loop layers playing in time with the loop transport: audio layers with
// their mute fade, gain smoothing and tempo ratio, and MIDI layers replayed
// block by block with chase and into the take.
#include "tests/sequencer/RecorderDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
// One bar of four beats at 120 bpm: 4 * 0.5 s * 48000 = 96000 samples.
constexpr int64_t bar120 = 96000;

// A finished layer put into a slot the way a session or a take puts one.
LoopLayer* placed (RecorderDriver& d, int slot, LoopLayer* layer)
{
    // Carries the command out at once, so the slot holds the layer before the first block runs.
    // The returned pointer lets a test go on filling the layer, as long as it does so before
    // running blocks.
    d.post (cmdReplaceLayer, slot, layer);
    d.recorder.processCommands (0.0);
    d.recorder.transportRunning.store (true);
    return layer;
}

// The position is in samples of the layer's own rate, counted from the loop's start. Events are
// stored in the order of the calls, so a test can reach one by its index.
void addEvent (LoopLayer& layer, int64_t at, int status, int note, int velocity, uint8_t notDrum = 1)
{
    const uint8_t bytes[3] { (uint8_t) status, (uint8_t) note, (uint8_t) velocity };
    layer.midi.add (at, bytes, 3, notDrum);
}

// A replayed event reduced to plain numbers, so that whole lists can be compared and a mismatch
// printed readably.
struct Heard
{
    int slot;
    int64_t at;
    int status, note, velocity;

    bool operator== (const Heard& o) const
    {
        return slot == o.slot && at == o.at && status == o.status && note == o.note && velocity == o.velocity;
    }
};

std::ostream& operator<< (std::ostream& os, const Heard& h)
{
    // Only the status is in hex. The stream keeps that mode until told otherwise, so it goes back
    // to decimal for the note and velocity.
    return os << "{slot " << h.slot << " at " << h.at << " " << std::hex << h.status << std::dec << " " << h.note << " " << h.velocity << "}";
}

std::vector<Heard> replayedOf (const RecorderDriver& d)
{
    std::vector<Heard> result;
    for (const auto& r : d.replayed)
    {
        const auto* raw = r.message.getRawData();
        // A two-byte message has no third byte to read; its velocity is given as 0.
        result.push_back ({ r.slot, r.at, raw[0], raw[1], r.message.getRawDataSize() > 2 ? raw[2] : 0 });
    }
    return result;
}
} // namespace

//==============================================================================
TEST (Playback, MutingFadesAlongASmoothstepOver250ms)
{
    // Blocks of 500 divide 24000 evenly, so each change of the mute falls exactly on a block's
    // start.
    RecorderDriver d (500);
    placed (d, 0, d.readyLayer (1, 120.0, 0.5f));
    d.recorder.slots[0].muted.store (true);
    d.run (24000);
    d.recorder.slots[0].muted.store (false);
    d.run (24000);

    // Level 0.5 at gain 0.8: 0.4 in full.
    const auto smoothstep = [] (double f) { return (3.0 - 2.0 * f) * f * f * 0.4; };
    // 250 ms are 12000 samples. Index 2999 is the 3000th, a quarter of the way down, so f is 0.75
    // and the curve gives 0.84375 * 0.4 = 0.3375, where a straight line would give 0.3.
    EXPECT_NEAR (d.heard[2999], smoothstep (0.75), 1.0e-4) << "not a straight line";
    EXPECT_NEAR (d.heard[5999], smoothstep (0.5), 1.0e-4);
    EXPECT_EQ (d.heard[12000], 0.0f) << "silent after 250 ms";
    // On the way up the same curve runs from 0: a quarter in, 0.15625 * 0.4 = 0.0625.
    EXPECT_NEAR (d.heard[24000 + 2999], smoothstep (0.25), 1.0e-4);
    EXPECT_NEAR (d.heard[24000 + 11999], 0.4, 1.0e-4) << "back in full after 250 ms";
}

TEST (Playback, AGainChangeGlidesWithA40msTimeConstant)
{
    RecorderDriver d (500);
    placed (d, 0, d.readyLayer (1, 120.0, 0.5f));
    d.run (1000);
    EXPECT_FLOAT_EQ (d.heard[0], 0.4f) << "the first sample starts at the gain";
    d.recorder.slots[0].gain.store (0.0f);
    d.run (10000);

    EXPECT_GT (d.heard[1000], 0.399f) << "not at once";
    // 40 ms are 1920 samples, so index 1919 after the change is one time constant in, about 0.147.
    // Index 5759 is three in, about 0.020.
    EXPECT_NEAR (d.heard[1000 + 1919], 0.4 * std::exp (-1.0), 1.0e-4);
    EXPECT_NEAR (d.heard[1000 + 5759], 0.4 * std::exp (-3.0), 1.0e-4);
}

TEST (Playback, ALayerOfAnotherTempoIsStretchedToItsBars)
{
    // A ramp over one bar at 120 bpm, in a session at 240: twice as fast,
    // and still aligned to the session's bars.
    RecorderDriver d (512);
    auto* layer = placed (d, 0, d.readyLayer (1, 120.0, 0.0f));
    for (int i = 0; i < (int) bar120; ++i)
        for (int ch = 0; ch < 2; ++ch)
            layer->audio.setSample (ch, i, (float) i / (float) bar120);
    d.recorder.sessionBpm.store (240.0);
    d.run (3 * 48000);

    // The session's bar is 48000 samples and the layer's 96000, so sample t reads the ramp at 2t:
    // t = 12000 gives 0.8 * 0.25 = 0.2. Three passes show that the start stays on the bar line.
    for (const int64_t t : { 0, 12000, 30001, 47999 })
        for (int pass = 0; pass < 3; ++pass)
            EXPECT_NEAR (d.heard[(size_t) (pass * 48000 + t)], 0.8 * (2.0 * t) / (double) bar120, 1.0e-5) << t << " in pass " << pass;
}

TEST (Playback, ASlotArmedForTheNextBarPlaysItsOldLayerUntilTheLine)
{
    for (const bool firstNote : { false, true })
    {
        RecorderDriver d (512);
        placed (d, 0, d.readyLayer (1, 120.0, 0.5f));
        // The transport starts at 1000 and the next bar line is at 96000, so the line falls on
        // sample 95000 of this run.
        d.transportRuns (120.0, 1000);
        d.arm (d.barLoop (1, 120.0, 1, ! firstNote, firstNote));
        d.run (96000);

        if (firstNote)
        {
            EXPECT_EQ (d.heard[0], 0.0f) << "waiting for a first note: the slot is silent at once";
            continue;
        }
        EXPECT_FLOAT_EQ (d.heard[0], 0.4f);
        EXPECT_FLOAT_EQ (d.heard[94999], 0.4f) << "one sample before the line";
        EXPECT_EQ (d.heard[95000], 0.0f) << "the new capture begins on the line";
    }
}

// The read position of a phase a hair below 0 rounds to the layer's length;
// the read must wrap to the first sample. Under AddressSanitizer a read one
// past the layer's own buffer stops the test.
TEST (Playback, AReadPositionThatRoundsToTheLengthReadsTheFirstSample)
{
    constexpr int n = 96000;
    std::vector<float> left ((size_t) n, 0.25f), right ((size_t) n, 0.25f);
    // Only the first sample differs, so a read from elsewhere in the buffer would give 0.2 and not
    // 0.4.
    left[0] = right[0] = 0.5f;
    float* channels[2] { left.data(), right.data() };

    auto layer = makeLoopLayer();
    // The layer refers to the vectors and does not copy them. They are declared before it and so
    // outlive it, and their storage ends right after sample n.
    layer->audio.setDataToReferTo (channels, 2, n);
    layer->bars = 1;
    layer->bpm = 120.0;
    layer->frames = n;

    // The transport one beat in; the origin a few ulps later, where the
    // read position works out to exactly n.
    constexpr int64_t position = 24000;
    // Works out the position in the same double arithmetic as playback. A tiny negative j plus n
    // has no closer double than n itself, so the sum is exactly n and lies one past the last
    // index.
    const auto readPosition = [] (double origin)
    {
        const double beat = (double) position / fs * 120.0 / 60.0;
        const double originBeat = origin / fs * 120.0 / 60.0;
        double j = std::fmod ((beat - originBeat) / 4.0, 1.0) * n;
        return j < 0.0 ? j + n : j;
    };
    double origin = (double) position;
    for (int i = 0; i < 64 && readPosition (origin) != (double) n; ++i)
        origin = std::nextafter (origin, 1.0e9);
    // Without this check the test could pass on an ordinary read position and prove nothing about
    // the edge.
    ASSERT_EQ (readPosition (origin), (double) n) << "an origin whose read position rounds to the length";
    layer->origin = origin;

    RecorderDriver d (64);
    auto& r = d.recorder;
    // The test owns this layer and the slot only borrows it, so it is set directly and taken out
    // again at the end.
    r.slots[0].current = layer.get();
    d.transportRuns (120.0, position);
    d.block (1);
    EXPECT_FLOAT_EQ (d.heard[0], 0.8f * 0.5f);
    r.slots[0].current = nullptr;
}

//==============================================================================
TEST (Playback, AMidiLayerReplaysItsEventsInTimeAcrossBlocksAndLoops)
{
    struct Case
    {
        const char* what;
        double layerRate;
        double origin;          // in samples of the layer's rate
    };
    const Case cases[] = {
        { "recorded here", 48000.0, 0.0 },
        { "an origin a quarter bar in", 48000.0, 24000.0 },
        { "recorded at 96 kHz", 96000.0, 0.0 },
    };

    for (const auto& c : cases)
        for (const int blockSize : { 64, 512, 1000, 4096 })
        {
            RecorderDriver d (blockSize);
            // Events are placed at scaled positions, so a layer at 96 kHz holds the event for
            // sample 1000 at 2000 and must still sound it at 1000.
            const double scale = c.layerRate / fs;
            const auto n = (int64_t) (bar120 * scale);
            auto* layer = d.recorder.createOwnedLayer (n, "full", "no memory");
            layer->sampleRate = c.layerRate;
            layer->frames = (int32_t) n;
            layer->bars = 1;
            layer->origin = c.origin;
            addEvent (*layer, (int64_t) (1000 * scale), 0x90, 60, 100);
            addEvent (*layer, (int64_t) (2000 * scale), 0x90, 36, 127, 0);    // a drum: replayed on channel 10
            addEvent (*layer, (int64_t) (50000 * scale), 0x80, 60, 0);
            addEvent (*layer, n, 0x90, 70, 1);                              // past the loop: never
            addEvent (*layer, (int64_t) (3000 * scale), 0x90, 71, 1);
            // Index 4 is the fifth event added above, so the order of those calls matters here. A
            // size of 0 marks an event as deleted.
            layer->midi[4].size = 0;                                          // deleted: never
            placed (d, 0, layer);
            d.recorder.slots[0].midiMode.store (true);
            d.run (2 * bar120 + 60000);

            const auto o = (int64_t) (c.origin / scale);
            std::vector<Heard> expected;
            // Builds the expected list from whole loops around the origin and keeps what falls
            // inside the run. With an origin of 24000 the third pass gives its first two events,
            // at 217000 and 218000, but its note-off at 266000 is too late.
            for (int64_t pass = -1; pass < 3; ++pass)
                for (const auto& [at, status, note, velocity] : std::vector<std::tuple<int64_t, int, int, int>> {
                         { 1000, 0x90, 60, 100 }, { 2000, 0x99, 36, 127 }, { 50000, 0x80, 60, 0 } })
                    if (const int64_t t = o + pass * bar120 + at; t >= 0 && t < 2 * bar120 + 60000)
                        expected.push_back ({ 0, t, status, note, velocity });
            std::sort (expected.begin(), expected.end(), [] (const Heard& a, const Heard& b) { return a.at < b.at; });
            EXPECT_EQ (replayedOf (d), expected) << c.what << ", blocks of " << blockSize;
            for (float level : d.heard)
                ASSERT_EQ (level, 0.0f) << "a MIDI layer's audio stays silent";
        }
}

TEST (Playback, ASeekIntoAHeldNoteSoundsItAtOnceWhenChased)
{
    RecorderDriver d (512);
    auto& r = d.recorder;
    auto* layer = d.readyLayer (1, 120.0, 0.0f);
    addEvent (*layer, 100, 0x90, 50, 60);
    addEvent (*layer, 500, 0x80, 50, 0);            // over before the seek point
    addEvent (*layer, 1000, 0x91, 60, 100);
    addEvent (*layer, 50000, 0x81, 60, 0);
    addEvent (*layer, 1500, 0x90, 36, 127, 0);      // drums are not chased
    addEvent (*layer, 2000, 0x90, 64, 90);          // on twice, off once: held
    addEvent (*layer, 3000, 0x90, 64, 91);
    addEvent (*layer, 4000, 0x80, 64, 0);
    addEvent (*layer, 5000, 0x90, 64, 92);
    placed (d, 0, layer);
    r.slots[0].midiMode.store (true);

    d.post (cmdSeekTransport, 0, nullptr, 1.0);     // 24000: inside note 60 and note 64
    // The driver clears this after one block, so the second seek below runs without chase.
    d.chaseNext = true;
    d.block (512);
    // Both held notes sound on the block's first sample with their own channel. Note 64 sounds
    // once, with the velocity of its latest note-on.
    const std::vector<Heard> expected { { 0, 0, 0x90, 64, 92 }, { 0, 0, 0x91, 60, 100 } };
    EXPECT_EQ (replayedOf (d), expected);

    d.replayed.clear();
    d.post (cmdSeekTransport, 0, nullptr, 1.0);
    d.block (512);
    EXPECT_TRUE (d.replayed.empty()) << "without chase nothing sounds before the next event";
}

TEST (Playback, DuringATakeAnAudioLayersNotesGoIntoTheTakeOnItsOwnChannel)
{
    RecorderDriver d (512);
    auto& r = d.recorder;
    // These slots are not in MIDI mode, so their notes are replayed only because the driver asks
    // for audio layers too.
    d.replayEvenAudioLayers = true;
    // Leaving out slot 1 shows that the channel follows the slot's number and not its place among
    // the filled slots.
    for (const int slot : { 0, 2, 3 })
    {
        auto* layer = d.readyLayer (1, 120.0, 0.0f);
        addEvent (*layer, 1000, 0x90, 60 + slot, 100);
        addEvent (*layer, 2000, 0x90, 36, 127, 0);
        placed (d, slot, layer);
    }
    r.slots[3].muted.store (true);
    d.startTake();
    d.run (4000);

    std::vector<std::tuple<int64_t, int, int, int>> take;
    for (int i = 0; i < r.takeMidi->size(); ++i)
        if (const auto& e = (*r.takeMidi)[i]; e.size == 3)
            take.emplace_back (e.position, e.data[0], e.data[1], e.notDrum);
    // The driver copies slot by slot within a block. Samples 1000 and 2000 fall in different
    // blocks of 512, so the list is in time order, with slot 0 before slot 2 at the same time.
    const std::vector<std::tuple<int64_t, int, int, int>> expected {
        { 1000, 0x91, 60, 1 }, { 1000, 0x93, 62, 1 },   // slot 0 on channel 2, slot 2 on channel 4
        { 2000, 0x99, 36, 0 }, { 2000, 0x99, 36, 0 },   // drums stay on 10; slot 3 is muted
    };
    EXPECT_EQ (take, expected);
}

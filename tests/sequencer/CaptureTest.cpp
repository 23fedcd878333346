// Capture on the audio thread: where a capture starts, what it takes of the
// MIDI and the recording bus, how it ends (free-loop tempo, bar fitting,
// fades, placement), tails and their fold, and the commands around it. The
// test thread plays both threads through RecorderDriver.
#include "tests/sequencer/RecorderDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Positions and lengths here are samples at this rate, so a beat at 120 bpm is 24000 and 80 ms is
// 3840; the expected numbers in the tests are worked out from it.
constexpr double fs = 48000.0;
constexpr int64_t bar120 = 96000;     // one bar at 120 bpm and 48 kHz

std::string where (int blockSize) { return "blocks of " + std::to_string (blockSize); }

// A stored event cut down to what the tests compare. The position counts from the start of the
// store's own loop or take, not from the start of the run, and notDrum is 0 for drum hits and 1
// for synth notes.
struct Stored
{
    int64_t at;
    int status, note, velocity, notDrum;

    // Lets whole vectors be compared with EXPECT_EQ, so a missing, extra or reordered event fails
    // along with a wrong one.
    bool operator== (const Stored& o) const
    {
        return at == o.at && status == o.status && note == o.note && velocity == o.velocity && notDrum == o.notDrum;
    }
};

// Found by argument-dependent lookup, so it has to stay in the namespace of Stored for the test
// library to print mismatches. The status is in hex so that type and channel read directly: 99 is
// a note-on on channel 10. The stream is set back to decimal for the numbers after it.
std::ostream& operator<< (std::ostream& os, const Stored& s)
{
    return os << "{" << s.at << " " << std::hex << s.status << std::dec << " " << s.note << " " << s.velocity << " d" << s.notDrum << "}";
}

// The note events of a store in stored order (the pedal-offs that close a
// capture left out).
std::vector<Stored> notesOf (const MidiEventStore& store)
{
    std::vector<Stored> notes;
    // Masking with 0xF0 drops the channel nibble, so control changes are left out on every
    // channel, and not just pedal-offs. Events that are not three bytes long are left out as well.
    for (int i = 0; i < store.size(); ++i)
        if (const auto& e = store[i]; e.size == 3 && (e.data[0] & 0xF0) != 0xB0)
            notes.push_back ({ e.position, e.data[0], e.data[1], e.data[2], e.notDrum });
    return notes;
}
} // namespace

//==============================================================================
TEST (Capture, ArmingStartsOnABarLineWithItsCountIn)
{
    // position is where a running transport stands when the run begins, start is where capture
    // must begin on that same transport, and countIn is in beats, with a begun beat counted whole:
    // from 100000 to 192000 is 3.83 beats, so 4.
    struct Case
    {
        const char* what;
        bool running;
        int64_t position;
        bool waitNextBar;
        int64_t start;
        int countIn;
    };
    const Case cases[] = {
        { "standing, wait for the next bar: a full bar of count-in", false, 0, true, 96000, 4 },
        { "standing, no wait: at once", false, 0, false, 0, 0 },
        { "running on a bar line, wait: the next one", true, 96000, true, 192000, 4 },
        { "running on a bar line, no wait: this one", true, 96000, false, 96000, 0 },
        { "running in a bar, wait: the next one", true, 100000, true, 192000, 4 },
        { "running in a bar, no wait: the next one", true, 100000, false, 192000, 4 },
        { "running a beat before the line", true, 168000, true, 192000, 1 },
    };

    for (const auto& c : cases)
    {
        RecorderDriver d (64);
        auto& r = d.recorder;
        if (c.running)
            d.transportRuns (120.0, c.position);
        // The driver counts samples from 0 whatever the transport shows, so the two clocks differ
        // by c.position. Running from 100000 to a start at 192000, capture begins on sample 92000
        // of the run.
        const int64_t startOnRun = c.start - c.position;    // the run's sample where capture starts
        // Each sample has its own value, 1e-6 above the one before. That is more than
        // EXPECT_FLOAT_EQ lets through at this level, so a capture shifted by a single sample
        // fails.
        d.busSignal = [] (int64_t t) { return 0.2f + 1.0e-6f * (float) t; };

        auto* layer = d.barLoop (1, 120.0, 1, c.waitNextBar);
        d.arm (layer);
        d.block (64);
        EXPECT_EQ (r.captureStart, c.start) << c.what;
        EXPECT_EQ (r.countInBeats.load(), c.countIn) << c.what;
        EXPECT_EQ (layer->origin, (double) c.start) << c.what;
        EXPECT_TRUE (r.transportRunning.load());
        EXPECT_EQ (r.publishedCapture.load(), layer);

        // The bus from the start on, sample for sample (past the fade-in).
        d.run (startOnRun + bar120 - 64 - 1);
        // The first block of 64 has already run, so this stops at startOnRun + 95999 samples in
        // all. The single-sample block after it must then complete the loop, which pins the length
        // from both sides.
        EXPECT_EQ (r.captureLayer, layer) << c.what << ": one sample short of full";
        d.block (1);
        EXPECT_EQ (r.captureLayer, nullptr) << c.what;
        EXPECT_EQ (r.slots[0].current, layer) << c.what;
        EXPECT_EQ (r.slots[0].published.load(), layer);
        // Position 200 lies past the opening fade of 128 samples, and the later ones show that
        // nothing slipped across the many blocks of the capture.
        for (const int i : { 200, 50000, 95000 })
            EXPECT_FLOAT_EQ (layer->audio.getSample (1, i), 0.2f + 1.0e-6f * (float) (startOnRun + i)) << c.what << " at " << i;
        EXPECT_EQ (r.captureSlot.load(), -1);
        EXPECT_EQ (r.captureProgress.load(), 1.0f);
        // One change for the whole capture, counted by the time the layer is in its slot.
        EXPECT_EQ (r.changeCount.load(), 1);
        EXPECT_TRUE (r.freezeSynth.load()) << "the synth the loop holds falls silent";
        EXPECT_FALSE (r.freezeDrums.load());
        EXPECT_TRUE (layer->hasTail);
    }
}

TEST (Capture, FreeLoopsTakeTheBarsAndTempoTheirLengthGives)
{
    // bars and bpm matter for kept loops alone; the refused rows leave them at zero.
    struct Case
    {
        double seconds;
        bool kept;
        int bars;
        double bpm;
    };
    // A bar of four beats lasts 240 / bpm seconds, so n bars in s seconds give n * 240 / s bpm: 2
    // * 240 / 6 = 80 in the first row. At 45 s eight bars give 42.67 bpm, outside 50..200 but
    // within the wider 20..400, so the loop is kept.
    const Case cases[] = {
        { 6.0, true, 2, 80.0 },         // 1 bar 40 skipped, 2 bars 80 scores 38, 4 bars 160 scores 50
        { 8.0, true, 4, 120.0 },
        { 2.0, true, 1, 120.0 },
        { 1.0, true, 1, 240.0 },        // too short for 50..200: the one bar count that fits 20..400
        { 45.0, true, 8, 8 * 240.0 / 45.0 },
        { 0.5, false, 0, 0.0 },         // one bar would be 480 bpm
        { 97.0, false, 0, 0.0 },        // eight bars would be below 20 bpm
    };

    for (const auto& c : cases)
    {
        RecorderDriver d (500);
        auto& r = d.recorder;
        // Starting from true makes two things visible: that the capture clears the flag while it
        // runs, and that a refused loop puts the old value back.
        r.freezeDrums.store (true);     // as an earlier loop left it
        const auto length = (int64_t) std::llround (c.seconds * fs);

        // Silence, then a DC step at sample 1: the capture starts on that
        // sound and is finished so that it holds exactly the length.
        d.busSignal = [] (int64_t t) { return t >= 1 ? 0.5f : 0.0f; };
        // Three seconds of room beyond the length, so that the finish command ends the capture and
        // not a full buffer.
        auto* layer = d.freeLoop (0, c.seconds + 3.0);
        d.arm (layer);
        // Capture starts at sample 1, so after this run it holds length - 1 samples. The finish
        // command lets one more in, which makes the length exact.
        d.run (length);
        ASSERT_EQ (r.captureStart, 1) << c.seconds;
        EXPECT_FALSE (r.freezeDrums.load()) << "the drums sound while they are recorded";
        d.post (cmdFinishCapture);
        d.block (500);

        EXPECT_EQ (r.captureLayer, nullptr) << c.seconds;
        EXPECT_EQ (r.captureSlot.load(), -1) << c.seconds;
        if (c.kept)
        {
            ASSERT_EQ (r.slots[0].current, layer) << c.seconds;
            EXPECT_EQ (layer->frames, length) << c.seconds;
            EXPECT_EQ (layer->bars, c.bars) << c.seconds;
            EXPECT_NEAR (layer->bpm, c.bpm, 1.0e-9) << c.seconds;
            EXPECT_NEAR (r.sessionBpm.load(), c.bpm, 1.0e-9) << c.seconds;
            EXPECT_TRUE (r.tempoSet.load());
            EXPECT_TRUE (r.freezeDrums.load());
            // The audio thread leaves messages and finished layers for the message thread, and
            // housekeeping picks them up. Checking the text before this call would prove nothing.
            r.performHousekeeping();
            EXPECT_TRUE (r.statusText.isEmpty());
        }
        else
        {
            // Refused: nothing in the slot, the layer handed back, the
            // drums as they were, and a message for the panel.
            EXPECT_EQ (r.slots[0].current, nullptr) << c.seconds;
            EXPECT_TRUE (r.freezeDrums.load()) << c.seconds;
            r.performHousekeeping();
            // The refused layer is still owned until housekeeping has run, because the audio
            // thread hands it back and does not free it.
            EXPECT_TRUE (r.ownedLayers.empty()) << c.seconds;
            EXPECT_EQ (r.statusText, LoopRecorder::freeLoopNoTempoText) << c.seconds;
        }
    }
}

TEST (Capture, AFreeLoopAmongOtherLayersIsFittedToWholeBarsItHolds)
{
    // captured is 0 where no finish command is sent and the capacity ends the capture. frames is
    // the length after fitting, which may be longer or shorter than what was captured.
    struct Case
    {
        const char* what;
        double bpm;
        double capacitySeconds;
        int64_t captured;       // samples, when finished before the capacity
        bool kept;
        int bars;
        int64_t frames;
    };
    const Case cases[] = {
        // A bar of 2.4 s: 9.5 s rounds to 4 bars.
        { "9.5 s at 100 bpm", 100.0, 30.0, 456000, true, 4, 460800 },
        // The same 9.5 s as the whole capacity: 4 bars would not fit, so 3.
        { "9.5 s filling its capacity at 100 bpm", 100.0, 9.5, 0, true, 3, 345600 },
        // 2 s at 20 bpm: less than the 12 s bar it would have to hold.
        { "2 s at 20 bpm", 20.0, 2.0, 0, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        RecorderDriver d (1000);
        auto& r = d.recorder;
        // Samples in a bar of four beats: 48000 * 240 / 100 = 115200 at 100 bpm, and 576000 at 20
        // bpm.
        const double bar = fs * 240.0 / c.bpm;
        // A silent loop in another slot. With it present the session tempo stands and the free
        // loop must fit that tempo; without it the loop's length would choose the tempo, as in the
        // test before.
        d.post (cmdReplaceLayer, 1, d.readyLayer (1, c.bpm, 0.0f));
        d.block (1000);
        // This has to come after the block above, which plays 1000 samples: the transport is then
        // exactly on the line of bar 2 when the signal is set up.
        d.transportRuns (c.bpm, 2 * (int64_t) bar);
        // d.now is copied when the lambda is made. The comparison is strict, so the first sound
        // comes one sample after the bar line and the origin has something to be moved by.
        d.busSignal = [start = d.now] (int64_t t) { return t > start ? 0.5f : 0.0f; };

        auto* layer = d.freeLoop (0, c.capacitySeconds);
        d.arm (layer);
        if (c.captured > 0)
        {
            d.run (c.captured);
            d.post (cmdFinishCapture);
        }
        // Enough for the capacity to run out in the rows without a finish command, with two more
        // blocks for the capture to be closed.
        d.run ((int64_t) (c.capacitySeconds * fs) + 2000);
        ASSERT_EQ (r.captureLayer, nullptr) << c.what;

        if (! c.kept)
        {
            EXPECT_EQ (r.slots[0].current, nullptr) << c.what;
            r.performHousekeeping();
            EXPECT_EQ (r.statusText, LoopRecorder::freeLoopUnderABarText) << c.what;
            continue;
        }

        ASSERT_EQ (r.slots[0].current, layer) << c.what;
        EXPECT_EQ (layer->bars, c.bars) << c.what;
        EXPECT_EQ (layer->bpm, c.bpm) << c.what;
        // Four bars are 4 * 115200 = 460800, which is 4800 more than the 456000 captured, so the
        // loop ends in silence. With 456000 as the whole capacity that does not fit, and three
        // bars give 345600.
        EXPECT_EQ (layer->frames, c.frames) << c.what;
        EXPECT_LE (layer->frames, layer->audio.getNumSamples()) << c.what;
        // What plays fills its beats exactly: no stretch against the bars.
        EXPECT_EQ (std::llround (layer->lengthInBeats() * 60.0 / c.bpm * fs), layer->frames) << c.what;
        // Moved to the nearest bar line (it began one sample after bar 2).
        EXPECT_EQ (layer->origin, 2.0 * bar) << c.what;
        // The fade-out ends where the loop plays its last sample: at the cut
        // when it holds fewer bars than it captured.
        const int lastPlayed = (int) std::min<int64_t> (456000, layer->frames) - 1;
        // The fade is 128 samples long and its last gain is 1/128, not zero, so 0.5 comes out at
        // about 0.0039. A fade left at the end of the captured audio would leave 0.5 here in the
        // three-bar case.
        EXPECT_NEAR (layer->audio.getSample (0, lastPlayed), 0.5f / 128.0f, 1.0e-7f) << c.what;
        EXPECT_EQ (r.sessionBpm.load(), c.bpm) << "the session keeps its tempo";
    }
}

TEST (Capture, ALoopPlaysItsFirstSampleRightAfterItsLastWasCaptured)
{
    // A ramp on the bus, so that a sample skipped or repeated shows at once.
    const auto ramp = [] (int64_t t) { return t >= 1 ? 0.02f + 1.0e-5f * (float) t : 0.0f; };

    // The bar loop ends on a block boundary, at 96000. The free loop starts one sample later and
    // ends at 96001, inside a block of 1000, so its playback has to begin in the middle of a
    // block.
    for (const bool free : { false, true })
    {
        RecorderDriver d (1000);
        auto& r = d.recorder;
        d.busSignal = ramp;
        auto* layer = free ? d.freeLoop (0, 10.0) : d.barLoop (1, 120.0, 0);
        d.arm (layer);
        d.run (bar120);                         // a free loop starts at 1 and is finished after 2 s
        if (free)
            d.post (cmdFinishCapture);
        // Goes past the 3000 samples compared below, plus the one the free loop still has to
        // capture.
        d.run (bar120 + 4000);

        ASSERT_EQ (r.slots[0].current, layer) << (free ? "free" : "bar");
        ASSERT_EQ (layer->usedLength(), bar120);
        const auto end = (int64_t) layer->origin + bar120;  // where the loop comes round
        // The driver's output holds the recorder's playback without the bus, at the slot's default
        // gain of 0.8. The ramp moves by 8e-6 a sample after that gain, well over the tolerance,
        // so being off by one sample fails. Comparing with the stored audio takes the fades into
        // account.
        for (int64_t j = 0; j < 3000; ++j)
            ASSERT_NEAR (d.heard[(size_t) (end + j)], 0.8f * layer->audio.getSample (0, (int) j), 1.0e-6f)
                << (free ? "free" : "bar") << " loop, sample " << j << " of the second pass";
        EXPECT_EQ (d.heard[(size_t) end - 1], 0.0f) << "nothing plays before it comes round";
    }
}

TEST (Capture, EdgeFadesOpenAndCloseTheCapturedAudio)
{
    // fade is 128 samples for a full bar but 100 for the 801-sample capture: a short capture gets
    // shorter fades, so that they do not take up most of it.
    struct Case
    {
        const char* what;
        int source;
        bool free;
        int64_t captured;
        int fade;           // samples of each fade
        bool fadesOut;      // a synth loop's end is met by its folded tail instead
    };
    const Case cases[] = {
        { "drums", 0, false, bar120, 128, true },
        { "synth", 1, false, bar120, 128, false },
        { "801 samples of a free loop among others", 0, true, 801, 100, true },
    };

    for (const auto& c : cases)
    {
        RecorderDriver d (100);
        auto& r = d.recorder;
        if (c.free)
        {
            d.post (cmdReplaceLayer, 1, d.readyLayer (1, 120.0, 0.0f));
            d.block (100);
            d.transportRuns (120.0, 0);
        }
        // 0.5 while it is captured, silence after (so a tail adds nothing).
        d.busSignal = [end = d.now + c.captured] (int64_t t) { return t < end ? 0.5f : 0.0f; };
        auto* layer = c.free ? d.freeLoop (c.source, 3.0) : d.barLoop (1, 120.0, c.source);
        d.arm (layer);
        if (c.free)
        {
            // No silent sample came first, so 800 samples are held after this run and the finish
            // command brings in the 801st.
            d.run (c.captured - 1);
            d.post (cmdFinishCapture);     // the next sample is the last
        }
        // Long enough for the synth loop to be done with its tail too: 96000 captured, 48000 of
        // tail and 6000 to fold it come to 150000 of the 192000 samples run.
        d.run (2 * bar120);
        ASSERT_EQ (r.slots[0].current, layer) << c.what;

        const auto at = [&] (int64_t i) { return layer->audio.getSample (0, (int) i); };
        // The two fades are not mirror images. The fade-in starts at gain 0 and reaches full level
        // at sample c.fade, while the fade-out ends on one step above zero, 0.5 / 128 for the
        // drums.
        const float step = 0.5f / (float) c.fade;
        EXPECT_EQ (at (0), 0.0f) << c.what;
        EXPECT_FLOAT_EQ (at (c.fade / 2), 0.25f) << c.what;
        EXPECT_FLOAT_EQ (at (c.fade), 0.5f) << c.what;
        // The last sample before the fade-out begins, still at full level.
        EXPECT_FLOAT_EQ (at (c.captured - c.fade - 1), 0.5f) << c.what;
        EXPECT_NEAR (at (c.captured - 1), c.fadesOut ? step : 0.5f, 1.0e-7f) << c.what << ": the last sample";
        if (c.free)
        {
            EXPECT_EQ (at (c.captured), 0.0f) << c.what << ": the bar it was fitted to goes on in silence";
        }
    }
}

TEST (Capture, AFreeLoopsPeaksAreRebuiltForItsLengthWhenItArrives)
{
    // Two seconds at 0.25, two at 0.75, in a capacity of ten: the peaks the
    // capture binned against the capacity leave the upper bins empty.
    for (const int source : { 0, 2, 1 })
    {
        RecorderDriver d (1000);
        auto& r = d.recorder;
        // The first sample is silent, so capture starts at 1 and the step from 0.25 to 0.75 at
        // 96001 falls on loop sample 96000, exactly the middle.
        const auto step = [] (int64_t t) { return t < 1 ? 0.0f : (t < 96001 ? 0.25f : (t < 192001 ? 0.75f : 0.0f)); };
        (source == 2 ? d.liveSignal : d.busSignal) = step;
        auto* layer = d.freeLoop (source, 10.0);
        d.arm (layer);
        d.run (192000);
        d.post (cmdFinishCapture);
        d.block (1000);
        ASSERT_EQ (r.slots[0].current, layer) << "source " << source;

        if (source == 1)
        {
            // A synth loop's tail is captured and folded first.
            EXPECT_FALSE (layer->peaksStale.load()) << "the audio is still being written";
            // The tail is half the loop, 96000 samples, and folding it at eight samples for each
            // one played takes 12000 more. The 192000 run here cover both.
            d.run (4 * 48000);
            EXPECT_EQ (r.tailFold.layer, nullptr);
        }
        EXPECT_TRUE (layer->peaksStale.load()) << "source " << source;
        // With 480000 samples of capacity over 512 bins a bin holds 937.5 samples, so the 192000
        // captured reach bin 204 and bin 300 was never written.
        EXPECT_EQ (layer->peaks[300].load(), 0.0f) << "binned against the capacity";

        r.performHousekeeping();
        EXPECT_FALSE (layer->peaksStale.load());
        // Rebuilt for 192000 samples a bin holds 375, and 96000 / 375 = 256: the step falls
        // exactly between bins 255 and 256, so peaks scaled to a wrong length would move it.
        EXPECT_FLOAT_EQ (layer->peaks[0].load(), 0.25f) << "source " << source;
        EXPECT_FLOAT_EQ (layer->peaks[255].load(), 0.25f) << "source " << source;
        EXPECT_FLOAT_EQ (layer->peaks[256].load(), 0.75f) << "source " << source;
        EXPECT_FLOAT_EQ (layer->peaks[511].load(), 0.75f) << "source " << source;
    }
}

//==============================================================================
TEST (Capture, DrumHitsGetTheirNoteOff80msLaterNeverPastTheLoop)
{
    // Positions must not depend on the block size. With 64 the loop ends on a block boundary, with
    // 512 and 4096 inside a block.
    for (const int blockSize : { 64, 512, 4096 })
    {
        RecorderDriver d (blockSize);
        // A take runs beside the loop from the same sample, so both stores count from 0 and the
        // same hit can be compared in each.
        d.startTake();
        auto* layer = d.barLoop (1, 120.0, 0);
        d.arm (layer);
        d.drumHit (1000, 36, 1.0f);
        d.drumHit (95000, 38, 0.5f);
        d.synthEvent (2000, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));   // not a drum loop's
        d.run (bar120 + blockSize);

        // 80 ms are 3840 samples, so the hit at 1000 ends at 4840. The one at 95000 would end at
        // 98840, past the loop, and is closed on its last sample, 95999. A velocity of 0.5 is
        // stored as 64.
        const std::vector<Stored> expected {
            { 1000, 0x99, 36, 127, 0 }, { 4840, 0x89, 36, 0, 0 },
            { 95000, 0x99, 38, 64, 0 }, { 95999, 0x89, 38, 0, 0 },
        };
        EXPECT_EQ (notesOf (layer->midi), expected) << where (blockSize);

        // The take keeps the whole 80 ms, and the synth note too.
        const std::vector<Stored> take {
            { 1000, 0x99, 36, 127, 0 }, { 4840, 0x89, 36, 0, 0 },
            { 2000, 0x90, 60, 90, 1 },
            { 95000, 0x99, 38, 64, 0 }, { 98840, 0x89, 38, 0, 0 },
        };
        // Compared by size and membership, not by order. With blocks of 64 the run stops at 96064,
        // yet the note-off at 98840 must be there, so it is stored ahead of its time and later
        // events may follow it.
        const auto takeNotes = notesOf (*d.recorder.takeMidi);
        EXPECT_EQ (takeNotes.size(), take.size()) << where (blockSize);
        for (const auto& event : take)
            EXPECT_NE (std::find (takeNotes.begin(), takeNotes.end(), event), takeNotes.end()) << event << ", " << where (blockSize);
    }
}

TEST (Capture, AChordHeldBeforeTheBarLineIsWrittenAtPositionZero)
{
    // The bar line at 96000 falls on a block start with 64 and 1000, and inside a block with 512
    // and 4096. In the last case the held chord and the note at 96010 come from the same block and
    // must still be stored in order.
    for (const int blockSize : { 64, 512, 1000, 4096 })
    {
        RecorderDriver d (blockSize);
        auto* layer = d.barLoop (1, 120.0, 1, true);
        d.arm (layer);
        d.synthEvent (40000, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 70));  // let go before the line
        d.synthEvent (50000, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        d.synthEvent (50000, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90));
        d.synthEvent (50000, juce::MidiMessage::noteOn (2, 67, (juce::uint8) 80));
        d.synthEvent (60000, juce::MidiMessage::noteOff (1, 62));
        d.synthEvent (96010, juce::MidiMessage::noteOn (1, 65, (juce::uint8) 50));
        d.synthEvent (101000, juce::MidiMessage::noteOff (1, 65));
        // One bar of count-in and one bar of loop; the extra block lets the loop's end be handled.
        d.run (2 * bar120 + blockSize);

        ASSERT_EQ (d.recorder.slots[0].current, layer) << where (blockSize);
        // Held notes keep their own velocity and channel, and note 62, let go during the count-in,
        // leaves no trace. Later notes count from the line: 96010 becomes 10 and 101000 becomes
        // 5000.
        const std::vector<Stored> expected {
            { 0, 0x90, 60, 100, 1 }, { 0, 0x90, 64, 90, 1 }, { 0, 0x91, 67, 80, 1 },
            { 10, 0x90, 65, 50, 1 }, { 5000, 0x80, 65, 0, 1 },
            // Still held when the loop ends: closed on its last sample.
            { 95999, 0x80, 60, 0, 1 }, { 95999, 0x80, 64, 0, 1 }, { 95999, 0x81, 67, 0, 1 },
        };
        EXPECT_EQ (notesOf (layer->midi), expected) << where (blockSize);
    }
}

TEST (Capture, AFirstNoteCaptureStartsOnItsFirstNoteOnly)
{
    // Two notes in one block: the first one starts the loop, and both are in
    // it.
    RecorderDriver d (4096);
    auto& r = d.recorder;
    auto* layer = d.barLoop (1, 120.0, 1, false, true);
    d.arm (layer);
    d.run (4096 * 3);
    // While it waits, the start is the largest int64_t, which no transport position reaches.
    EXPECT_EQ (r.captureStart, std::numeric_limits<int64_t>::max()) << "waiting";
    EXPECT_EQ (r.countInBeats.load(), 0);
    d.synthEvent (4096 * 3 + 100, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    d.synthEvent (4096 * 3 + 900, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100));
    d.block (4096);
    // The start is the note's own sample, 12388, and not the start of its block at 12288. The
    // second note, 800 samples on, is therefore stored at 800.
    EXPECT_EQ (r.captureStart, 4096 * 3 + 100);
    EXPECT_EQ (layer->origin, 4096.0 * 3 + 100);
    const std::vector<Stored> expected { { 0, 0x90, 60, 100, 1 }, { 800, 0x90, 64, 100, 1 } };
    EXPECT_EQ (notesOf (layer->midi), expected);
}

TEST (Capture, AFreeLoopAlsoStartsOnTheFirstSound)
{
    RecorderDriver d (512);
    auto& r = d.recorder;
    // Two single-sample clicks on either side of the level that counts as sound: 0.009 must be
    // passed over and 0.02 must start the loop.
    d.busSignal = [] (int64_t t) { return t == 3000 ? 0.02f : (t == 2000 ? 0.009f : 0.0f); };
    auto* layer = d.freeLoop (1, 4.0);
    d.arm (layer);
    d.run (2600);
    EXPECT_EQ (r.captureStart, std::numeric_limits<int64_t>::max()) << "0.009 is no sound yet";
    d.run (600);
    EXPECT_EQ (r.captureStart, 3000);
    // The capture is still running, so the opening fade is not in the audio yet; in a finished
    // loop this sample is 0.
    EXPECT_EQ (layer->audio.getSample (0, 0), 0.02f);
}

//==============================================================================
TEST (Capture, TheTailRingsPastTheLoopEndAndFoldsIntoItsStart)
{
    // count is how many tail samples are taken before the tail ends. The fade covers the second
    // half of them, so a tail cut short at 12000 fades over 6000.
    struct Case
    {
        const char* what;
        int source;
        bool drumHit;
        bool synthNote;
        int count;          // tail samples captured
        int fade;           // fade length of the fold
    };
    const Case cases[] = {
        { "the tail fills its half loop", 1, false, false, 48000, 24000 },
        { "the next synth phrase ends it", 1, false, true, 12000, 6000 },
        { "a drum hit does not end a synth tail", 1, true, false, 48000, 24000 },
        { "but it ends a synth-and-drums tail", 3, true, false, 12000, 6000 },
    };

    for (const auto& c : cases)
    {
        RecorderDriver d (512);
        auto& r = d.recorder;
        // Silence in the loop; 0.5 on the bus from its end on.
        d.busSignal = [] (int64_t t) { return t >= bar120 ? 0.5f : 0.0f; };
        auto* layer = d.barLoop (1, 120.0, c.source);
        d.arm (layer);
        if (c.drumHit)
            d.drumHit (bar120 + 12000, 36, 1.0f);
        if (c.synthNote)
            d.synthEvent (bar120 + 12000, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        d.run (bar120);
        ASSERT_EQ (r.tailFold.layer, layer) << c.what;
        EXPECT_EQ (r.tailFold.capacity, 48000) << c.what;
        // A fold position of -1 means that the tail is still being captured; it turns to 0 or more
        // once folding may begin.
        EXPECT_EQ (r.tailFold.foldPosition, -1) << c.what;

        // One sample past the tail's end, so that the end has been noticed and its length and fade
        // are settled.
        d.run (c.count + 1);
        EXPECT_EQ (r.tailFold.count, c.count) << c.what;
        EXPECT_EQ (r.tailFold.fadeLength, c.fade) << c.what;
        EXPECT_GE (r.tailFold.foldPosition, 0) << c.what;

        // Eight samples folded for every one played: twelve blocks of 512.
        d.run (12 * 512);
        // 12 * 512 = 6144 samples played fold up to 49152, more than the longest tail of 48000.
        EXPECT_EQ (r.tailFold.layer, nullptr) << c.what;
        const auto folded = [&] (int i) { return layer->audio.getSample (0, i); };
        EXPECT_FLOAT_EQ (folded (100), 0.5f) << c.what;
        EXPECT_FLOAT_EQ (folded (c.count - c.fade - 1), 0.5f) << c.what;
        EXPECT_NEAR (folded (c.count - c.fade / 2), 0.25f, 1.0e-4f) << c.what << ": halfway down the raised cosine";
        // The gain is (cos(pi * x) + 1) / 2 with x close to 1 here, so it is tiny but not quite
        // zero. The sample after it was never touched by the fold.
        EXPECT_LT (folded (c.count - 1), 1.0e-6f) << c.what;
        EXPECT_EQ (folded (c.count), 0.0f) << c.what;
        EXPECT_TRUE (layer->peaksStale.load()) << "peaks for the message thread";
    }
}

TEST (Capture, ASecondLoopLetsTheFirstTailFoldOnWhileTheFirstLoopSoundsWhole)
{
    RecorderDriver d (512);
    auto& r = d.recorder;
    const int64_t first = 8 * bar120;   // 16 s: a tail of 8 s
    // The loop itself sits at 0.1 and its tail at 0.5, so 0.6 marks audio with the tail folded in
    // at full level and 0.1 audio without it.
    d.busSignal = [first] (int64_t t) { return t >= first ? 0.5f : 0.1f; };
    auto* a = d.barLoop (8, 120.0, 1);
    d.arm (a);
    // The loop, its whole tail and two blocks more. One of those blocks has folded, 512 * 8 = 4096
    // samples of the 384000, so the fold is still far from done when the second loop arrives.
    d.run (first + 384000 + 1024);
    ASSERT_EQ (r.tailFold.layer, a);
    ASSERT_EQ (r.tailFold.foldPosition, 4096) << "the full tail folds eight samples for every one played";

    // A short free loop among the first: fitted to one bar, and done long
    // before the first tail's fold.
    auto* b = d.freeLoop (1, 2.0);
    d.arm (b, 1);
    d.run (1024);
    d.post (cmdFinishCapture);
    d.block (512);
    ASSERT_EQ (r.slots[1].current, b);
    EXPECT_EQ (b->frames, bar120);
    // The newest loop takes over the fold in progress, starting with the capture of its own tail,
    // and the unfinished one moves to the waiting folds and goes on from there.
    EXPECT_EQ (r.tailFold.layer, b);
    EXPECT_EQ (r.tailFold.foldPosition, -1);
    ASSERT_NE (r.waitingFolds.waitingFoldOf (a), nullptr) << "the first tail folds on";

    // The first loop already sounds as it will once its tail is in, where
    // the fold has not come yet: in the fade of its tail, after a seek there
    // (the second loop muted).
    r.slots[1].muted.store (true);
    d.run (12000);
    // 12 beats * 24000 samples. The tail fades from 192000 to 384000, so this is halfway down the
    // fade, where a wrong gain would show most clearly.
    constexpr int64_t from = 288000;    // beat 12
    // If the fold had already passed this place, the check below would just see ordinary playback
    // of finished audio.
    ASSERT_LT (r.waitingFolds.waitingFoldOf (a)->foldPosition, from);
    d.post (cmdSeekTransport, 0, nullptr, 12.0);
    const auto before = d.heard.size();
    d.run (2048);
    const std::vector<float> heard (d.heard.begin() + (long) before, d.heard.end());

    // 80 blocks fold up to 327680 samples, which together with the blocks already run is more than
    // the 384000 of the first tail.
    d.run (80 * 512);
    EXPECT_TRUE (r.waitingFolds.empty());
    EXPECT_TRUE (a->peaksStale.load());
    // The comparison is exact, so playback ahead of the fold has to add the tail with the same
    // arithmetic and fade as the fold itself. The layer is read after folding, the output was
    // copied before.
    for (int k = 0; k < 2048; ++k)
        ASSERT_EQ (heard[(size_t) k], 0.8f * a->audio.getSample (0, (int) from + k)) << "sample " << k << " as the folded loop holds it";

    // The first tail is in, faded over its second half.
    EXPECT_FLOAT_EQ (a->audio.getSample (0, 100000), 0.6f);
    // The same raised cosine, worked out by hand: 300000 is 108000 samples into the fade of
    // 192000, which gives a gain of about 0.402 and a sample of about 0.301.
    const float g = (std::cos ((float) (300000 + 192000 - 384000) * juce::MathConstants<float>::pi / 192000.0f) + 1.0f) * 0.5f;
    EXPECT_NEAR (a->audio.getSample (1, 300000), 0.1f + g * 0.5f, 1.0e-6f);
    EXPECT_FLOAT_EQ (a->audio.getSample (0, 384000), 0.1f);
}

//==============================================================================
TEST (Capture, ASeekIsIgnoredWhileCapturingOrTakingAndMovesTheTransportOtherwise)
{
    for (const char* state : { "idle", "capturing", "taking" })
    {
        RecorderDriver d (512);
        auto& r = d.recorder;
        d.transportRuns (120.0, 1000);
        if (std::string (state) == "capturing")
        {
            // The transport stands at 1000 and waits for the next bar, so nothing has been
            // captured yet. A seek must be refused during the count-in too, as it would shift the
            // bar line the capture waits for.
            d.arm (d.barLoop (1, 120.0, 1, true));
            d.block (512);
        }
        if (std::string (state) == "taking")
            r.takeState.store (LoopRecorder::takeRecording);
        const int64_t before = r.transportPosition;

        d.post (cmdSeekTransport, 0, nullptr, 6.0);
        // Handles the commands without playing a block, so the transport moves by the seek alone:
        // 6 beats * 24000 = 144000.
        r.processCommands (0.0);
        if (std::string (state) == "idle")
        {
            EXPECT_EQ (r.transportPosition, 144000);
            EXPECT_EQ (r.transportBeats.load(), 6.0);
            EXPECT_EQ (r.seekCount.load(), 1);
        }
        else
        {
            EXPECT_EQ (r.transportPosition, before) << state;
            EXPECT_EQ (r.seekCount.load(), 0) << state;
        }
    }
}

TEST (Capture, FinishingEndsOnlyAFreeCaptureAndCancelsOneThatCapturedNothing)
{
    RecorderDriver d (512);
    auto& r = d.recorder;
    auto* bar = d.barLoop (1, 120.0, 0);
    d.arm (bar);
    d.run (2048);
    d.post (cmdFinishCapture);
    d.block (512);
    EXPECT_EQ (r.captureLayer, bar) << "a bar-length capture runs on";
    // The 2048 samples before the finish command and the 512 of its block: capture went on without
    // a gap.
    EXPECT_EQ (r.capturedCount, 2560);

    d.post (cmdCancelCapture);
    d.block (512);
    EXPECT_EQ (r.captureLayer, nullptr);
    EXPECT_EQ (r.captureProgress.load(), 0.0f);

    // The bus stays silent, so this capture never starts, and finishing it has no audio to make a
    // loop from.
    auto* free = d.freeLoop (0, 4.0);
    d.arm (free);
    d.run (2048);
    d.post (cmdFinishCapture);
    d.block (512);
    EXPECT_EQ (r.captureLayer, nullptr) << "nothing was captured: cancelled";
    EXPECT_EQ (r.slots[0].current, nullptr);
    r.performHousekeeping();
    EXPECT_TRUE (r.ownedLayers.empty()) << "both layers handed back and freed";
}

TEST (Capture, SlotCommandsMoveLayersAndHandBackWhatNoSlotHolds)
{
    RecorderDriver d (512);
    auto& r = d.recorder;
    auto* a = d.readyLayer (1, 90.0, 0.1f);
    auto* b = d.readyLayer (2, 100.0, 0.2f);
    auto* c = d.readyLayer (1, 120.0, 0.3f);
    auto* e = d.readyLayer (1, 140.0, 0.4f);
    // One command at a time through its whole path: posted, carried out as on the audio thread,
    // then cleaned up. Without the housekeeping a dropped layer would still be owned when the next
    // check looks.
    const auto step = [&] (int type, int slot, LoopLayer* layer)
    {
        d.post (type, slot, layer);
        r.processCommands (0.0);
        r.performHousekeeping();
    };
    // Compares addresses and never looks into the layer, so it can be asked about one that has
    // already been freed.
    const auto owned = [&] (LoopLayer* layer)
    {
        return std::any_of (r.ownedLayers.begin(), r.ownedLayers.end(), [layer] (const auto& o) { return o.get() == layer; });
    };

    step (cmdReplaceLayer, 0, a);
    EXPECT_EQ (r.slots[0].current, a);
    EXPECT_EQ (r.sessionBpm.load(), 90.0);
    EXPECT_TRUE (r.tempoSet.load());

    // Moved off zero so that the trim's return to the start can be seen.
    r.transportPosition = 5000;
    step (cmdTrimLayer, 0, b);
    EXPECT_EQ (r.slots[0].current, b);
    EXPECT_EQ (r.slots[0].undo, a);
    EXPECT_EQ (r.sessionBpm.load(), 100.0) << "alone, the trimmed loop sets the tempo";
    EXPECT_EQ (r.transportPosition, 0);

    // Clearing keeps the cleared layer for undo. A slot holds one undo layer, so the older one is
    // pushed out and freed.
    step (cmdClearLayer, 0, nullptr);
    EXPECT_EQ (r.slots[0].current, nullptr);
    EXPECT_EQ (r.slots[0].published.load(), nullptr);
    EXPECT_EQ (r.slots[0].undo, b);
    EXPECT_FALSE (owned (a)) << "the old undo layer is freed";

    step (cmdUndoLayer, 0, nullptr);
    EXPECT_EQ (r.slots[0].current, b);
    EXPECT_EQ (r.slots[0].published.load(), b);
    // Undo moves the layer back and leaves nothing behind it, so a second undo would find no
    // layer.
    EXPECT_EQ (r.slots[0].undo, nullptr);

    step (cmdEditLayer, 0, c);
    EXPECT_EQ (r.slots[0].current, c);
    EXPECT_EQ (r.slots[0].undo, b);
    EXPECT_TRUE (r.slots[0].midiMode.load());

    step (cmdReplaceLayer, 0, e);
    EXPECT_EQ (r.slots[0].current, e);
    EXPECT_EQ (r.slots[0].undo, nullptr);
    EXPECT_FALSE (owned (b) || owned (c)) << "a replacement drops current and undo";
    EXPECT_EQ (r.sessionBpm.load(), 140.0);

    // None of these are defaults, so the checks after the clear show that each is reset.
    r.slots[0].gain.store (0.3f);
    r.slots[0].muted.store (true);
    r.freezeDrums.store (true);
    r.transportRunning.store (true);
    step (cmdClearAllLayers, 0, nullptr);
    EXPECT_EQ (r.slots[0].current, nullptr);
    EXPECT_FALSE (r.slots[0].muted.load());
    EXPECT_EQ (r.slots[0].gain.load(), 0.8f);
    EXPECT_FALSE (r.slots[0].midiMode.load());
    EXPECT_FALSE (r.tempoSet.load());
    EXPECT_FALSE (r.transportRunning.load());
    EXPECT_FALSE (r.freezeDrums.load());
    EXPECT_TRUE (r.ownedLayers.empty());
    // One change for each command so far: replace, trim, clear, undo, edit, replace and clear all.
    EXPECT_EQ (r.changeCount.load(), 7);

    // A command for no slot hands its layer back and changes nothing.
    auto* stray = d.readyLayer (1, 120.0, 0.5f);
    step (cmdReplaceLayer, 7, stray);
    EXPECT_TRUE (r.ownedLayers.empty());
    EXPECT_EQ (r.changeCount.load(), 7);
}

TEST (Capture, TakesStartAndStopOnTheAudioThread)
{
    RecorderDriver d (512);
    auto& r = d.recorder;
    // Left over from an earlier take: starting a new one must clear the overview and set its index
    // back.
    r.takeOverview[3].store (0.7f);
    r.takeOverviewIndex.store (9);
    d.startTake();
    d.synthEvent (100, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    d.block (512);
    EXPECT_NE (r.activeTakeWriter, nullptr);
    EXPECT_EQ (r.takeOverviewIndex.load(), 0);
    EXPECT_EQ (r.takeOverview[3].load(), 0.0f);

    // The state is set before the command is posted, so the audio thread finds the stop requested
    // when it handles the command and moves the state on to stopped.
    r.takeState.store (LoopRecorder::takeStopRequested);
    d.post (cmdStopTake);
    d.block (512);
    EXPECT_EQ (r.activeTakeWriter, nullptr);
    EXPECT_EQ (r.takeState.load(), LoopRecorder::takeStopped);
    // The stop is handled at the start of the second block, at 512, so the take's last sample is
    // 511 and the held note is closed there.
    const std::vector<Stored> expected { { 100, 0x90, 60, 100, 1 }, { 511, 0x80, 60, 0, 1 } };
    EXPECT_EQ (notesOf (*r.takeMidi), expected) << "the held note closed where the take stopped";
}

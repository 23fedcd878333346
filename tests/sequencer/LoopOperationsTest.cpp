// The loop recorder's message-thread operations: what layer each one hands
// the audio thread (read back from the command ring, as the audio thread
// would take it), the budget, the limits, the refusals with their texts, and
// that a layer is freed again whenever an operation fails.
#include "sequencer/LoopRecorder.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The command the audio thread would take next; a command of type -1 when
// there is none.
RecorderCommand nextCommand (LoopRecorder& recorder)
{
    // The result of pop is not looked at: the -1 set beforehand is what tells the caller the ring
    // was empty, so it has to be stored before the pop. Each call takes a command out for good,
    // and a second call shows whether an operation posted more than one.
    RecorderCommand command;
    command.type = -1;
    recorder.commandQueue.pop (command);
    return command;
}

// Pushes default commands until push reports that none fits. Nothing takes them out again, so from
// then on every post to this recorder fails.
void fillCommandRing (LoopRecorder& recorder)
{
    RecorderCommand seek;
    while (recorder.commandQueue.push (seek)) {}
}

// Events keep the order of the calls, not of their positions, and the tests address them by that
// index. The last argument marks the event as not a drum; a test that needs a drum event clears
// notDrum afterwards.
void addNote (MidiEventStore& store, int64_t at, int status, int note, int velocity)
{
    const uint8_t bytes[3] { (uint8_t) status, (uint8_t) note, (uint8_t) velocity };
    store.add (at, bytes, 3, 1);
}

// A loop of the given length in the slot, as the audio thread would publish
// it: a ramp on the left, its negation on the right.
LoopLayer& publishLoop (LoopRecorder& recorder, int slot, int64_t length, double rate = 48000.0)
{
    // The recorder owns the layer, so the returned reference lasts as long as the recorder keeps
    // it, and the layer counts in ownedLayers.
    auto* layer = recorder.createOwnedLayer (length, LoopRecorder::freeLoopMemoryFullText, "");
    layer->sampleRate = rate;
    layer->frames = (int32_t) length;
    layer->bars = 2;
    layer->source = 3;
    // The ramp starts again every 4800 samples: sample 4000 is 0.833 on the left and -0.833 on the
    // right, and sample 191999 is 4799/4800. The opposite signs show up swapped or doubled
    // channels in a copy.
    for (int i = 0; i < (int) length; ++i)
    {
        layer->audio.setSample (0, i, (float) (i % 4800) / 4800.0f);
        layer->audio.setSample (1, i, -(float) (i % 4800) / 4800.0f);
    }
    // Stored straight into the slot, past the command ring, so the first command a test reads back
    // is the one its own operation posted.
    recorder.slots[slot].published.store (layer);
    return *layer;
}
} // namespace

//==============================================================================
TEST (LoopOperations, ArmingBuildsTheLayerWithItsLimitsAndTempo)
{
    struct Case
    {
        const char* name;
        int bars; double bpm; int steps; double sessionBpm;     // sessionBpm 0: no tempo set
        int expectedBars; int expectedSteps; double expectedBpm; int64_t expectedFrames;
    };
    // The expected frames are beats x 60 / bpm x 48000, with four beats to a bar. 4 bars at 120
    // are 16 beats, 8 s, 384000 samples; one bar at the set 90 bpm is 2.667 s, 128000. Where steps
    // are given they set the length in place of the bars, a quarter beat each: 20 steps are 5
    // beats, 2.5 s, 120000 samples, while bars stays 2.
    const Case cases[] {
        { "4 bars at 120", 4, 120.0, 0, 0.0, 4, 0, 120.0, 384000 },
        { "12 bars are 8", 12, 120.0, 0, 0.0, 8, 0, 120.0, 768000 },
        { "0 bars are 1", 0, 120.0, 0, 0.0, 1, 0, 120.0, 96000 },
        { "500 bpm is 400", 1, 500.0, 0, 0.0, 1, 0, 400.0, 28800 },
        { "5 bpm is 20", 1, 5.0, 0, 0.0, 1, 0, 20.0, 576000 },
        { "a set tempo wins", 1, 500.0, 0, 90.0, 1, 0, 90.0, 128000 },
        { "20 steps are 5 beats", 2, 120.0, 20, 0.0, 2, 20, 120.0, 120000 },
        { "40 steps are 32", 2, 120.0, 40, 0.0, 2, 32, 120.0, 192000 },
    };

    for (const auto& c : cases)
    {
        LoopRecorder recorder;
        // The tempo and its flag are set together; the rows with 0 leave both at their defaults,
        // so the tempo passed to armCapture is the one that gets limited.
        if (c.sessionBpm > 0.0)
        {
            recorder.sessionBpm.store (c.sessionBpm);
            recorder.tempoSet.store (true);
        }

        ASSERT_TRUE (recorder.armCapture (2, 1, c.bars, c.bpm, -1, c.steps, true, false)) << c.name;
        EXPECT_EQ (recorder.statusText, "Capture armed for the next bar.") << c.name;
        EXPECT_EQ (recorder.captureSlot.load(), 2) << c.name;

        const auto command = nextCommand (recorder);
        ASSERT_EQ (command.type, cmdArmCapture) << c.name;
        EXPECT_EQ (command.slot, 2);
        const auto* layer = command.layer;
        ASSERT_NE (layer, nullptr);
        EXPECT_EQ (layer->bars, c.expectedBars) << c.name;
        EXPECT_EQ (layer->sequenceSteps, c.expectedSteps) << c.name;
        EXPECT_DOUBLE_EQ (layer->bpm, c.expectedBpm) << c.name;
        EXPECT_EQ (layer->frames, c.expectedFrames) << c.name;
        EXPECT_EQ (layer->audio.getNumSamples(), c.expectedFrames) << c.name;
        EXPECT_EQ (layer->audio.getNumChannels(), 2);
        // The tail is half the loop, up to 384000 samples, 8 s at 48 kHz. The 400 bpm row gets
        // 14400; the 8-bar row, 768000 samples long, just reaches the limit.
        EXPECT_EQ (layer->tail.getNumSamples(), std::min<int64_t> (384000, c.expectedFrames / 2)) << c.name << ": synth loops keep a tail";
        EXPECT_TRUE (layer->waitNextBar);
        EXPECT_EQ (recorder.ownedLayers.size(), 1u);
    }
}

// Loop memory is counted in bytes, 8 for each sample position: two channels of 4-byte floats. That
// is why the sizes below are divided by 8 to get a length. Layers are made directly to use up the
// budget without arming anything.
TEST (LoopOperations, ALoopBeyondTheBudgetIsRefusedAndNothingIsKept)
{
    LoopRecorder recorder;

    // 167,772,160 bytes of loops already, then 8 bars at 20 bpm: 4,608,000
    // samples, 36,864,000 bytes more than the budget leaves.
    ASSERT_NE (recorder.createOwnedLayer (167772160 / 8, "", ""), nullptr);
    // The slot must still read -1 after the refusal, or the arms further down would be turned away
    // as a second capture and not for their size.
    EXPECT_FALSE (recorder.armCapture (0, 0, 8, 20.0, -1, 0, false, false));
    EXPECT_EQ (recorder.statusText, "Loop memory is full. Save a session, then use NEW or shorter loops.");
    EXPECT_EQ (recorder.ownedLayers.size(), 1u);
    EXPECT_EQ (recorder.captureSlot.load(), -1);
    EXPECT_EQ (nextCommand (recorder).type, -1);

    // A free loop has its own words for it.
    ASSERT_NE (recorder.createOwnedLayer (30000000 / 8, "", ""), nullptr);
    // 120 s at 48 kHz are 5,760,000 samples, 46,080,000 bytes on top of the 197,772,160 already
    // held.
    EXPECT_FALSE (recorder.armFreeLoop (0, 2, 120.0));
    EXPECT_EQ (recorder.statusText, "Loop memory is full. Save a session, then use NEW.");
    EXPECT_EQ (recorder.ownedLayers.size(), 2u);

    // What fits is still armed.
    EXPECT_TRUE (recorder.armCapture (0, 0, 1, 120.0, -1, 0, false, false));
}

// Arming alone blocks the other operations: the command still lies in the ring, untaken, while
// they are tried.
TEST (LoopOperations, ASecondArmAndEveryOtherOperationWaitForTheCapture)
{
    LoopRecorder recorder;
    // Slot 1 holds a loop that could be trimmed, so trimLoop is refused below because of the
    // capture and not because of an empty slot.
    publishLoop (recorder, 1, 96000);
    ASSERT_TRUE (recorder.armCapture (0, 3, 1, 120.0, -1, 0, false, true));
    // Counted after the arm: the published loop and the armed layer, two in all.
    const auto owned = recorder.ownedLayers.size();

    EXPECT_FALSE (recorder.armCapture (1, 3, 1, 120.0, -1, 0, false, false));
    EXPECT_EQ (recorder.statusText, "Finish or cancel the current capture first.");
    EXPECT_FALSE (recorder.armFreeLoop (1, 3, 10.0));
    EXPECT_FALSE (recorder.trimLoop (1, 0.0, 0.5));
    EXPECT_FALSE (recorder.editMidiNote (1, 0, -1, 60, 0));
    EXPECT_FALSE (recorder.replaceLayer (1, makeLoopLayer()));
    EXPECT_EQ (recorder.ownedLayers.size(), owned) << "no layer made";
    EXPECT_EQ (nextCommand (recorder).type, cmdArmCapture);
    EXPECT_EQ (nextCommand (recorder).type, -1) << "one command only";
}

// The slot gets a loop with a note before the ring is filled, so that the trim and the edit have
// valid input and get as far as posting. Each operation has by then made its layer and must undo
// that.
TEST (LoopOperations, AFailedPostFreesTheNewLayerAndLeavesTheRecorderAsItWas)
{
    LoopRecorder recorder;
    auto& loop = publishLoop (recorder, 0, 192000);
    addNote (loop.midi, 100, 0x90, 60, 100);
    fillCommandRing (recorder);
    const auto owned = recorder.ownedLayers.size();

    EXPECT_FALSE (recorder.armCapture (1, 0, 4, 120.0, -1, 0, false, false));
    EXPECT_EQ (recorder.statusText, "Please wait for audio to resume.");
    // A capture slot left set would also make the operations below stop at the check for a running
    // capture, before they reach the full ring.
    EXPECT_EQ (recorder.captureSlot.load(), -1) << "the next arm is not refused";
    EXPECT_EQ (recorder.publishedCapture.load(), nullptr);

    EXPECT_FALSE (recorder.armFreeLoop (1, 0, 10.0));
    EXPECT_FALSE (recorder.freeCaptureArmed.load());
    EXPECT_FALSE (recorder.trimLoop (0, 0.0, 0.5));
    EXPECT_FALSE (recorder.editMidiNote (0, 0, -1, 62, 0));
    EXPECT_FALSE (recorder.replaceLayer (0, makeLoopLayer()));
    EXPECT_EQ (recorder.statusText, "Please wait for audio to resume.");
    EXPECT_EQ (recorder.ownedLayers.size(), owned) << "every new layer freed";
}

// The capacity is the seconds at 48 kHz, held between 2 s and 120 s: 30 s give 1,440,000 samples,
// 1 s is raised to 96000 and 500 s is cut to 5,760,000.
TEST (LoopOperations, AFreeLoopIsArmedWithItsCapacityLimited)
{
    struct Case { double seconds; int64_t capacity; };
    const Case cases[] { { 30.0, 1440000 }, { 1.0, 96000 }, { 500.0, 5760000 } };
    for (const auto& c : cases)
    {
        LoopRecorder recorder;
        ASSERT_TRUE (recorder.armFreeLoop (3, 1, c.seconds));
        EXPECT_EQ (recorder.statusText, "Play when ready - recording starts on your first note.");
        EXPECT_TRUE (recorder.freeCaptureArmed.load());
        const auto command = nextCommand (recorder);
        ASSERT_EQ (command.type, cmdArmCapture);
        EXPECT_EQ (command.layer->audio.getNumSamples(), c.capacity) << c.seconds;
        EXPECT_TRUE (command.layer->freeLength);
        // A free loop has room for its audio but no length yet, so frames is 0 here although the
        // buffer is full size. Code that needs the capacity must ask the buffer.
        EXPECT_EQ (command.layer->frames, 0);
        EXPECT_EQ (command.layer->bars, 4);
        EXPECT_DOUBLE_EQ (command.layer->bpm, 120.0);
    }
}

//==============================================================================
TEST (LoopOperations, TrimmingCutsOrExtendsTheLoopWithItsNotes)
{
    // Both trim points are fractions of the published loop's length, and an end above 1 extends
    // it. No command is ever carried out in this test, so the slot keeps the 4 s loop and every
    // trim below starts from it, not from the result of the one before.
    LoopRecorder recorder;
    auto& loop = publishLoop (recorder, 1, 192000);         // 4 s
    addNote (loop.midi, 1000, 0x90, 60, 100);
    addNote (loop.midi, 100000, 0x80, 60, 0);
    addNote (loop.midi, 150000, 0x90, 64, 90);              // past a half-way cut: closed there
    // Marks the first note as a drum event, to see further down that a trim carries the mark over.
    loop.midi[0].notDrum = 0;

    // End fraction 3: 12 s, the last 8 s silent.
    ASSERT_TRUE (recorder.trimLoop (1, 0.0, 3.0));
    EXPECT_EQ (recorder.statusText, "Loop is now 12.00s. UNDO restores it.");
    auto command = nextCommand (recorder);
    ASSERT_EQ (command.type, cmdTrimLayer);
    EXPECT_EQ (command.slot, 1);
    const auto* longer = command.layer;
    EXPECT_EQ (longer->frames, 576000);
    EXPECT_EQ (longer->audio.getNumSamples(), 576000);
    EXPECT_FLOAT_EQ (longer->audio.getSample (0, 191999), loop.audio.getSample (0, 191999));
    EXPECT_FLOAT_EQ (longer->audio.getSample (1, 4000), loop.audio.getSample (1, 4000));
    EXPECT_EQ (longer->audio.getMagnitude (192000, 576000 - 192000), 0.0f);
    // The tempo follows from the bars: 4 bars are 16 beats, and 16 x 60 / 12 s is 80 bpm.
    EXPECT_EQ (longer->bars, 4);                              // 12 s: 4 bars at 80 bpm
    EXPECT_DOUBLE_EQ (longer->bpm, 80.0);
    EXPECT_EQ (longer->source, 3);
    EXPECT_DOUBLE_EQ (longer->origin, 0.0);
    // The peaks describe the new audio: the first lies over the ramp, number 511 in the silent
    // stretch.
    EXPECT_GT (longer->peaks[0].load(), 0.0f);
    EXPECT_EQ (longer->peaks[511].load(), 0.0f);

    // From half-way to the end: 2 s, the notes moved with it, the note still
    // on at the end closed at the last sample.
    ASSERT_TRUE (recorder.trimLoop (1, 0.5, 1.0));
    EXPECT_EQ (recorder.statusText, "Loop is now 2.00s. UNDO restores it.");
    const auto* second = nextCommand (recorder).layer;
    EXPECT_EQ (second->frames, 96000);
    EXPECT_FLOAT_EQ (second->audio.getSample (0, 0), loop.audio.getSample (0, 96000));
    ASSERT_GE (second->midi.size(), 3);
    EXPECT_EQ (second->midi[0].position, 4000);
    EXPECT_EQ (second->midi[1].position, 54000);
    EXPECT_EQ (second->midi[2].position, 95999);              // the note-off closing 64
    EXPECT_EQ (second->midi[2].data[0], 0x80);
    EXPECT_EQ (second->midi[2].data[1], 64);

    // The shortest end is 0.05 s after the start.
    ASSERT_TRUE (recorder.trimLoop (1, 0.0, 0.01));
    const auto* shortest = nextCommand (recorder).layer;
    EXPECT_EQ (shortest->frames, 2400);
    EXPECT_EQ (shortest->midi[0].position, 1000);
    EXPECT_EQ (shortest->midi[0].notDrum, 0);
    EXPECT_EQ (recorder.statusText, "Loop is now 0.05s. UNDO restores it.");

    // Nothing changes, nothing is said.
    recorder.statusText = "before";
    EXPECT_FALSE (recorder.trimLoop (1, 0.0, 1.0));
    EXPECT_FALSE (recorder.trimLoop (2, 0.0, 0.5)) << "an empty slot";
    EXPECT_EQ (recorder.statusText, "before");
    EXPECT_EQ (nextCommand (recorder).type, -1);
}

// The shortest trim has two limits, 0.05 s and 2048 samples. The first moves the end out, the
// second refuses the trim without a message.
TEST (LoopOperations, ALoopBelowTheShortestTrimIsLeftAlone)
{
    // 0.05 s at 32 kHz is 1600 samples, under 2048.
    LoopRecorder recorder;
    // The time is counted at the layer's own rate: 0.01 of 64000 is 640 samples, raised to 1600 at
    // 32 kHz, and refused. Half the loop is 32000 samples, well above both limits.
    publishLoop (recorder, 0, 64000, 32000.0);
    recorder.statusText = "before";
    EXPECT_FALSE (recorder.trimLoop (0, 0.0, 0.01));
    EXPECT_EQ (recorder.statusText, "before");
    EXPECT_TRUE (recorder.trimLoop (0, 0.0, 0.5)) << "a longer cut is made";
}

//==============================================================================
TEST (LoopOperations, EditingANoteGivesItsCopyTheNewPitchAndPosition)
{
    LoopRecorder recorder;
    auto& loop = publishLoop (recorder, 0, 96000);
    addNote (loop.midi, 1000, 0x91, 60, 100);               // 0: note-on
    addNote (loop.midi, 9000, 0x81, 60, 0);                 // 1: its note-off
    addNote (loop.midi, 2000, 0x90, 50, 100);               // 2: another note

    // The arguments after the slot are the index of the note-on, that of its note-off or -1, the
    // new pitch and the shift in samples. Each end is shifted and limited on its own: 1000 - 5000
    // stops at 0 while 9000 - 5000 gives 4000, so this note shrinks from 8000 samples to 4000.
    ASSERT_TRUE (recorder.editMidiNote (0, 0, 1, 67, -5000));
    EXPECT_EQ (recorder.statusText, "MIDI note edited. AUDIO keeps the original recording; UNDO restores the notes.");
    auto command = nextCommand (recorder);
    ASSERT_EQ (command.type, cmdEditLayer);
    const auto* edited = command.layer;
    ASSERT_EQ (edited->midi.size(), 3);
    EXPECT_EQ (edited->midi[0].data[1], 67);
    EXPECT_EQ (edited->midi[0].position, 0) << "not before the loop";
    EXPECT_EQ (edited->midi[1].data[1], 67);
    EXPECT_EQ (edited->midi[1].position, 4000);
    EXPECT_EQ (edited->midi[2].data[1], 50) << "other notes stay";
    EXPECT_FLOAT_EQ (edited->audio.getSample (1, 4000), loop.audio.getSample (1, 4000)) << "the audio as recorded";
    EXPECT_EQ (edited->frames, 96000);
    EXPECT_EQ (loop.midi[0].data[1], 60) << "the original is untouched";

    // Moved past the end: the last sample; a pitch above 127 is 127.
    ASSERT_TRUE (recorder.editMidiNote (0, 2, -1, 200, 500000));
    edited = nextCommand (recorder).layer;
    EXPECT_EQ (edited->midi[2].position, 95999);
    EXPECT_EQ (edited->midi[2].data[1], 127);

    // Deleting.
    ASSERT_TRUE (recorder.editMidiNote (0, 0, 1, -1, 0));
    edited = nextCommand (recorder).layer;
    EXPECT_EQ (edited->midi[0].size, 0);
    EXPECT_EQ (edited->midi[1].size, 0);
    EXPECT_EQ (edited->midi[2].size, 3);

    // An index outside the notes is refused without a message.
    recorder.statusText = "before";
    EXPECT_FALSE (recorder.editMidiNote (0, 3, -1, 60, 0));
    EXPECT_FALSE (recorder.editMidiNote (1, 0, -1, 60, 0)) << "an empty slot";
    EXPECT_EQ (recorder.statusText, "before");
}

// The note-off goes to the nearest later event, on or off, of the same channel and original pitch.
// For event 0 at 1000 that leaves 7000 and 9000, and the nearer is taken, so the note ends where
// it is struck again. The events are stored out of time order on purpose: the search has to
// compare positions, not indices.
TEST (LoopOperations, ANoteWithoutANoteOffGetsOneAtItsNextEventOrTheLoopEnd)
{
    LoopRecorder recorder;
    auto& loop = publishLoop (recorder, 0, 96000);
    addNote (loop.midi, 1000, 0x92, 60, 100);               // 0: never ended
    addNote (loop.midi, 500, 0x92, 60, 100);                // 1: an earlier event does not count
    addNote (loop.midi, 7000, 0x92, 60, 90);                // 2: the same note again, later
    addNote (loop.midi, 5000, 0x93, 60, 0);                 // 3: another channel
    addNote (loop.midi, 3000, 0x92, 61, 0);                 // 4: another note
    addNote (loop.midi, 2000, 0x92, 48, 100);               // 5: a note with nothing after it
    addNote (loop.midi, 9000, 0x82, 60, 0);                 // 6: later than 2
    loop.midi[0].notDrum = 0;

    ASSERT_TRUE (recorder.editMidiNote (0, 0, -1, 62, 0));
    const auto* edited = nextCommand (recorder).layer;
    ASSERT_EQ (edited->midi.size(), 8);
    // The note-off is appended after the seven stored events. It has the channel of its note-on,
    // 0x92 giving 0x82, and the new pitch 62, not the 60 that was used to find its place.
    const auto& added = edited->midi[7];
    EXPECT_EQ (added.position, 7000);
    EXPECT_EQ (added.data[0], 0x82);
    EXPECT_EQ (added.data[1], 62);
    EXPECT_EQ (added.data[2], 0);
    EXPECT_EQ (added.notDrum, 0) << "as its note-on";

    // Note 48 has no later event, so its note-off goes on the last sample, 96000 - 1. The edit
    // again starts from the published loop, which is why the new event is at index 7 once more.
    ASSERT_TRUE (recorder.editMidiNote (0, 5, -1, 49, 0));
    edited = nextCommand (recorder).layer;
    EXPECT_EQ (edited->midi[7].position, 95999);
    EXPECT_EQ (edited->midi[7].data[1], 49);

    // A deleted note needs no note-off.
    ASSERT_TRUE (recorder.editMidiNote (0, 5, -1, -1, 0));
    EXPECT_EQ (nextCommand (recorder).layer->midi.size(), 7);
}

//==============================================================================
TEST (LoopOperations, AReplacedLayerIsOwnedAndPostedOrFreed)
{
    LoopRecorder recorder;
    auto layer = makeLoopLayer();
    layer->audio.setSize (2, 4800);
    // Taken before the move, which leaves layer empty.
    auto* raw = layer.get();
    ASSERT_TRUE (recorder.replaceLayer (1, std::move (layer)));
    const auto command = nextCommand (recorder);
    EXPECT_EQ (command.type, cmdReplaceLayer);
    EXPECT_EQ (command.slot, 1);
    // The command carries only a plain pointer; the recorder's list is what keeps the layer alive
    // while the command waits.
    EXPECT_EQ (command.layer, raw);
    EXPECT_EQ (recorder.ownedLayers.size(), 1u);
    EXPECT_EQ (recorder.ownedLayers.size(), 1u);
    EXPECT_FALSE (recorder.replaceLayer (4, makeLoopLayer())) << "no such slot";
    // Slot 0 exists, so this refusal is for the missing layer alone.
    EXPECT_FALSE (recorder.replaceLayer (0, nullptr));
}

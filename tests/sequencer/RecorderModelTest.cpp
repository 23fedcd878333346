// The loop recorder's data: the fixed MIDI store, layers and their peaks,
// the command and retire rings, the owner list and the loop memory budget.
#include "sequencer/LoopRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
// The status byte carries the channel in its low four bits, so 0x92 is a note-on for channel index
// 2. The event has three bytes, and notDrum is 1 unless the caller marks a drum note with 0.
void addNote (MidiEventStore& store, int64_t at, int status, int note, int velocity, uint8_t notDrum = 1)
{
    const uint8_t bytes[3] { (uint8_t) status, (uint8_t) note, (uint8_t) velocity };
    store.add (at, bytes, 3, notDrum);
}

// The beats value doubles as a serial number: the ring tests post 0, 1, 2 and so on and read the
// order back from it.
RecorderCommand seekTo (double beats)
{
    RecorderCommand command;
    command.type = cmdSeekTransport;
    command.beats = beats;
    return command;
}

// A loop sample takes 8 bytes, a 4-byte float for left and right, so 201326592 bytes give 25165824
// samples.
int64_t samplesFor (int64_t bytes) { return bytes / LoopRecorder::bytesPerLoopSample; }
} // namespace

//==============================================================================
TEST (MidiEventStore, KeepsEventsOfOneToThreeBytesInArrivalOrder)
{
    MidiEventStore store;
    // Four bytes long, so that the call claiming size 4 still points at readable memory.
    const uint8_t bytes[4] { 0x90, 60, 100, 0 };
    // Sizes 0 and 4 lie just outside the range of 1 to 3. Both are dropped without a trace: the
    // first stored event is the one at 9, and overflow stays false, since that flag reports a full
    // store and not a malformed event.
    store.add (5, bytes, 0, 1);
    store.add (5, bytes, 4, 1);
    store.add (9, bytes, 3, 0);
    store.add (2, juce::MidiMessage::controllerEvent (2, 7, 99), 1);
    store.add (3, juce::MidiMessage::programChange (1, 4), 1);

    ASSERT_EQ (store.size(), 3);
    EXPECT_EQ (store[0].position, 9);
    EXPECT_EQ (store[0].size, 3);
    EXPECT_EQ (store[0].notDrum, 0);
    // Position 2 comes after 9: the store does not sort, so a reader can't assume rising
    // positions.
    EXPECT_EQ (store[1].position, 2);
    // JUCE counts channels from 1 and the status byte from 0, so channel 2 becomes 0xB1.
    EXPECT_EQ (store[1].data[0], 0xB1);
    EXPECT_EQ (store[2].size, 2);
    EXPECT_FALSE (store.overflow.load());
}

TEST (MidiEventStore, A32769thEventIsRefusedAndReported)
{
    MidiEventStore store;
    // The velocity runs from 1 to 127 and never reaches 0, which would turn a note-on into a
    // note-off. The store is therefore full of notes that are still on when they are closed
    // further down.
    for (int i = 0; i < MidiEventStore::capacity; ++i)
        addNote (store, i, 0x90, i % 128, 1 + i % 127);
    EXPECT_EQ (store.size(), 32768);
    EXPECT_FALSE (store.overflow.load());

    addNote (store, 99999, 0x80, 1, 0);
    EXPECT_EQ (store.size(), 32768);
    EXPECT_TRUE (store.overflow.load());
    EXPECT_EQ (store[32767].position, 32767) << "the first 32768 are kept";

    // Closing notes on a full store adds nothing and reports the overflow.
    store.overflow.store (false);
    // The flag was cleared just before, so a true afterwards can come from nothing but the
    // note-offs and pedal events that found no room.
    store.closeHangingNotes (40000);
    EXPECT_EQ (store.size(), 32768);
    EXPECT_TRUE (store.overflow.load());
}

TEST (MidiEventStore, ClosingHangingNotesEndsWhatIsStillOnThenLiftsTheSustainPedals)
{
    MidiEventStore store;
    addNote (store, 10, 0x90, 60, 100);         // on twice, off once: still on
    addNote (store, 20, 0x90, 60, 90);
    addNote (store, 30, 0x80, 60, 0);
    addNote (store, 40, 0x90, 60, 80);
    addNote (store, 11, 0x92, 64, 70);          // on, then off as a note-on of velocity 0
    addNote (store, 12, 0x92, 64, 0);
    addNote (store, 13, 0x99, 38, 127, 0);      // a drum note left on
    addNote (store, 14, 0x90, 50, 1);
    // Size 0 marks an event as deleted but leaves it in its place, so size() still counts it and
    // later indices do not shift. Here before becomes 8, with the deleted note 50 included.
    store[store.size() - 1].size = 0;           // deleted: not counted
    const int before = store.size();

    store.closeHangingNotes (1000);
    // The 2 are note 60 on channel 0 and note 38 on channel 9; the 16 are one pedal event per
    // channel. Note 60 gets a single off although two of its note-ons have none. From 8 events the
    // store grows to 26.
    ASSERT_EQ (store.size(), before + 2 + 16);

    // Channel by channel, note by note, at the end position - 1.
    EXPECT_EQ (store[before].data[0], 0x80);
    EXPECT_EQ (store[before].data[1], 60);
    EXPECT_EQ (store[before].data[2], 0);
    EXPECT_EQ (store[before].notDrum, 1);
    EXPECT_EQ (store[before].position, 999);
    // Channel index 9 follows channel 0, so the order is by channel and not by when the notes
    // began.
    EXPECT_EQ (store[before + 1].data[0], 0x89);
    EXPECT_EQ (store[before + 1].data[1], 38);
    EXPECT_EQ (store[before + 1].notDrum, 0) << "a drum note's off is a drum event";
    for (int channel = 0; channel < 16; ++channel)
    {
        // The pedal events follow both note-offs, at indices 10 to 25. They are written for all 16
        // channels, whether or not a pedal was pressed there.
        const auto& pedal = store[before + 2 + channel];
        EXPECT_EQ (pedal.data[0], 0xB0 + channel);
        EXPECT_EQ (pedal.data[1], 64);
        EXPECT_EQ (pedal.data[2], 0);
        // This holds for channel index 9 too: its note-off is marked as a drum event, its pedal
        // event is not.
        EXPECT_EQ (pedal.notDrum, 1);
    }
}

TEST (MidiEventStore, EndPositionsZeroAndOneCloseAtZero)
{
    // Closing places events at end - 1, which would be -1 for an end of 0. It is held at 0
    // instead, so ends 0 and 1 give the same positions.
    for (const int64_t end : { 0, 1 })
    {
        MidiEventStore store;
        addNote (store, 0, 0x90, 60, 100);
        store.closeHangingNotes (end);
        ASSERT_EQ (store.size(), 1 + 1 + 16);
        for (int i = 1; i < store.size(); ++i)
            EXPECT_EQ (store[i].position, 0) << "end " << end;
    }
}

TEST (MidiEventStore, HasNoteOnsCountsOnlyLiveNoteOnsWithVelocity)
{
    MidiEventStore store;
    EXPECT_FALSE (store.hasNoteOns());
    addNote (store, 0, 0x80, 60, 0);
    addNote (store, 0, 0x90, 60, 0);
    // A controller with value 127 looks like a loud note if the status byte is ignored.
    addNote (store, 0, 0xB0, 64, 127);
    EXPECT_FALSE (store.hasNoteOns());
    addNote (store, 0, 0x95, 61, 1);
    EXPECT_TRUE (store.hasNoteOns());
    // Index 3 is the note-on just added, the fourth event. Deleting it leaves three events that
    // don't count.
    store[3].size = 0;
    EXPECT_FALSE (store.hasNoteOns());
}

//==============================================================================
TEST (LoopLayer, DefaultsLengthsAndSettingsCopy)
{
    auto layer = makeLoopLayer();
    EXPECT_EQ (layer->audio.getNumChannels(), 0);
    EXPECT_EQ (layer->sampleRate, 48000.0);
    EXPECT_EQ (layer->bpm, 120.0);
    EXPECT_EQ (layer->bars, 4);
    EXPECT_EQ (layer->sequenceSlot, -1);
    EXPECT_EQ (layer->midi.size(), 0);
    // With no sequenceSteps set, the length comes from the bars: 4 bars of 4 beats.
    EXPECT_EQ (layer->lengthInBeats(), 16.0);
    // A step count takes precedence over the bars: 20 steps at four to the beat are 5 beats,
    // although bars is still 4.
    layer->sequenceSteps = 20;
    EXPECT_EQ (layer->lengthInBeats(), 5.0);

    layer->audio.setSize (2, 1000);
    // With frames at 0 the whole buffer counts as used; a positive value below its size cuts it
    // short.
    EXPECT_EQ (layer->usedLength(), 1000);
    layer->frames = 600;
    EXPECT_EQ (layer->usedLength(), 600);

    // The settings get values other than their defaults, so one that the copy misses shows up as a
    // default below.
    layer->source = 3;
    layer->origin = 4410.0;
    layer->waitNextBar = layer->hasTail = layer->freeLength = layer->startOnFirstNote = true;
    layer->sampleRate = 44100.0;
    layer->bpm = 91.0;
    layer->bars = 2;
    layer->sequenceSlot = 2;
    addNote (layer->midi, 0, 0x90, 60, 100);
    layer->peaks[0].store (0.5f);

    auto copy = makeLoopLayer();
    copy->copySettingsFrom (*layer);
    EXPECT_EQ (copy->sampleRate, 44100.0);
    EXPECT_EQ (copy->bpm, 91.0);
    EXPECT_EQ (copy->origin, 4410.0);
    EXPECT_EQ (copy->bars, 2);
    EXPECT_EQ (copy->source, 3);
    EXPECT_EQ (copy->sequenceSlot, 2);
    EXPECT_EQ (copy->sequenceSteps, 20);
    // The length is copied although the audio is not, so the copy says 600 frames while its buffer
    // is still empty.
    EXPECT_EQ (copy->frames, 600);
    EXPECT_TRUE (copy->waitNextBar && copy->hasTail && copy->freeLength && copy->startOnFirstNote);
    EXPECT_EQ (copy->audio.getNumChannels(), 0) << "no audio";
    EXPECT_EQ (copy->midi.size(), 0) << "no MIDI";
    EXPECT_EQ (copy->peaks[0].load(), 0.0f) << "no peaks";
}

TEST (LoopLayer, PeakBinsOfTwoMinutesAt192kHzStayInTheirBins)
{
    // 23,040,000 samples: n x bin overflows 32 bits. The samples sit in
    // zero pages the test never writes, except the few it marks.
    constexpr int n = 23040000;
    float* samples = static_cast<float*> (std::calloc ((size_t) n, sizeof (float)));
    ASSERT_NE (samples, nullptr);

    auto layer = makeLoopLayer();
    // The buffer refers to this memory and neither copies nor owns it. JUCE expects an array of
    // channel pointers, and &samples serves as an array of one.
    layer->audio.setDataToReferTo (&samples, 1, n);
    // A bin covers 45000 samples, so bin 300 starts at 13500000 and bin 511 at 22995000. The cast
    // has to come before the multiplication: in 32 bits n * bin already overflows from bin 94 on.
    const auto first = [] (int64_t bin) { return (int) ((int64_t) n * bin / 512); };
    // Negative, and still expected as 0.9: a peak is the largest magnitude, not the largest value.
    samples[first (511)] = -0.9f;           // first sample of the last bin
    samples[first (300) - 1] = 0.6f;        // last sample of bin 299
    samples[first (300)] = 0.3f;            // first of bin 300
    samples[n - 1] = 0.2f;

    layer->computePeakOverview();
    EXPECT_FLOAT_EQ (layer->peaks[511].load(), 0.9f);
    EXPECT_FLOAT_EQ (layer->peaks[299].load(), 0.6f);
    EXPECT_FLOAT_EQ (layer->peaks[300].load(), 0.3f);
    // A start of bin 511 rounded one sample too low would let the 0.9 show up here.
    EXPECT_FLOAT_EQ (layer->peaks[510].load(), 0.0f);
    EXPECT_FLOAT_EQ (layer->peaks[0].load(), 0.0f);

    // The layer lives on to the end of the test, so its buffer has to let go of the samples before
    // they are freed.
    layer->audio.setSize (0, 0);
    std::free (samples);
}

TEST (LoopLayer, PeaksFollowTheUsedLengthAndAreZeroForNoAudio)
{
    auto layer = makeLoopLayer();
    layer->computePeakOverview();
    EXPECT_EQ (layer->peaks[0].load(), 0.0f);

    layer->audio.setSize (2, 1024);
    layer->audio.clear();
    // With 512 used frames a bin holds exactly one sample. Were the whole 1024 divided instead,
    // sample 511 would land in bin 255.
    layer->frames = 512;
    // Set on the right channel alone, so the peak has to come from both channels.
    layer->audio.setSample (1, 511, -0.7f);     // last used sample: bin 511
    layer->audio.setSample (0, 600, 1.0f);      // beyond the used length
    layer->computePeakOverview();
    EXPECT_FLOAT_EQ (layer->peaks[511].load(), 0.7f);
    float highest = 0.0f;
    for (auto& peak : layer->peaks)
        highest = std::max (highest, peak.load());
    // The 1.0 at sample 600 would win if it had reached any bin.
    EXPECT_FLOAT_EQ (highest, 0.7f);
}

TEST (LoopLayer, OnlySynthSourcesKeepATail)
{
    struct Case { int source; int maxLength; int expected; };
    // Sources 1 and 3 get a tail of maxLength samples but at most 384000; 0 and 2 get none,
    // however long the loop.
    const Case cases[] {
        { 0, 100000, 0 }, { 2, 100000, 0 },
        { 1, 1000000, 384000 }, { 3, 1000000, 384000 },
        { 1, 1000, 1000 },
    };
    for (const auto& c : cases)
    {
        auto layer = makeLoopLayer();
        layer->source = c.source;
        layer->prepareTailBuffer (c.maxLength);
        EXPECT_EQ (layer->tail.getNumSamples(), c.expected) << "source " << c.source;
        EXPECT_EQ (layer->tail.getNumChannels(), c.expected > 0 ? 2 : 0) << "source " << c.source;
    }
}

//==============================================================================
TEST (LoopRecorder, StartsIdleWithItsWriterThreadRunning)
{
    LoopRecorder recorder;
    EXPECT_TRUE (recorder.isWriterRunning());
    EXPECT_EQ (recorder.writerThread.getThreadName(), "Meridane recording writer");
    EXPECT_EQ (recorder.captureSlot.load(), -1);
    EXPECT_EQ (recorder.sessionBpm.load(), 120.0);
    EXPECT_EQ (recorder.sampleRate.load(), 48000.0);
    EXPECT_EQ (recorder.takeState.load(), 0);
    EXPECT_EQ (recorder.completedSlot, -1);
    // A position of -1 stands for no fold waiting, and the largest 64-bit value for an end that no
    // transport position reaches.
    EXPECT_EQ (recorder.tailFold.foldPosition, -1);
    EXPECT_EQ (recorder.tailFold.endPosition, std::numeric_limits<int64_t>::max());
    for (auto& slot : recorder.slots)
    {
        EXPECT_EQ (slot.gain.load(), 0.8f);
        EXPECT_EQ (slot.smoothedGain, -1.0f);
        EXPECT_EQ (slot.muteFade, 1.0f);
        EXPECT_EQ (slot.published.load(), nullptr);
    }
}

TEST (LoopRecorder, The64thCommandIsRefusedWhileTheAudioDoesNotRun)
{
    LoopRecorder recorder;
    for (int i = 0; i < 63; ++i)
        ASSERT_TRUE (recorder.postCommand (seekTo (i))) << "command " << i;
    EXPECT_TRUE (recorder.statusText.isEmpty());

    // The refused command is not queued: the drain below finds the values 0 to 62 and no 63.
    EXPECT_FALSE (recorder.postCommand (seekTo (63)));
    EXPECT_EQ (recorder.statusText, "Please wait for audio to resume.");

    // One block drains them all, in order.
    std::vector<double> seen;
    RecorderCommand command;
    // The queue is popped directly here, in place of a block, so that the commands can be looked
    // at. pop returns false once the ring is empty.
    while (recorder.commandQueue.pop (command))
        seen.push_back (command.beats);
    ASSERT_EQ (seen.size(), 63u);
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ (seen[(size_t) i], i);
    EXPECT_TRUE (recorder.postCommand (seekTo (64)));
}

TEST (LoopRecorder, ABlockDrainsTheWholeCommandRing)
{
    LoopRecorder recorder;
    for (int round = 0; round < 5; ++round)     // the indices wrap
    {
        for (int i = 0; i < 63; ++i)
            ASSERT_TRUE (recorder.postCommand (seekTo (i)));
        // One call has to empty the ring. A single command left behind would make the 63rd post of
        // the next round fail.
        recorder.processCommands (0.0);
        EXPECT_EQ (recorder.commandQueue.size(), 0);
    }
}

TEST (LoopRecorder, RetiredLayersAreFreedByHousekeepingOnceEach)
{
    LoopRecorder recorder;
    auto* a = recorder.createOwnedLayer (1000, "full", "no memory");
    auto* b = recorder.createOwnedLayer (2000, "full", "no memory");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    // Both buffers count in full, 8 bytes a sample: 24000 bytes.
    EXPECT_EQ (recorder.ownedLoopBytes(), 3000 * 8);
    EXPECT_EQ (a->audio.getNumChannels(), 2);
    EXPECT_EQ (a->audio.getNumSamples(), 1000);

    // Null is accepted and queues nothing.
    recorder.retireLayer (nullptr);
    recorder.retireLayer (a);
    recorder.retireLayer (a);           // handed back twice: freed once
    EXPECT_EQ (recorder.ownedLayers.size(), 2u) << "nothing is freed on the audio thread";
    recorder.performHousekeeping();
    ASSERT_EQ (recorder.ownedLayers.size(), 1u);
    EXPECT_EQ (recorder.ownedLayers[0].get(), b);
    EXPECT_EQ (recorder.ownedLoopBytes(), 2000 * 8);
}

TEST (LoopRecorder, RetiringTheTailLayerEndsTheTailAndAFullRingKeepsTheLayer)
{
    LoopRecorder recorder;
    std::vector<LoopLayer*> layers;
    // One layer more than the 63 that the retire ring takes.
    for (int i = 0; i < 64; ++i)
        layers.push_back (recorder.createOwnedLayer (10, "full", "no memory"));

    // The first layer to be retired is also the one whose tail is being folded. The fold has to
    // drop its pointer at that moment, because housekeeping will free the layer.
    recorder.tailFold.layer = layers[0];
    recorder.tailFold.count = 99;
    recorder.tailFold.foldPosition = 5;
    for (auto* layer : layers)
        recorder.retireLayer (layer);
    EXPECT_EQ (recorder.tailFold.layer, nullptr);
    EXPECT_EQ (recorder.tailFold.count, 0);
    EXPECT_EQ (recorder.tailFold.foldPosition, -1);

    // 63 went back; the 64th stays owned (and counted) until the recorder goes.
    recorder.performHousekeeping();
    ASSERT_EQ (recorder.ownedLayers.size(), 1u);
    // The ring refused the last layer, so it was not freed, but the owner list still holds it.
    // Nothing leaks; its 80 bytes just keep counting against the budget.
    EXPECT_EQ (recorder.ownedLayers[0].get(), layers[63]);
    EXPECT_EQ (recorder.ownedLoopBytes(), 10 * 8);
}

TEST (LoopRecorder, TheBudgetAllowsExactly201326592BytesOfLoops)
{
    LoopRecorder recorder;
    const int64_t all = samplesFor (LoopRecorder::loopMemoryBudget);
    EXPECT_EQ (all, 25165824);
    EXPECT_TRUE (recorder.loopMemoryAllows (all));
    EXPECT_FALSE (recorder.loopMemoryAllows (all + 1));
    EXPECT_FALSE (recorder.loopMemoryAllows (-1));
    // Multiplied by 8 bytes this exceeds 64 bits, so the check must not let the product wrap round
    // to something that seems to fit.
    EXPECT_FALSE (recorder.loopMemoryAllows (std::numeric_limits<int64_t>::max() / 4));

    // Leaves room for exactly 1000 more samples, which the checks below probe from both sides.
    auto* big = recorder.createOwnedLayer (all - 1000, LoopRecorder::loopMemoryFullText, "no memory");
    ASSERT_NE (big, nullptr);
    EXPECT_TRUE (recorder.loopMemoryAllows (1000));
    EXPECT_FALSE (recorder.loopMemoryAllows (1001));

    // Making a layer keeps to the budget, whoever makes it.
    EXPECT_EQ (recorder.createOwnedLayer (1001, LoopRecorder::loopMemoryFullText, "no memory"), nullptr);
    EXPECT_EQ (recorder.statusText, "Loop memory is full. Save a session, then use NEW or shorter loops.");
    EXPECT_EQ (recorder.ownedLayers.size(), 1u);

    // The second way in: this layer already has its audio when it is offered, so adoptLayer has to
    // measure the buffer it is given.
    auto made = makeLoopLayer();
    made->audio.setSize (2, 1001);
    // Emptied so that the text checked next can only come from adoptLayer, not from the refusal
    // before it.
    recorder.statusText = {};
    // The pointer is moved in either way. On refusal the caller gets null and the owner list stays
    // as it was.
    EXPECT_EQ (recorder.adoptLayer (std::move (made), LoopRecorder::freeLoopMemoryFullText), nullptr);
    EXPECT_EQ (recorder.statusText, "Loop memory is full. Save a session, then use NEW.");
    EXPECT_EQ (recorder.ownedLayers.size(), 1u);

    auto fits = makeLoopLayer();
    fits->audio.setSize (2, 1000);
    EXPECT_NE (recorder.adoptLayer (std::move (fits), LoopRecorder::freeLoopMemoryFullText), nullptr);
    // 25164824 + 1000 samples fill the budget to the last byte, which is still allowed.
    EXPECT_EQ (recorder.ownedLoopBytes(), LoopRecorder::loopMemoryBudget);

    // A failed post gives the layer back at once; housekeeping of a retired
    // one frees its share too.
    recorder.discardLayer (recorder.ownedLayers.back().get());
    // The discarded layer was the one adopted last, and its room is back without housekeeping. A
    // retired layer keeps its share until performHousekeeping has run.
    EXPECT_TRUE (recorder.loopMemoryAllows (1000));
    recorder.retireLayer (big);
    recorder.performHousekeeping();
    EXPECT_EQ (recorder.ownedLoopBytes(), 0);
}

TEST (LoopRecorder, CancellingACaptureRestoresTheFreezeFlagsAndHandsTheLayerBack)
{
    LoopRecorder recorder;
    auto* layer = recorder.createOwnedLayer (100, "full", "no memory");
    // The state of a running capture is set by hand. The same layer is held as captureLayer, as
    // publishedCapture and by the tail fold, and cancelling has to clear all three before the
    // layer can be freed.
    recorder.captureLayer = layer;
    recorder.publishedCapture.store (layer);
    recorder.captureSlot.store (2);
    recorder.captureProgress.store (0.5f);
    recorder.freeCaptureArmed.store (true);
    // The live flags are the reverse of what should come back: drums are saved as on and live off,
    // the synth is saved as off by default and live on. Flags that were merely cleared or left
    // alone would fail the checks.
    recorder.savedFreezeDrums = true;
    recorder.freezeSynth.store (true);
    recorder.tailFold.layer = layer;

    recorder.cancelCapture();
    EXPECT_EQ (recorder.captureLayer, nullptr);
    EXPECT_EQ (recorder.publishedCapture.load(), nullptr);
    EXPECT_EQ (recorder.captureSlot.load(), -1);
    EXPECT_EQ (recorder.captureProgress.load(), 0.0f);
    EXPECT_FALSE (recorder.freeCaptureArmed.load());
    EXPECT_TRUE (recorder.freezeDrums.load());
    EXPECT_FALSE (recorder.freezeSynth.load());
    EXPECT_EQ (recorder.tailFold.layer, nullptr);

    recorder.performHousekeeping();
    // Empty only after housekeeping has run: cancelling hands the layer to the retire ring.
    EXPECT_TRUE (recorder.ownedLayers.empty());

    // Without a capture the freeze flags stay as they are.
    recorder.freezeSynth.store (true);
    // captureSlot is -1 by now. A second restore would switch freezeSynth off again, as the first
    // call did.
    recorder.cancelCapture();
    EXPECT_TRUE (recorder.freezeSynth.load());
}

TEST (LoopRecorder, PreparingRescalesTheTransportAndStopsARunningTake)
{
    LoopRecorder recorder;
    recorder.prepare (48000.0, 512);
    // One second at 48 kHz. After the change to 96 kHz the same moment lies at sample 96000.
    recorder.transportPosition = 48000;

    juce::WavAudioFormat wav;
    auto* writer = wav.createWriterFor (new juce::MemoryOutputStream(), 48000.0, 2, 24, {}, 0);
    ASSERT_NE (writer, nullptr);
    // The threaded writer takes over the WAV writer, which in turn owns the memory stream.
    // takeWriter owns the whole chain, while activeTakeWriter below is a bare pointer to it.
    recorder.takeWriter = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (writer, recorder.writerThread, 8192);
    recorder.activeTakeWriter = recorder.takeWriter.get();
    recorder.takeState.store (1);
    recorder.takeMidi = makeMidiEventStore();
    // Left without a note-off, so stopping the take has to close it.
    addNote (*recorder.takeMidi, 100, 0x90, 60, 100);
    recorder.takeSamples.store (4800);

    recorder.prepare (96000.0, 256);
    EXPECT_EQ (recorder.transportPosition, 96000);
    EXPECT_EQ (recorder.sampleRate.load(), 96000.0);
    // The bare pointer is cleared and the state goes from 1 to 2, so no block can go on writing a
    // file made for 48 kHz at the new rate.
    EXPECT_EQ (recorder.activeTakeWriter, nullptr);
    EXPECT_EQ (recorder.takeState.load(), 2);
    ASSERT_EQ (recorder.takeMidi->size(), 1 + 1 + 16);
    // The take ends at 4800, so the note is closed at 4799. Unlike the transport, the take's
    // positions are not rescaled: they stay in samples of the rate it was recorded at.
    EXPECT_EQ ((*recorder.takeMidi)[1].position, 4799);
    // The recorder closes the take writer when it goes.
}

TEST (LoopRecorder, ClearingHeldNotesEmptiesTheMatrix)
{
    LoopRecorder recorder;
    recorder.heldNotes[0][60] = 0.5f;
    // The last cell of the matrix, 16 channels by 128 notes, so a clear that stops short is
    // noticed.
    recorder.heldNotes[15][127] = 1.0f;
    recorder.clearHeldNotes();
    for (auto& channel : recorder.heldNotes)
        for (const float velocity : channel)
            EXPECT_EQ (velocity, 0.0f);
}

// Standard MIDI files of takes, layers and sessions: what the writer leaves is
// read back with an independent reader (Python's mido) and byte by byte, and
// the reader is fed files that mido wrote, damaged files and files too big
// for the store.
#include "sequencer/MidiEventStore.h"
#include "tests/support/RunPython.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

void add (MidiEventStore& store, int64_t at, int status, int data1, int data2, uint8_t notDrum = 1)
{
    const uint8_t bytes[3] { (uint8_t) status, (uint8_t) data1, (uint8_t) data2 };
    store.add (at, bytes, 3, notDrum);
}

// What mido finds in a file: "type ticks tracks" on the first line, then one
// line per message of every track: track, absolute tick, and the message as
// mido names it with its values.
juce::StringArray readWithMido (const juce::File& file)
{
    return juce::StringArray::fromLines (runPython ({ "-c",
        "import sys, mido\n"
        "f = mido.MidiFile(sys.argv[1])\n"
        "print(f.type, f.ticks_per_beat, len(f.tracks))\n"
        "for t, track in enumerate(f.tracks):\n"
        "    tick = 0\n"
        "    for m in track:\n"
        "        tick += m.time\n"
        "        if m.type == 'set_tempo': v = str(m.tempo)\n"
        "        elif m.type in ('note_on', 'note_off'): v = '%d %d %d' % (m.channel, m.note, m.velocity)\n"
        "        elif m.type == 'control_change': v = '%d %d %d' % (m.channel, m.control, m.value)\n"
        "        else: v = '-'\n"
        "        print(t, tick, m.type, v)\n",
        file.getFullPathName() }));
}

// mido writes a file from a script that fills `f` (a MidiFile).
void writeWithMido (const juce::File& file, const char* script)
{
    const auto out = runPython ({ "-c",
        juce::String ("import sys, mido\nfrom mido import Message, MetaMessage, MidiFile, MidiTrack\n") + script
            + "\nf.save(sys.argv[1])\nprint('saved')\n",
        file.getFullPathName() });
    ASSERT_EQ (out, "saved");
}

std::vector<uint8_t> bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto* begin = static_cast<const uint8_t*> (data.getData());
    return { begin, begin + data.getSize() };
}

// The track's events after the tempo event, up to the end.
std::vector<uint8_t> trackEvents (const std::vector<uint8_t>& file)
{
    return { file.begin() + 22 + 7, file.end() };
}
} // namespace

//==============================================================================
TEST (MidiFiles, HeaderTempoAndTicksAreWhatAnotherReaderFinds)
{
    ScratchFolder scratch ("meridane-midi");
    const auto file = scratch / "take.mid";

    MidiEventStore store;
    add (store, 24000, 0x90, 60, 100);
    add (store, 48000, 0x80, 60, 0);
    ASSERT_TRUE (store.writeMidiFile (file, 48000.0, 120.0));

    const auto bytes = bytesOf (file);
    const std::vector<uint8_t> header { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xC0, 'M', 'T', 'r', 'k' };
    ASSERT_GT (bytes.size(), 29u);
    EXPECT_EQ (std::vector<uint8_t> (bytes.begin(), bytes.begin() + 18), header);
    const std::vector<uint8_t> tempo { 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 };
    EXPECT_EQ (std::vector<uint8_t> (bytes.begin() + 22, bytes.begin() + 29), tempo) << "500000 microseconds a quarter";
    const auto trackLength = (size_t) ((bytes[18] << 24) | (bytes[19] << 16) | (bytes[20] << 8) | bytes[21]);
    EXPECT_EQ (trackLength, bytes.size() - 22);

    // 24000 samples at 48 kHz and 120 bpm are half a second: one quarter.
    EXPECT_EQ (readWithMido (file), juce::StringArray ({ "1 960 1", "0 0 set_tempo 500000", "0 960 note_on 0 60 100",
                                                         "0 1920 note_off 0 60 0", "0 1920 end_of_track -" }));

    // Other tempi, as another program reads their tempo and ticks.
    struct Case { double bpm; const char* tempoLine; const char* noteLine; };
    const Case cases[] {
        { 90.0, "0 0 set_tempo 666667", "0 720 note_on 0 60 100" },      // half a second is 0.75 of a quarter
        { 137.5, "0 0 set_tempo 436364", "0 1100 note_on 0 60 100" },
        { 400.0, "0 0 set_tempo 150000", "0 3200 note_on 0 60 100" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (store.writeMidiFile (file, 48000.0, c.bpm));
        const auto lines = readWithMido (file);
        ASSERT_GE (lines.size(), 3) << c.bpm;
        EXPECT_EQ (lines[1], c.tempoLine);
        EXPECT_EQ (lines[2], c.noteLine);
    }
}

TEST (MidiFiles, ARepeatedNoteOnIsEndedFirstAndRepeatedStatusBytesAreLeftOut)
{
    ScratchFolder scratch ("meridane-midi");
    const auto file = scratch / "notes.mid";

    MidiEventStore store;
    add (store, 0, 0x90, 60, 100);
    add (store, 0, 0x90, 64, 100);
    add (store, 4800, 0x90, 60, 90);        // 60 again, still sounding
    add (store, 9600, 0x80, 60, 0);
    add (store, 9600, 0x80, 64, 0);
    add (store, 9600, 0x91, 60, 0);         // velocity 0 on another channel: a note-off there
    add (store, 9600, 0x91, 60, 80);        // so this one needs none
    ASSERT_TRUE (store.writeMidiFile (file, 48000.0, 120.0));

    // 4800 samples are 192 ticks (0x81 0x40 as a variable-length delta).
    const std::vector<uint8_t> expected {
        0x00, 0x90, 60, 100,
        0x00, 64, 100,                      // running status
        0x81, 0x40, 0x80, 60, 0,            // the inserted note-off, before the repeated note-on
        0x00, 0x90, 60, 90,
        0x81, 0x40, 0x80, 60, 0,
        0x00, 64, 0,
        0x00, 0x91, 60, 0,
        0x00, 60, 80,
        0x00, 0xFF, 0x2F, 0x00 };
    EXPECT_EQ (trackEvents (bytesOf (file)), expected);

    EXPECT_EQ (readWithMido (file), juce::StringArray ({ "1 960 1", "0 0 set_tempo 500000",
                                                         "0 0 note_on 0 60 100", "0 0 note_on 0 64 100",
                                                         "0 192 note_off 0 60 0", "0 192 note_on 0 60 90",
                                                         "0 384 note_off 0 60 0", "0 384 note_off 0 64 0",
                                                         "0 384 note_on 1 60 0", "0 384 note_on 1 60 80",
                                                         "0 384 end_of_track -" }));
}

TEST (MidiFiles, TicksRoundHalvesToEvenAndEqualTicksKeepTheStoredOrder)
{
    ScratchFolder scratch ("meridane-midi");
    const auto file = scratch / "ticks.mid";

    // 3840 Hz at 120 bpm: half a tick a sample. Stored out of time order,
    // with events that are no channel message or were deleted.
    MidiEventStore store;
    add (store, 7, 0xB0, 7, 4);             // tick 3.5 -> 4
    add (store, 5, 0xB0, 7, 3);             // 2.5 -> 2
    add (store, 1, 0xB0, 7, 1);             // 0.5 -> 0
    add (store, 3, 0xB0, 7, 2);             // 1.5 -> 2
    add (store, 3, 0xB0, 1, 9);             // same tick as the one before: after it
    add (store, 2, 0xB0, 1, 5);
    store[5].size = 0;                      // deleted
    const uint8_t clock[1] { 0xF8 };
    store.add (4, clock, 1, 1);
    const uint8_t reset[1] { 0xFF };        // written raw it would start a meta event
    store.add (4, reset, 1, 1);
    ASSERT_TRUE (store.writeMidiFile (file, 3840.0, 120.0));

    EXPECT_EQ (readWithMido (file), juce::StringArray ({ "1 960 1", "0 0 set_tempo 500000",
                                                         "0 0 control_change 0 7 1", "0 2 control_change 0 7 2",
                                                         "0 2 control_change 0 1 9", "0 2 control_change 0 7 3",
                                                         "0 4 control_change 0 7 4", "0 4 end_of_track -" }));
}

TEST (MidiFiles, AFailedWriteKeepsTheFileThatWasThere)
{
    ScratchFolder scratch ("meridane-midi");
    const auto file = scratch / "loop-1.mid";
    ASSERT_TRUE (file.replaceWithText ("the saved loop"));

    MidiEventStore store;
    add (store, 0, 0x90, 60, 100);
    EXPECT_FALSE (store.writeMidiFile (file, 0.0, 120.0)) << "no sample rate, nothing to write";
    EXPECT_EQ (file.loadFileAsString(), "the saved loop");
    EXPECT_FALSE (store.writeMidiFile ((scratch / "gone").getChildFile ("x.mid"), 48000.0, 120.0));
    EXPECT_FALSE (store.writeMidiFile (juce::File(), 48000.0, 120.0));

    ASSERT_TRUE (store.writeMidiFile (file, 48000.0, 120.0));
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary left beside it";
}

//==============================================================================
TEST (MidiFiles, ReadingTakesEachTrackInTurnAtItsTimeInSamples)
{
    ScratchFolder scratch ("meridane-midi");
    const auto file = scratch / "other.mid";

    // 480 ticks a quarter; 120 bpm, then 60 bpm from tick 960 (one
    // second). The second track holds drums on channel 10 and a controller.
    writeWithMido (file,
        "f = MidiFile(type=1, ticks_per_beat=480)\n"
        "a = MidiTrack(); b = MidiTrack(); f.tracks += [a, b]\n"
        "a.append(MetaMessage('set_tempo', tempo=500000, time=0))\n"
        "a.append(Message('note_on', channel=0, note=60, velocity=100, time=480))\n"
        "a.append(MetaMessage('set_tempo', tempo=1000000, time=480))\n"
        "a.append(Message('sysex', data=[1, 2, 3], time=0))\n"
        "a.append(MetaMessage('text', text='hello', time=0))\n"
        "a.append(Message('note_off', channel=0, note=60, velocity=0, time=480))\n"
        "b.append(Message('note_on', channel=9, note=36, velocity=127, time=0))\n"
        "b.append(Message('pitchwheel', channel=2, pitch=0, time=960))\n"
        "b.append(Message('control_change', channel=3, control=64, value=127, time=960))\n");

    MidiEventStore store;
    add (store, 5, 0x90, 1, 1);             // what was there goes
    ASSERT_TRUE (store.readMidiFile (file, 48000.0));

    struct Expected { int64_t position; uint8_t status, data1; int size; uint8_t notDrum; };
    const Expected expected[] {
        { 24000, 0x90, 60, 3, 1 },          // a quarter at 120 bpm
        { 96000, 0x80, 60, 3, 1 },          // two quarters at 120, then one at 60 bpm
        { 0, 0x99, 36, 3, 0 },              // the second track after the first
        { 48000, 0xE2, 0, 3, 1 },
        { 144000, 0xB3, 64, 3, 1 },
    };
    ASSERT_EQ (store.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (store[i].position, expected[i].position) << i;
        EXPECT_EQ (store[i].data[0], expected[i].status) << i;
        EXPECT_EQ (store[i].data[1], expected[i].data1) << i;
        EXPECT_EQ (store[i].size, expected[i].size) << i;
        EXPECT_EQ (store[i].notDrum, expected[i].notDrum) << i;
    }
    EXPECT_FALSE (store.overflow.load());
}

TEST (MidiFiles, WhatIsWrittenReadsBackAtTheSamePositions)
{
    ScratchFolder scratch ("meridane-midi");
    const auto file = scratch / "round.mid";

    // Positions on whole ticks (25 samples a tick at 48 kHz and 120 bpm).
    MidiEventStore store;
    add (store, 0, 0x90, 60, 100);
    add (store, 25, 0x99, 38, 90, 0);
    add (store, 2500, 0x89, 38, 0, 0);
    add (store, 24000, 0xB0, 64, 127);
    add (store, 96000, 0x80, 60, 0);
    ASSERT_TRUE (store.writeMidiFile (file, 48000.0, 120.0));

    MidiEventStore back;
    ASSERT_TRUE (back.readMidiFile (file, 48000.0));
    ASSERT_EQ (back.size(), store.size());
    for (int i = 0; i < store.size(); ++i)
    {
        EXPECT_EQ (back[i].position, store[i].position) << i;
        EXPECT_EQ (std::vector<uint8_t> (back[i].data, back[i].data + 3), std::vector<uint8_t> (store[i].data, store[i].data + 3)) << i;
        EXPECT_EQ (back[i].notDrum, store[i].notDrum) << i;
    }

    // At another rate the same times come back in its samples.
    ASSERT_TRUE (back.readMidiFile (file, 44100.0));
    EXPECT_EQ (back[3].position, 22050);
    EXPECT_EQ (back[4].position, 88200);
}

TEST (MidiFiles, TimesFollowEveryTempoChangeAsTheFrameworkReckonsThem)
{
    // Many tempo changes and time signatures over two tracks, some at the
    // same tick: the reader must place every event where the framework's own
    // conversion puts it.
    juce::MidiMessageSequence first, second;
    juce::Random random (7);
    for (int i = 0; i < 400; ++i)
    {
        const double tick = (double) (i * 37 % 5000);
        if (i % 3 == 0)
        {
            first.addEvent (juce::MidiMessage::tempoMetaEvent (200000 + random.nextInt (900000)), tick);
            if (i % 2 == 0)             // a second tempo at the same tick, in the other track: it wins
                second.addEvent (juce::MidiMessage::tempoMetaEvent (200000 + random.nextInt (900000)), tick);
        }
        else if (i % 7 == 0)
            second.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3, 4), tick);
        else
            (i % 2 == 0 ? first : second).addEvent (juce::MidiMessage::controllerEvent (1 + i % 4, 7, i % 128), tick + random.nextInt (40));
    }
    first.sort();
    second.sort();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (240);
    midi.addTrack (first);
    midi.addTrack (second);
    juce::MemoryOutputStream out;
    ASSERT_TRUE (midi.writeTo (out, 1));

    juce::MidiFile reference;
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    ASSERT_TRUE (reference.readFrom (in, false));
    reference.convertTimestampTicksToSeconds();
    std::vector<int64_t> expected;
    for (int t = 0; t < reference.getNumTracks(); ++t)
        for (const auto* holder : *reference.getTrack (t))
            if (! holder->message.isMetaEvent())
                expected.push_back (std::llround (holder->message.getTimeStamp() * 44100.0));

    MidiEventStore store;
    ASSERT_TRUE (store.readMidiFileData (out.getData(), out.getDataSize(), 44100.0));
    ASSERT_EQ (store.size(), (int) expected.size());
    for (int i = 0; i < store.size(); ++i)
        ASSERT_EQ (store[i].position, expected[(size_t) i]) << i;
}

TEST (MidiFiles, DamagedAndOversizedFilesAreRefusedAndTheStoreKeepsItsEvents)
{
    ScratchFolder scratch ("meridane-midi");
    MidiEventStore good;
    add (good, 0, 0x90, 60, 100);
    add (good, 4800, 0x80, 60, 0);
    const auto data = good.toMidiFileData (48000.0, 120.0);
    const auto* bytes = static_cast<const char*> (data.getData());

    juce::MemoryBlock huge;
    huge.append (bytes, data.getSize());
    huge.setSize ((size_t) MidiEventStore::maxMidiFileBytes + 1, true);

    struct Case { const char* name; juce::MemoryBlock contents; };
    const Case cases[] {
        { "empty", {} },
        { "not MIDI", juce::MemoryBlock ("RIFFxxxxWAVEfmt ", 16) },
        { "header only", juce::MemoryBlock (bytes, 14) },
        { "cut in the track", juce::MemoryBlock (bytes, data.getSize() - 5) },
        { "over the size limit", huge },
    };

    for (const auto& c : cases)
    {
        const auto file = scratch / "damaged.mid";
        ASSERT_TRUE (file.replaceWithData (c.contents.getData(), c.contents.getSize())) << c.name;

        MidiEventStore store;
        add (store, 7, 0xB0, 1, 2);
        EXPECT_FALSE (store.readMidiFile (file, 48000.0)) << c.name;
        ASSERT_EQ (store.size(), 1) << c.name;
        EXPECT_EQ (store[0].position, 7) << c.name;
    }

    MidiEventStore store;
    EXPECT_FALSE (store.readMidiFile (scratch / "missing.mid", 48000.0));
    EXPECT_FALSE (store.readMidiFile (scratch.folder, 48000.0));
    const auto file = scratch / "good.mid";
    ASSERT_TRUE (good.writeMidiFile (file, 48000.0, 120.0));
    EXPECT_FALSE (store.readMidiFile (file, 0.0)) << "no sample rate to place events at";
    EXPECT_TRUE (store.readMidiFile (file, 48000.0));
}

TEST (MidiFiles, AFileWithMoreEventsThanTheStoreKeepsTheFirstAndSaysSo)
{
    // 40,000 note-ons a tick apart, written by hand in running status.
    juce::MemoryOutputStream track;
    track.writeByte (0);
    track.writeByte ((char) 0x90);
    track.writeByte (60);
    track.writeByte (100);
    for (int i = 1; i < 40000; ++i)
    {
        track.writeByte (1);
        track.writeByte ((char) (i % 128));
        track.writeByte (100);
    }
    const char endOfTrack[] { 0, (char) 0xFF, 0x2F, 0 };
    track.write (endOfTrack, 4);

    juce::MemoryOutputStream file;
    file.write ("MThd", 4);
    file.writeIntBigEndian (6);
    file.writeShortBigEndian (0);
    file.writeShortBigEndian (1);
    file.writeShortBigEndian (960);
    file.write ("MTrk", 4);
    file.writeIntBigEndian ((int) track.getDataSize());
    file << track.getMemoryBlock();

    MidiEventStore store;
    EXPECT_FALSE (store.readMidiFileData (file.getData(), file.getDataSize(), 48000.0));
    EXPECT_EQ (store.size(), MidiEventStore::capacity);
    EXPECT_TRUE (store.overflow.load());
    EXPECT_EQ (store[32767].data[1], 32767 % 128) << "the first 32768 are kept";
    EXPECT_EQ (store[32767].position, 32767 * 25);
}

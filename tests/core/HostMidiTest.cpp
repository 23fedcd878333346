// Whatever MIDI the host sends, the audio thread takes no memory for it and
// takes no lock but the on-screen keyboard state's: long system-exclusive
// messages, every other kind of message, thousands of events in one 32-sample
// sub-block; what is more than the block's storage holds is dropped from the
// end and counted. The keyboard state still sees the host's notes, and the
// notes played on it still play.
#include "tests/core/OfflineProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Slot = RawParameterTable::Slot;

// An LFO on the cutoff: the synth then renders in sub-blocks of 32.
void modulateInSubBlocks (CorvaneProcessor& p)
{
    setRaw (p, Slot::mtx1Src, 1.0f);
    setRaw (p, Slot::mtx1Depth, 1.0f);
    setRaw (p, Slot::mtx1Dest, 1.0f);
}

juce::MidiMessage systemExclusive (int length)
{
    std::vector<juce::uint8> bytes ((size_t) length);
    for (int i = 0; i < length; ++i)
        bytes[(size_t) i] = (juce::uint8) (i % 127);
    return juce::MidiMessage::createSysExMessage (bytes.data(), length);
}

// Appends an event after the others (their times are not later), writing the
// buffer's own layout directly: addEvent searches the whole buffer for the
// place of every event, which takes long for tens of thousands of them.
void append (juce::MidiBuffer& midi, const juce::MidiMessage& message, int position)
{
    const auto time = (juce::int32) position;
    const auto length = (juce::uint16) message.getRawDataSize();
    midi.data.addArray (reinterpret_cast<const juce::uint8*> (&time), (int) sizeof (time));
    midi.data.addArray (reinterpret_cast<const juce::uint8*> (&length), (int) sizeof (length));
    midi.data.addArray (message.getRawData(), message.getRawDataSize());
}

struct Counted
{
    long allocations = 0, releases = 0, locks = 0;
};

Counted processCounted (CorvaneProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    ScopedAllocationCount heap;
    ScopedLockCount lockCount;
    p.processBlock (buffer, midi);
    return { heap.allocations(), heap.releases(), lockCount.locks() };
}
} // namespace

TEST (HostMidi, EveryKindOfMessageAndLongSystemExclusiveTakeNoMemory)
{
    for (bool subBlocks : { false, true })
    {
        auto p = preparedProcessor (48000.0, 512);
        if (subBlocks)
            modulateInSubBlocks (*p);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (200000);

        Counted total;
        const int blocks = 24;
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            midi.addEvent (systemExclusive (300), 3);
            midi.addEvent (systemExclusive (60000), 40);
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + b, 0.8f), 50);
            midi.addEvent (juce::MidiMessage::pitchWheel (1 + b % 3, 8192 + 100 * b), 70);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, b), 80);
            midi.addEvent (juce::MidiMessage::controllerEvent (2, 74, b), 90);
            midi.addEvent (juce::MidiMessage::channelPressureChange (1, b), 100);
            midi.addEvent (juce::MidiMessage::aftertouchChange (1, 40 + b, 64), 110);
            midi.addEvent (juce::MidiMessage::programChange (1, 5), 120);
            midi.addEvent (juce::MidiMessage::midiClock(), 130);
            midi.addEvent (systemExclusive (9), 200);
            midi.addEvent (juce::MidiMessage::noteOff (1, 39 + b), 300);
            midi.addEvent (juce::MidiMessage::allNotesOff (1), b == blocks - 1 ? 500 : 511);

            const auto c = processCounted (*p, buffer, midi);
            total.allocations += c.allocations;
            total.releases += c.releases;
            total.locks += c.locks;
            EXPECT_EQ (midi.getNumEvents(), 0) << "the host's buffer comes back empty";
        }

        EXPECT_EQ (total.allocations, 0) << (subBlocks ? "in sub-blocks" : "whole blocks");
        EXPECT_EQ (total.releases, 0) << (subBlocks ? "in sub-blocks" : "whole blocks");
        if (LockCounter::available())
        {
            EXPECT_EQ (total.locks, blocks) << "the on-screen keyboard state's own lock, once a block";
        }
        EXPECT_EQ (p->hostMidi.dropped.load(), 0);
        if (subBlocks)
        {
            EXPECT_GT (p->modulation.getNumDeferred(), 0) << "the synth rendered in sub-blocks";
        }
    }
}

TEST (HostMidi, ThousandsOfEventsInOneSubBlockAllPlayWithoutMemory)
{
    for (int events : { 1800, 20000 })
    {
        auto p = preparedProcessor (48000.0, 512);
        modulateInSubBlocks (*p);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize ((size_t) events * 12 + 1024);

        // A first block, so that whatever is set up once is set up.
        p->processBlock (buffer, midi);

        // Note-ons and note-offs in turn, all in the sub-block from 64 to 95.
        for (int i = 0; i < events; ++i)
        {
            const int note = 30 + (i / 2) % 60;
            append (midi, i % 2 == 0 ? juce::MidiMessage::noteOn (1, note, 0.7f) : juce::MidiMessage::noteOff (1, note), 64 + (i * 32) / events);
        }
        const auto startsBefore = p->voices.noteCounter;

        const auto c = processCounted (*p, buffer, midi);
        EXPECT_EQ (c.allocations, 0) << events << " events";
        EXPECT_EQ (c.releases, 0) << events << " events";
        EXPECT_EQ (p->voices.noteCounter - startsBefore, (juce::uint32) (events / 2)) << "every note-on played";
        EXPECT_EQ (p->hostMidi.dropped.load(), 0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
}

TEST (HostMidi, WhatTheBlockCannotHoldIsDroppedFromTheEndAndCounted)
{
    auto p = preparedProcessor (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);

    // 9 bytes an event (time, length, three bytes): more than fit.
    const int fit = HostMidiIntake::hostBytes / 9;
    const int events = fit + 5000;
    midi.ensureSize ((size_t) events * 9 + 1024);
    for (int i = 0; i < events; ++i)
        append (midi, juce::MidiMessage::noteOn (1, 30 + i % 60, 0.7f), (i * 512) / events);
    const auto startsBefore = p->voices.noteCounter;

    const auto c = processCounted (*p, buffer, midi);
    EXPECT_EQ (c.allocations, 0);
    EXPECT_EQ (c.releases, 0);
    EXPECT_EQ (p->hostMidi.dropped.load(), events - fit);
    EXPECT_EQ (p->voices.noteCounter - startsBefore, (juce::uint32) fit) << "the earlier events played, in order";
}

TEST (HostMidi, TheKeyboardStateSeesTheHostsNotesAndItsOwnNotesPlay)
{
    auto p = preparedProcessor (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    midi.addEvent (systemExclusive (400), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 20);
    p->processBlock (buffer, midi);
    EXPECT_TRUE (p->keyboardState.isNoteOn (1, 60));

    // A key of the on-screen keyboard, with the host's notes in the same
    // block: both sound.
    p->keyboardState.noteOn (1, 64, 0.9f);
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.8f), 0);
    midi.addEvent (systemExclusive (400), 5);
    p->processBlock (buffer, midi);

    const auto sounding = [&] (int note)
    {
        for (const auto& v : p->voices.voices)
            if (v.active && v.note == note)
                return true;
        return false;
    };
    EXPECT_TRUE (sounding (60));
    EXPECT_TRUE (sounding (64)) << "the on-screen key";
    EXPECT_TRUE (sounding (67));
    EXPECT_TRUE (p->keyboardState.isNoteOn (1, 67));

    // Its release, and the host's all-notes-off, reach the keyboard state.
    p->keyboardState.noteOff (1, 64, 0.0f);
    midi.clear();
    midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    p->processBlock (buffer, midi);
    EXPECT_FALSE (p->keyboardState.isNoteOn (1, 60));
    EXPECT_FALSE (p->keyboardState.isNoteOn (1, 67));
    for (const auto& v : p->voices.voices)
        EXPECT_TRUE (! v.active || v.releasing) << v.note;
}

#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// Finishes the takes a program left unfinished in the Recordings folder (it
// was killed, crashed or lost its power while recording): every
// "<name> (recording).wav" that no running take holds gets a header that
// matches the audio it holds, takes its finished name ("<name>.wav", a
// number in brackets when that is taken) and so shows in the recordings
// list, and the MIDI kept beside it ("<name> (recording).mid") goes with
// it. One that holds no audio at all is removed with its MIDI. Message
// thread, at the program's start.
namespace TakeRecovery
{
struct Recovered
{
    juce::File file;        // the finished take
    int64_t frames = 0;
    double seconds = 0.0;
    bool withMidi = false;
};

// Whether the file is a take being written (or left) under its temporary
// name; base becomes its finished name without extension.
bool isUnfinishedTake (const juce::File& file, juce::String* base = nullptr);

// Every unfinished take in the folder that could be finished, in the order
// of their names.
std::vector<Recovered> finishInterruptedTakes (const juce::File& recordingsFolder);

// The status line for what was finished; empty for nothing.
juce::String statusText (const std::vector<Recovered>& recovered);
} // namespace TakeRecovery

#pragma once

#include "sequencer/CheckedFileStream.h"
#include "sequencer/FileLock.h"
#include "sequencer/StagedFile.h"
#include "sequencer/WriteOutcome.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

// The WAV file of a take, from its first byte to its place. It is written
// under "<name> (recording).wav" beside its name, locked all the while (so
// that a start elsewhere does not take it for one a dead program left), and
// moved to its name when it is finished. A disk that filled up keeps what
// reached it, under a header set to match; a file that holds no sound at all
// is not kept.
class TakeWavFile
{
public:
    explicit TakeWavFile (const juce::File& target);

    // Creates the file, locks it, and opens its checked stream. Null when the
    // file cannot be made.
    std::unique_ptr<CheckedFileStream> open (size_t bufferBytes);

    const juce::File& getTarget() const noexcept { return staged.getTarget(); }
    const juce::File& getTemporary() const noexcept { return staged.getTemporary(); }

    // Where the take's MIDI is kept while it records.
    juce::File getMidiWhileRecording() const { return getTemporary().withFileExtension (".mid"); }

    struct Finished
    {
        juce::File audio;               // where the take is now; invalid when nothing was kept
        WriteOutcome written;           // whether everything written reached the disk
        int64_t frames = 0;             // frames the file holds
        bool inPlace = false;           // moved to its name
    };

    // Once its writer is gone (the file closed): checks what reached the
    // disk, sets the header from it when something was lost, and moves the
    // file to its name. The lock goes with it.
    Finished finish();

private:
    StagedFile staged;
    std::unique_ptr<FileLock> lock;

    JUCE_DECLARE_NON_COPYABLE (TakeWavFile)
};

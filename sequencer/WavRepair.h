#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// The sizes a WAV file's header claims against the bytes the file holds, and
// the repair of a take whose header fell behind its audio: a program killed
// mid-take, a disk that filled up before the header was rewritten.
namespace WavRepair
{
struct Layout
{
    bool valid = false;             // a RIFF or RF64 file of kind WAVE with a format and a data chunk
    bool rf64 = false;
    int numChannels = 0;
    int bytesPerFrame = 0;          // the format's block alignment
    double sampleRate = 0.0;
    int64_t fileSize = 0;
    int64_t dataStart = 0;          // the first byte of audio
    int64_t claimedBytes = 0;       // what the data chunk's size says
    int64_t junkStart = -1;         // a "JUNK" chunk of 28 bytes right after "WAVE" (room for "ds64"), or -1
    int64_t ds64Start = -1;         // the "ds64" chunk of an RF64 file, or -1

    // Bytes of audio the file holds from dataStart on.
    int64_t heldBytes() const noexcept { return fileSize - dataStart; }

    // The header claims audio the file does not hold.
    bool cutShort() const noexcept { return valid && claimedBytes > heldBytes(); }

    // Whole frames the file holds (whatever the header says).
    int64_t heldFrames() const noexcept { return bytesPerFrame > 0 ? heldBytes() / bytesPerFrame : 0; }
};

// The layout of a file; not valid when it is no WAV file of that shape (or
// cannot be read).
Layout read (const juce::File& file);

// For a take, whose audio is the file's last chunk: sets the header's sizes
// to the whole frames the file holds, drops a part frame at its end, and
// syncs it. A file beyond what a RIFF header can count is given an RF64
// header in the room the writer left for one. The number of frames the
// file now holds, or -1 when it is no take this can repair (no WAV, or not
// writable).
int64_t setLengthFromData (const juce::File& file);
} // namespace WavRepair

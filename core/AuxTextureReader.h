#pragma once

#include "engine/AuxTexture.h"

#include <juce_core/juce_core.h>

#include <memory>

// Reads an audio file into an aux texture, on the message thread or the
// host's state thread (never the audio thread).
namespace AuxTextureReader
{
// The file's first 60 s (at most), its first two channels (at most),
// normalised so that a peak above 0.0001 becomes 0.7. Null for a path that is
// empty, a folder or missing, a file no registered format reads, a file (or
// a first 60 s) of fewer than 256 frames, a sample rate that is not above 0
// or is beyond 384 kHz, an AIFF file whose marker or comment chunk claims
// more entries than it holds, or memory that cannot be had. The frames a
// header claims are limited by what the file's size can hold, so a damaged
// header asks for no more memory than the file's own content.
std::unique_ptr<AuxTexture> read (const juce::File& file);

// What the editor shows for a loaded file: the file name after the last
// folder separator ("/" or "\"), without what follows its last dot ("noise"
// for ".../Sounds.v2/noise", "rain.loop" for "rain.loop.wav").
juce::String displayNameOf (const juce::String& fullPath);

// The longest texture, in seconds, and the highest sample rate taken.
constexpr double longestSeconds = 60.0;
constexpr double highestSampleRate = 384000.0;
} // namespace AuxTextureReader

#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>

// Sound files that become loops (a saved session's loops, a take placed into
// a slot) are opened here, with the framework's basic formats. Their header
// decides how much is allocated for them, so a rate outside what any device
// runs at (8 to 384 kHz) refuses the file: at an absurd rate a short length
// would stand for hours, or a loop's phase for nothing.
constexpr double minLoopFileRate = 8000.0;
constexpr double maxLoopFileRate = 384000.0;

// The most channels such a file may have (the framework reads at most that
// many at once).
constexpr unsigned int maxLoopFileChannels = 64;

// A reader for the file; null when it is missing, it is a WAV file whose
// metadata chunks claim more than it holds (see wavChunksFitTheFile), no
// format reads it, its rate is outside minLoopFileRate..maxLoopFileRate, or
// it has no channel or more than maxLoopFileChannels.
std::unique_ptr<juce::AudioFormatReader> openLoopAudioFile (const juce::File& file);

// A take as the take player and the recording display read it: the reader
// of openLoopAudioFile, its length held to the whole frames a WAV file
// holds. The framework takes the length the data chunk claims, so a header
// that claims gigabytes over three seconds of audio would show and play
// hours of silence.
std::unique_ptr<juce::AudioFormatReader> openTakeAudioFile (const juce::File& file);

// The samples as a loop or a take the instrument writes holds them: those
// beyond full scale at full scale, those that are no finite number (a
// floating-point file may hold them) silent. Mixed or interpolated, either
// kind would make sound that is no number.
void limitToFullScale (float* samples, int numSamples) noexcept;

// The reader's first samples into a buffer sized to two channels of
// numSamples, cleared (a mono file on both channels; a shorter file leaves
// the rest silent), limited to full scale. False when the memory cannot be
// had or the read fails.
bool readLoopAudio (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, int64_t numSamples);

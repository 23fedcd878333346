/*
 * Opens sound files behind checks on their headers and reads their samples into stereo buffers,
 * limited to full scale. Both open functions share one set of checks, the take's adding a cap on
 * length. Failure comes back as a null reader or false, so callers test the result before they use
 * it.
 */
#include "sequencer/LoopAudioFile.h"

#include "sequencer/WavChunks.h"
#include "sequencer/WavRepair.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

std::unique_ptr<juce::AudioFormatReader> openLoopAudioFile (const juce::File& file)
{
    // Has to come before the reader is created, since creating it already parses the chunks.
    if (! file.existsAsFile() || ! wavChunksFitTheFile (file))
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // The framework's WAV reader takes the channel count as a signed 16-bit
    // number: a count field of 32768 or more reads as billions of channels,
    // and every read then writes a block past the channel list it is given.
    if (reader == nullptr || ! std::isfinite (reader->sampleRate)
        || reader->sampleRate < minLoopFileRate || reader->sampleRate > maxLoopFileRate || reader->lengthInSamples < 0
        || reader->numChannels < 1 || reader->numChannels > maxLoopFileChannels)
        return {};
    return reader;
}

std::unique_ptr<juce::AudioFormatReader> openTakeAudioFile (const juce::File& file)
{
    auto reader = openLoopAudioFile (file);
    // When no valid layout is found, the length the reader reported stands.
    if (reader != nullptr)
        if (const auto layout = WavRepair::read (file); layout.valid)
            reader->lengthInSamples = std::min<juce::int64> (reader->lengthInSamples, layout.heldFrames());
    return reader;
}

void limitToFullScale (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        // The finite test comes first because a clamp passes NaN through: its comparisons are all
        // false. An infinity becomes 0, not 1.
        samples[i] = std::isfinite (x) ? std::clamp (x, -1.0f, 1.0f) : 0.0f;
    }
}

bool readLoopAudio (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, int64_t numSamples)
{
    // The buffer's size is an int, so a larger count is refused before the cast below could wrap
    // it.
    if (numSamples < 0 || numSamples > std::numeric_limits<int>::max() || reader.numChannels < 1)
        return false;

    try
    {
        buffer.setSize (2, (int) numSamples);
        buffer.clear();
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    // A file with no samples is no failure: the buffer stays silent and the result is true.
    const auto available = std::min<int64_t> (numSamples, reader.lengthInSamples);
    if (available <= 0)
        return true;
    if (! reader.read (&buffer, 0, (int) available, 0, true, true))
        return false;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        limitToFullScale (buffer.getWritePointer (ch), (int) available);
    return true;
}

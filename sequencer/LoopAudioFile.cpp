#include "sequencer/LoopAudioFile.h"

#include <cmath>
#include <limits>
#include <new>

std::unique_ptr<juce::AudioFormatReader> openLoopAudioFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || ! std::isfinite (reader->sampleRate)
        || reader->sampleRate < minLoopFileRate || reader->sampleRate > maxLoopFileRate || reader->lengthInSamples < 0)
        return {};
    return reader;
}

bool readLoopAudio (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, int64_t numSamples)
{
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

    const auto available = std::min<int64_t> (numSamples, reader.lengthInSamples);
    return available <= 0 || reader.read (&buffer, 0, (int) available, 0, true, true);
}

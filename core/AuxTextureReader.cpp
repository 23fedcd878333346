#include "core/AuxTextureReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <new>

namespace
{
// The most frames a compressed stream can pack into one byte of the file
// (long blocks of silence come close in FLAC and Ogg Vorbis); uncompressed
// files hold exactly their data size over the frame size.
constexpr juce::int64 compressedFramesPerByte = 8192;

juce::int64 framesTheFileCanHold (const juce::File& file, const juce::AudioFormatReader& reader)
{
    const juce::int64 bytes = file.getSize();
    const bool uncompressed = reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
    const juce::int64 bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) reader.bitsPerSample / 8;
    if (uncompressed && bytesPerFrame > 0)
        return bytes / bytesPerFrame;
    return bytes * compressedFramesPerByte;
}
} // namespace

std::unique_ptr<AuxTexture> AuxTextureReader::read (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || file.isDirectory() || ! file.existsAsFile())
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};

    const double rate = reader->sampleRate;
    if (! (rate > 0.0 && rate <= highestSampleRate) || reader->numChannels < 1)
        return {};

    const juce::int64 held = juce::jmin (reader->lengthInSamples, framesTheFileCanHold (file, *reader));
    if (held < 256)
        return {};

    // A rate so low that 60 s hold fewer than 256 frames (or none) gives no
    // texture either.
    const int frames = (int) juce::jmin (held, (juce::int64) (longestSeconds * rate));
    if (frames < 256)
        return {};

    const int channels = (int) juce::jmin (reader->numChannels, 2u);

    std::unique_ptr<AuxTexture> texture;
    try
    {
        texture = std::make_unique<AuxTexture>();
        texture->samples.setSize (channels, frames);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
    texture->sampleRate = rate;

    if (! reader->read (&texture->samples, 0, frames, 0, true, channels > 1))
        return {};

    // Damaged floating-point data must not reach the mix.
    float peak = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = texture->samples.getWritePointer (ch);
        for (int i = 0; i < frames; ++i)
        {
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;
            peak = juce::jmax (peak, std::abs (x[i]));
        }
    }
    if (peak > 0.0001f)
        texture->samples.applyGain (0.7f / peak);

    return texture;
}

juce::String AuxTextureReader::displayNameOf (const juce::String& fullPath)
{
    const int separator = juce::jmax (fullPath.lastIndexOfChar ('\\'), fullPath.lastIndexOfChar ('/'));
    const auto name = fullPath.substring (separator + 1);
    const int dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (0, dot) : name;
}

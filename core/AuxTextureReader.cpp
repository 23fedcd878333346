#include "core/AuxTextureReader.h"

#include "sequencer/LoopAudioFile.h"
#include "sequencer/WavChunks.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <new>

namespace
{
// The most frames a compressed stream can pack into one byte of the file
// (long blocks of silence come close in FLAC and Ogg Vorbis); uncompressed
// files hold exactly their data size over the frame size.
constexpr juce::int64 compressedFramesPerByte = 8192;

// The framework's AIFF reader takes a marker or comment chunk's count at its
// word and reads that many entries (up to 65535) into the file's metadata,
// however short the chunk, past its end and the file's: a damaged header of
// a few hundred bytes kept the loader busy for seconds. Every entry takes at
// least 8 bytes, so a count that the chunk (as far as it lies in the file)
// cannot hold marks a damaged file, which is refused before the framework
// reads it. A file of another kind passes.
bool aiffCountsFitTheirChunks (const juce::File& file)
{
    const auto id = [] (const char* name) { return (int) juce::ByteOrder::littleEndianInt (name); };

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;
    juce::BufferedInputStream in (stream, 4096);
    if (in.readInt() != id ("FORM"))
        return true;

    const auto formLength = (juce::int64) (juce::uint32) in.readIntBigEndian();
    const auto end = in.getPosition() + formLength;
    in.readInt();

    while (in.getPosition() < end && ! in.isExhausted())
    {
        const auto type = in.readInt();
        const auto length = (juce::int64) (juce::uint32) in.readIntBigEndian();
        const auto chunkEnd = in.getPosition() + length;

        if (type == id ("MARK") || type == id ("COMT"))
        {
            // What the chunk holds of the file: a claimed length may run past its end.
            const auto held = juce::jmin (length, in.getTotalLength() - in.getPosition());
            const auto count = (juce::int64) (juce::uint16) in.readShortBigEndian();
            if (2 + 8 * count > held)
                return false;
        }

        if (! in.setPosition (chunkEnd + (chunkEnd & 1)))
            break;
    }
    return true;
}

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

    if (! aiffCountsFitTheirChunks (file) || ! wavChunksFitTheFile (file))
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};

    // The framework's WAV reader takes the channel count as a signed 16-bit
    // number: a count field of 32768 or more reads as billions of channels,
    // and a read then writes past the channel list it is given. Such a file
    // is refused, as a loop file with more channels than a loop takes is.
    const double rate = reader->sampleRate;
    if (! (rate > 0.0 && rate <= highestSampleRate) || reader->numChannels < 1
        || reader->numChannels > maxLoopFileChannels)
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

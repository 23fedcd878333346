#include "core/TapCapture.h"

#include "sequencer/StagedFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <thread>

void TapCapture::disarm()
{
    // Paired with copyBlock: either the audio thread sees the flag down, or
    // this thread sees its copy in progress and waits for the end of it.
    armed.store (false, std::memory_order_seq_cst);
    while (copying.load (std::memory_order_seq_cst))
        std::this_thread::yield();
}

void TapCapture::start (int frames)
{
    disarm();

    frames = juce::jmax (0, frames);
    if (buffer.getNumChannels() != 2 || buffer.getNumSamples() != frames)
        buffer.setSize (2, frames);
    buffer.clear();

    position.store (0);
    remaining.store (frames);
    armed.store (true, std::memory_order_seq_cst);
}

void TapCapture::copyBlock (const juce::AudioBuffer<float>& output, int numFrames) noexcept
{
    copying.store (true, std::memory_order_seq_cst);

    if (armed.load (std::memory_order_seq_cst))
    {
        const int left = remaining.load();
        const int n = juce::jmin (numFrames, left, output.getNumSamples());

        if (n > 0)
        {
            const int at = position.load();
            for (int ch = 0; ch < juce::jmin (2, output.getNumChannels()); ++ch)
            {
                if (output.hasBeenCleared())
                    buffer.clear (ch, at, n);
                else
                    buffer.copyFrom (ch, at, output, ch, 0, n);
            }
            position.store (at + n);
            remaining.store (left - n);
        }
    }

    copying.store (false, std::memory_order_release);
}

bool TapCapture::writeWav (const juce::File& file, double sampleRate)
{
    disarm();

    // Through the checked staged write: the file is replaced only once every
    // byte of the new one is on the disk.
    file.getParentDirectory().createDirectory();
    StagedFile staged (file, StagedFile::Naming::hidden);
    auto stream = staged.openStream (32768);
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    const int frames = position.load();
    if (frames > 0)
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    writer.reset(); // completes the header and closes the file
    return (bool) staged.commit();
}

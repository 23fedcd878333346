#include "sequencer/TakeWavFile.h"

#include "sequencer/WavRepair.h"

#include <juce_audio_formats/juce_audio_formats.h>

TakeWavFile::TakeWavFile (const juce::File& target)
    : staged (target, StagedFile::Naming::visible)
{
}

std::unique_ptr<CheckedFileStream> TakeWavFile::open (size_t bufferBytes)
{
    auto stream = staged.openStream (bufferBytes);

    // Locked before anything reaches it: a start elsewhere leaves a locked
    // or an empty file alone.
    if (stream != nullptr)
        lock = std::make_unique<FileLock> (staged.getTemporary());
    return stream;
}

TakeWavFile::Finished TakeWavFile::finish()
{
    Finished finished;
    const auto temporary = staged.getTemporary();
    finished.written = staged.checkWritten();
    if (! finished.written)
        WavRepair::setLengthFromData (temporary);

    bool readable = false;
    juce::WavAudioFormat wav;
    if (std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (temporary), true)); reader != nullptr)
    {
        finished.frames = reader->lengthInSamples;
        readable = true;
    }

    // The file is the only copy of the take: it stays whatever happens here,
    // unless it holds nothing (a disk full from the start, or a take that
    // ended before its first block, as one does when the audio stops).
    staged.keep();
    if (finished.frames == 0 && (readable || ! finished.written))
    {
        temporary.deleteFile();
    }
    else if (staged.moveIntoPlace())
    {
        finished.audio = staged.getTarget();
        finished.inPlace = true;
    }
    else
    {
        finished.audio = temporary;
    }

    lock.reset();
    return finished;
}

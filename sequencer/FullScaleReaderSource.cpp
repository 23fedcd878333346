/*
 * Lets the base class fill the block, then limits in place just the samples of that block, on
 * every channel the buffer has.
 */
#include "sequencer/FullScaleReaderSource.h"

#include "sequencer/LoopAudioFile.h"

FullScaleReaderSource::FullScaleReaderSource (juce::AudioFormatReader* fileReader)
    : juce::AudioFormatReaderSource (fileReader, true)
{
}

void FullScaleReaderSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    juce::AudioFormatReaderSource::getNextAudioBlock (info);

    for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
        limitToFullScale (info.buffer->getWritePointer (ch, info.startSample), info.numSamples);
}

#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// The take player's source: a sound file's samples as read, limited to full
// scale before the player's resampler, whose filter would spread a sample
// that is no number over all that follows and overflow on one near the
// largest float. It runs on the writer thread, which reads ahead.
class FullScaleReaderSource : public juce::AudioFormatReaderSource
{
public:
    // Owns the reader from now on.
    explicit FullScaleReaderSource (juce::AudioFormatReader* fileReader);

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
};

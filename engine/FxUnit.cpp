/*
 * Runs each block in place through the delay, then through one of two reverbs, so the echoes are
 * reverberated too.
 */
#include "engine/FxUnit.h"

void FxUnit::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Rate and block size pass through; a mono spec still prepares two channels.
    juce::dsp::ProcessSpec stereo = spec;
    stereo.numChannels = 2;
    cavity.prepare (stereo);
    delay.prepare (stereo);
    plate.prepare (stereo);
}

void FxUnit::setParameters (const FxSettings& next) noexcept
{
    settings = next;
    delay.setParameters (settings);
    // Both reverbs are set whatever the mode, so a switch finds the other already up to date.
    plate.setParameters (settings.reverbSize, settings.reverbMix, settings.reverbPredelay, settings.reverbTone);
    cavity.setParameters (settings.reverbSize, settings.reverbMix, settings.reverbTone,
                          settings.skySunHeight, settings.skyActivity, settings.skyTwilight);
}

void FxUnit::process (juce::AudioBuffer<float>& buffer) noexcept
{
    // Long tails decay into the subnormal range; flush them whoever calls.
    const juce::ScopedNoDenormals noDenormals;

    if (settings.delayOn)
        delay.process (buffer);

    if (settings.reverbOn)
    {
        // Any mode but 1, even an unknown one, plays the plate.
        if (settings.reverbMode == 1)
            cavity.process (buffer);
        else
            plate.process (buffer);
    }
}

void FxUnit::reset() noexcept
{
    cavity.reset();
    delay.reset();
    plate.reset();
}

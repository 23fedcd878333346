/*
 * Mixes a looping sample into a buffer, interpolated, low-passed and faded at its ends. prepare
 * sets the device rate that setParameters and render divide by, so it runs before them. Read
 * position, filter state and level ramp carry over between render calls, which keeps the sound
 * continuous across blocks.
 */
#include "engine/AuxPlayer.h"

#include "engine/HeldInRange.h"

#include <cmath>

void AuxPlayer::prepare (double sampleRate) noexcept
{
    fs = sampleRate;
    level.reset ((int) std::floor (0.05 * fs));
    level.setCurrentAndTargetValue (level.getTargetValue());
    position = 0.0;
    lowL = lowR = 0.0f;
}

void AuxPlayer::setParameters (float newLevel, float toneHz) noexcept
{
    level.setTargetValue (heldInRange (newLevel, 0.0f, 1.5f));
    // Share of the remaining distance the filter covers per sample: at 48000 Hz, a 12000 Hz corner
    // gives about 0.79.
    coefficient = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * heldInRange (toneHz, 200.0f, 12000.0f) / fs));
}

void AuxPlayer::render (juce::AudioBuffer<float>& buffer, const AuxTexture* texture) noexcept
{
    if (texture == nullptr || texture->samples.getNumSamples() < 256 || texture->samples.getNumChannels() < 1)
    {
        lastSeen = texture;
        return;
    }

    // A texture can take the place of a freed one at its address: a
    // position beyond its end starts it over too.
    if (texture != lastSeen || ! (position < (double) texture->samples.getNumSamples()))
    {
        lastSeen = texture;
        position = 0.0;
    }

    // Both values are checked so that a fade-out still gliding towards 0 is rendered to its end.
    if (level.getCurrentValue() < 0.0001f && level.getTargetValue() < 0.0001f)
        return;

    const int n = buffer.getNumSamples();
    const int nc = juce::jmin (2, buffer.getNumChannels());
    if (nc == 0)
        return;

    const auto& samples = texture->samples;
    const int frames = samples.getNumSamples();
    const double length = (double) frames;
    const float* sourceL = samples.getReadPointer (0);
    const float* sourceR = samples.getNumChannels() > 1 ? samples.getReadPointer (1) : nullptr;
    // Frames advanced per output sample: 44100 Hz material on a 48000 Hz device moves 0.91875.
    const double rate = texture->sampleRate / fs;
    // The 45% cap keeps the two fades apart in short textures: 256 frames at 48000 Hz get 115.2
    // instead of 2400.
    const double fade = juce::jmin (texture->sampleRate * 0.05, length * 0.45);
    float* left = buffer.getWritePointer (0);
    float* right = nc > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int k = 0; k < n; ++k)
    {
        const int i = (int) position;
        const int j = (i + 1) % frames;
        const float fr = (float) (position - i);
        // Zero on the first and last frame, so the jump at the loop point is silent.
        const float edge = (float) juce::jlimit (0.0, 1.0, juce::jmin (frames - i - 1, i) / fade);
        const float lvl = level.getNextValue();

        const float l = sourceL[i] + (sourceL[j] - sourceL[i]) * fr;
        const float r = sourceR != nullptr ? sourceR[i] + (sourceR[j] - sourceR[i]) * fr : l;
        lowL += (l - lowL) * coefficient;
        lowR += (r - lowR) * coefficient;

        const float gain = lvl * edge * 0.8f;
        left[k] += gain * lowL;
        if (right != nullptr)
            right[k] += gain * lowR;

        // A step of more than the whole texture still lands inside it.
        position += rate;
        if (position >= length)
            position = std::fmod (position, length);
    }
}

/*
 * Works out a voice filter's g and h from a cutoff, its sample rate and its damping.
 */
#include "engine/VoiceFilter.h"

#include <cmath>

void setSvfCutoff (VoiceFilter& filter, float cutoffHz) noexcept
{
    const float limit = 0.45f * filter.sampleRate;
    const float fc = cutoffHz >= 20.0f ? (cutoffHz <= limit ? cutoffHz : limit) : 20.0f;

    filter.g = (float) std::tan (3.14159265358979323846 * (double) fc / (double) filter.sampleRate);
    // h contains k too, so changing k afterwards leaves h out of date.
    filter.h = 1.0f / (1.0f + filter.g * filter.k + filter.g * filter.g);
}

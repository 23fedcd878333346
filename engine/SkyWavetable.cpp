/*
 * Sums sine partials into stereo tables with three harmonic limits and passes them from a builder
 * to the audio side without locks. Four tables rotate through four roles: playing, fading out,
 * waiting in handOver and being written. build fills the work table and swaps it into handOver
 * with a fresh mark; advanceCrossfade swaps it out and starts the fade. Each of the two must have
 * one caller at a time, since the other indices are plain members.
 */
#include "engine/SkyWavetable.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double twoPi = 6.28318530717958647692;
    constexpr double quarterPi = 0.78539816339744830962;

    // The highest harmonic each band holds.
    constexpr int bandLimits[SkyWavetable::numBands] = { 16, 8, 4 };
}

SkyWavetable::SkyWavetable() noexcept
{
    initDefault();
}

SkyPartials SkyWavetable::defaultPartials() noexcept
{
    SkyPartials partials;

    for (int i = 0; i < numSkyPartials; ++i)
    {
        auto& p = partials[(size_t) i];
        p.harmonic = bodyHarmonic (i);
        p.level = 1.0f / (float) p.harmonic;
        p.phase = 0.0f;
        p.pan = 0.0f;
    }

    return partials;
}

// Sets the indices directly, so neither side may be running. build then publishes table 3 and gets
// 2 back; finishCrossfade plays 3, makes 0 the fading table and returns 1 to handOver.
void SkyWavetable::initDefault() noexcept
{
    std::fill (&tables[0][0][0][0], &tables[0][0][0][0] + numTables * numChannels * numBands * tableSize, 0.0f);
    std::fill (&cubics[0][0][0][0][0], &cubics[0][0][0][0][0] + numTables * numChannels * numBands * tableSize * 4, 0.0f);

    // The audio side plays silence, table 1 is spare, the builder starts on 3.
    activeTable = 0;
    fadingTable = 1;
    crossfade = 1.0f;
    handOver.store (2, std::memory_order_relaxed);
    workTable = 3;
    latestBuilt = 0;

    build (defaultPartials());
    finishCrossfade();
}

void SkyWavetable::build (const SkyPartials& partials) noexcept
{
    auto& table = tables[workTable];
    std::fill (&table[0][0][0], &table[0][0][0] + numChannels * numBands * tableSize, 0.0f);

    for (const auto& p : partials)
    {
        if (p.harmonic > bandLimits[0] || p.level == 0.0f || ! std::isfinite (p.level) || ! std::isfinite (p.phase))
            continue;

        const double pan = std::isfinite (p.pan) ? std::clamp ((double) p.pan, -1.0, 1.0) : 0.0;
        // Equal-power panning: the centre gives both sides cos 45 degrees = 0.707, and -1 gives
        // the left 1 and the right 0.
        const double theta = (pan + 1.0) * quarterPi;
        const double gains[numChannels] = { std::cos (theta), std::sin (theta) };

        for (int i = 0; i < tableSize; ++i)
        {
            const double s = std::sin ((double) p.harmonic * twoPi * (double) i * (1.0 / tableSize) + (double) p.phase) * (double) p.level;

            // Harmonic 10 lands in the first band alone, harmonic 4 in all three.
            for (int band = 0; band < numBands; ++band)
                if (p.harmonic <= bandLimits[band])
                    for (int channel = 0; channel < numChannels; ++channel)
                        table[channel][band][i] += (float) (s * gains[channel]);
        }
    }

    // One peak, from the fullest band of both channels, divides everything, so panning and the
    // bands' relative levels survive; a silent table is left undivided.
    float peak = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
        for (float v : table[channel][0])
            peak = std::max (peak, std::abs (v));

    if (peak > 1.0e-6f)
        for (auto& channel : table)
            for (auto& band : channel)
                for (float& v : band)
                    v /= peak;

    fillCubics (workTable);

    latestBuilt = workTable;
    // The release half publishes the finished samples along with the index. If the last table was
    // not picked up, it comes back here for reuse, so the newest build wins.
    workTable = handOver.exchange (workTable | freshBit, std::memory_order_acq_rel) & indexMask;
}

const float* SkyWavetable::latestTable (int channel, int band) const noexcept
{
    channel = std::clamp (channel, 0, numChannels - 1);
    band = std::clamp (band, 0, numBands - 1);
    return entries (latestBuilt, channel, band);
}

void SkyWavetable::fillCubics (int table) noexcept
{
    constexpr int mask = tableSize - 1;

    for (int channel = 0; channel < numChannels; ++channel)
        for (int band = 0; band < numBands; ++band)
        {
            const float* t = tables[table][channel][band];
            for (int i = 0; i < tableSize; ++i)
            {
                // cubicTableRead's pieces, term for term.
                const float y0 = t[(i - 1) & mask];
                const float y1 = t[i];
                const float y2 = t[(i + 1) & mask];
                const float y3 = t[(i + 2) & mask];
                // Coefficients run from the cube down: at fraction 0 the piece gives y1, at 1
                // their sum is y2, so neighbouring pieces join.
                float* piece = cubics[table][band][i][channel];
                piece[0] = 1.5f * y1 - 0.5f * y0 - 1.5f * y2 + 0.5f * y3;
                piece[1] = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
                piece[2] = 0.5f * y2 - 0.5f * y0;
                piece[3] = y1;
            }
        }
}

void SkyWavetable::advanceCrossfade (int numSamples, double sampleRate) noexcept
{
    if ((handOver.load (std::memory_order_relaxed) & freshBit) != 0)
    {
        const int fresh = handOver.exchange (fadingTable, std::memory_order_acq_rel);
        fadingTable = activeTable;
        activeTable = fresh & indexMask;
        crossfade = 0.0f;
    }

    // A full fade lasts 50 ms: 480 samples at 48000 Hz add 480 / 2400 = 0.2.
    if (crossfade < 1.0f && numSamples > 0 && sampleRate > 0.0)
        crossfade = (float) std::min (1.0, (double) crossfade + (double) numSamples / (sampleRate * 0.05));
}

void SkyWavetable::finishCrossfade() noexcept
{
    advanceCrossfade (0, 0.0);
    crossfade = 1.0f;
}

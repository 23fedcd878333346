#include "engine/HelioModeBank.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The solar spectrum's peak, in microhertz, and its width.
    constexpr double peakMicrohertz = 3090.0;
    constexpr double peakWidth = 420.0;
}

void prepareModalBank (HelioModeBank& bank, double sampleRate, juce::int64 seed) noexcept
{
    bank.random.setSeed (seed);
    bank.sampleRate = (float) sampleRate;
    setupModalBank (bank);
    bank.energyDecay = (float) std::exp (-1.0 / (0.045 * sampleRate));
    bank.noiseSmoothing = 0.12f;
    resetModalBank (bank);
}

void setupModalBank (HelioModeBank& bank) noexcept
{
    // Per degree l: its weight and the azimuthal orders m it splits into.
    const double weights[3] = { 1.0, 1.35, 1.02 };
    const int orders[3][3] = { { 0 }, { -1, 1 }, { 0, -2, 2 } };
    const int orderCount[3] = { 1, 2, 3 };

    int j = 0;

    for (int n = 17; n <= 22; ++n)
    {
        for (int l = 0; l <= 2; ++l)
        {
            for (int k = 0; k < orderCount[l]; ++k)
            {
                const int m = orders[l][k];
                const double nu = ((double) n + l / 2.0 + 1.4) * 135.1 - l * (l + 1) * 1.5;
                const double f = nu + 1.05 * m;
                const double z = (f - peakMicrohertz) / peakWidth;
                const double angle = std::clamp (0.22 * m + 0.5, 0.0, 1.0) * pi / 2.0;

                bank.relFreq[j] = (float) (f / peakMicrohertz);
                bank.modeGain[j] = (float) (std::exp (-0.5 * z * z) * weights[l] / orderCount[l]);
                bank.brightness[j] = (float) std::clamp ((z + 1.0) * 0.5, 0.0, 1.0);
                bank.decayQ[j] = (float) std::clamp (3600.0 * std::pow (peakMicrohertz / f, 4.0), 400.0, 6000.0);
                bank.panL[j] = (float) std::cos (angle);
                bank.panR[j] = (float) std::sin (angle);
                ++j;
            }
        }
    }
}

void resetModalBank (HelioModeBank& bank) noexcept
{
    std::fill (std::begin (bank.stateRe), std::end (bank.stateRe), 0.0f);
    std::fill (std::begin (bank.stateIm), std::end (bank.stateIm), 0.0f);
    bank.level = 0.0f;
    bank.energy = 0.0f;
    bank.noiseState = 0.0f;
    bank.lastFreq = -1.0f;
}

void updateModalModes (HelioModeBank& bank, float noteHz, float amount) noexcept
{
    if (std::abs (noteHz - bank.lastFreq) < 0.001f && std::abs (amount - bank.lastAmount) < 0.001f)
        return;

    bank.lastAmount = amount;
    bank.lastFreq = noteHz;

    const float stretch = 1.0f + 0.004f * amount;
    const float bright = 0.7f * amount;
    const float limit = 0.45f * bank.sampleRate;

    for (int j = 0; j < HelioModeBank::numModes; ++j)
    {
        // A frequency that is not a number counts as the lowest one.
        const float wanted = noteHz * bank.relFreq[j] * stretch;
        const float fm = wanted >= 8.0f ? std::min (wanted, limit) : 8.0f;
        const double w = 2.0 * pi * (double) fm / (double) bank.sampleRate;
        const float d = (float) std::exp (-pi * (double) fm / ((double) bank.decayQ[j] * (double) bank.sampleRate));

        bank.rotCos[j] = (float) std::cos (w);
        bank.rotSin[j] = (float) std::sin (w);
        bank.decay[j] = d;
        bank.inGain[j] = std::sqrt (std::max (1.0f - d * d, 1.0e-12f)) * bank.modeGain[j] * (1.0f + bright * bank.brightness[j]);
    }
}

void renderModalBank (HelioModeBank& bank, float& left, float& right) noexcept
{
    const float white = 2.0f * bank.random.nextFloat() - 1.0f;
    bank.energy *= bank.energyDecay;
    const float e = bank.energy + bank.level;
    bank.noiseState += (white - bank.noiseState) * bank.noiseSmoothing;
    const float excitation = e * bank.noiseState * 0.6f;

    // The rotations of all modes first (independent, so the compiler can run
    // them side by side), then the two pan sums.
    float re[HelioModeBank::numModes];

    for (int j = 0; j < HelioModeBank::numModes; ++j)
    {
        const float r = bank.stateRe[j];
        const float i = bank.stateIm[j];
        const float newRe = (r * bank.rotCos[j] - i * bank.rotSin[j]) * bank.decay[j] + excitation * bank.inGain[j];
        bank.stateIm[j] = (r * bank.rotSin[j] + i * bank.rotCos[j]) * bank.decay[j];
        bank.stateRe[j] = newRe;
        re[j] = newRe;
    }

    float l = 0.0f, r = 0.0f;

    for (int j = 0; j < HelioModeBank::numModes; ++j)
    {
        l += re[j] * bank.panL[j];
        r += re[j] * bank.panR[j];
    }

    left = l;
    right = r;
}

/*
 * Turns low-passed noise into the sound of a bank of decaying resonators. Mode constants are
 * computed once, coefficients when the note or sun amount moves, and the rest for each sample: the
 * noise, scaled by level plus energy, drives the modes, whose complex states turn and shrink and
 * whose real parts are panned and summed. A bank has to be prepared and then tuned before it
 * renders. The coefficients start at zero, which gives silence, and preparing again keeps the
 * previous ones until the next update.
 */
#include "engine/HelioModeBank.h"

#include "engine/FloatLanes.h"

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
    // At 48 kHz this is exp(-1/2160): a burst falls to about 37 % after 2160 samples.
    bank.energyDecay = (float) std::exp (-1.0 / (0.045 * sampleRate));
    bank.noiseSmoothing = 0.12f;
    resetModalBank (bank);
}

void setupModalBank (HelioModeBank& bank) noexcept
{
    // Per degree l: its weight and the azimuthal orders m it splits into.
    const double weights[3] = { 1.0, 1.35, 1.02 };
    // Only the first orderCount[l] entries of a row count; the rest are zero padding that would
    // otherwise repeat m = 0.
    const int orders[3][3] = { { 0 }, { -1, 1 }, { 0, -2, 2 } };
    const int orderCount[3] = { 1, 2, 3 };

    int j = 0;

    // Six radial orders times 1 + 2 + 3 azimuthal orders fill exactly 36 modes. A wider loop or
    // table needs a larger numModes, or j runs past the arrays.
    for (int n = 17; n <= 22; ++n)
    {
        for (int l = 0; l <= 2; ++l)
        {
            for (int k = 0; k < orderCount[l]; ++k)
            {
                const int m = orders[l][k];
                // For n = 17, l = 0 this gives 18.4 x 135.1 = 2485.8, a relFreq of 0.804; n = 22,
                // l = 2, m = 2 ends at 3289.5, or 1.065.
                const double nu = ((double) n + l / 2.0 + 1.4) * 135.1 - l * (l + 1) * 1.5;
                const double f = nu + 1.05 * m;
                const double z = (f - peakMicrohertz) / peakWidth;
                // Equal-power panning: m = 0 sits at 45 degrees, the centre, while m = -2 and 2
                // reach 5.4 and 84.6 degrees, nearly hard left and right.
                const double angle = std::clamp (0.22 * m + 0.5, 0.0, 1.0) * pi / 2.0;

                bank.relFreq[j] = (float) (f / peakMicrohertz);
                // The orders of one degree share its weight, so splitting into more modes does not
                // raise the sum of their gains.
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
    // No pitch lies within 0.001 of -1, so the next update recomputes even for the same note, as
    // it must after a sample rate change.
    bank.lastFreq = -1.0f;
}

void updateModalModes (HelioModeBank& bank, float noteHz, float amount) noexcept
{
    // The comparison is with the last values actually used, so a slow glide adds up until it
    // passes the threshold instead of being ignored forever.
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
        // The upper limit stays below half the sample rate, where a rotation would alias.
        const float fm = wanted >= 8.0f ? std::min (wanted, limit) : 8.0f;
        const double w = 2.0 * pi * (double) fm / (double) bank.sampleRate;
        // With Q = 3600 at 440 Hz the amplitude takes Q / (pi x 440), about 2.6 s, to fall to 1/e;
        // an octave lower it takes twice as long.
        const float d = (float) std::exp (-pi * (double) fm / ((double) bank.decayQ[j] * (double) bank.sampleRate));

        bank.rotCos[j] = (float) std::cos (w);
        bank.rotSin[j] = (float) std::sin (w);
        bank.decay[j] = d;
        // A longer ring gathers more noise, so the input shrinks with sqrt(1 - d^2) to keep the
        // modes' steady loudness roughly independent of decay. The floor keeps the root's argument
        // positive when d is close to 1.
        bank.inGain[j] = std::sqrt (std::max (1.0f - d * d, 1.0e-12f)) * bank.modeGain[j] * (1.0f + bright * bank.brightness[j]);
    }
}

namespace
{
    // Three groups of four modes through a run of samples, side by side (each
    // group's rotation is a recursion of its own; three of them keep the
    // processor busy while each waits for its previous sample). Each lane of
    // sumL/sumR gathers its modes' panned outputs, in the order of the groups.
    MERIDANE_LANES_INLINE void rotateModes (HelioModeBank& bank, int first, int n, const float* excitation,
                                            FloatLanes* sumL, FloatLanes* sumR) noexcept
    {
        constexpr int groups = 3;
        constexpr int lanes = FloatLanes::size;
        FloatLanes c[groups], s[groups], d[groups], g[groups], pl[groups], pr[groups], re[groups], im[groups];

        for (int k = 0; k < groups; ++k)
        {
            const int j = first + k * lanes;
            c[k] = FloatLanes::load (bank.rotCos + j);
            s[k] = FloatLanes::load (bank.rotSin + j);
            d[k] = FloatLanes::load (bank.decay + j);
            g[k] = FloatLanes::load (bank.inGain + j);
            pl[k] = FloatLanes::load (bank.panL + j);
            pr[k] = FloatLanes::load (bank.panR + j);
            re[k] = FloatLanes::load (bank.stateRe + j);
            im[k] = FloatLanes::load (bank.stateIm + j);
        }

        for (int i = 0; i < n; ++i)
        {
            const FloatLanes x (excitation[i]);
            FloatLanes l = sumL[i], r = sumR[i];

            for (int k = 0; k < groups; ++k)
            {
                // A complex multiplication by the rotation and radius, with the excitation
                // entering the real part only. The new real part waits in newRe because the
                // imaginary part still needs the old one.
                const FloatLanes newRe = (re[k] * c[k] - im[k] * s[k]) * d[k] + x * g[k];
                im[k] = (re[k] * s[k] + im[k] * c[k]) * d[k];
                re[k] = newRe;
                l += newRe * pl[k];
                r += newRe * pr[k];
            }

            sumL[i] = l;
            sumR[i] = r;
        }

        // The recursion ran on local copies, so the state goes back here for the next run to
        // continue without a click.
        for (int k = 0; k < groups; ++k)
        {
            const int j = first + k * lanes;
            re[k].store (bank.stateRe + j);
            im[k].store (bank.stateIm + j);
        }
    }
}

void renderModalBank (HelioModeBank& bank, int numSamples, float* left, float* right) noexcept
{
    constexpr int run = 32;
    constexpr int modesAtOnce = 3 * FloatLanes::size;
    static_assert (HelioModeBank::numModes % modesAtOnce == 0);

    // Short runs bound the stack buffers: 70 samples become 32, 32 and 6.
    for (int start = 0; start < numSamples; start += run)
    {
        const int n = std::min (run, numSamples - start);

        // The excitation of every sample first: one draw of the generator per
        // sample, in turn.
        float excitation[run];
        for (int i = 0; i < n; ++i)
        {
            const float white = 2.0f * bank.random.nextFloat() - 1.0f;
            // The decay comes before the use, so a burst is first heard one step down. With level
            // and energy at zero the excitation stops, but the modes ring on.
            bank.energy *= bank.energyDecay;
            const float e = bank.energy + bank.level;
            bank.noiseState += (white - bank.noiseState) * bank.noiseSmoothing;
            excitation[i] = e * bank.noiseState * 0.6f;
        }

        FloatLanes sumL[run], sumR[run];
        for (int i = 0; i < n; ++i)
            sumL[i] = sumR[i] = FloatLanes (0.0f);

        for (int first = 0; first < HelioModeBank::numModes; first += modesAtOnce)
            rotateModes (bank, first, n, excitation, sumL, sumR);

        for (int i = 0; i < n; ++i)
        {
            left[start + i] = sumL[i].sum();
            right[start + i] = sumR[i].sum();
        }
    }
}

void renderModalBank (HelioModeBank& bank, float& left, float& right) noexcept
{
    renderModalBank (bank, 1, &left, &right);
}

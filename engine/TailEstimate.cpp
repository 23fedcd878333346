#include "engine/TailEstimate.h"

#include "engine/CavityReverb.h"
#include "engine/DcBlocker.h"
#include "engine/HeldInRange.h"
#include "engine/PlateReverb.h"
#include "engine/StereoDelay.h"

#include <algorithm>
#include <cmath>

namespace
{
// 60 dB in energy, as a natural logarithm: a decay of T seconds to 60 dB
// falls at this over T per second.
const double sixtyDecibels = std::log (1.0e6);

constexpr int maxRates = 1 + 4 * RingStage::maxDecays;
constexpr int maxTerms = 18;

// One way from the notes to the output: its share of the energy, the delay
// it comes after, and the falls it passes, as rates (1/s).
struct Term
{
    double weight = 0.0;
    double delay = 0.0;
    int numRates = 0;
    double rates[maxRates] {};
};

// The share still to come at t seconds of a time that is the sum of
// exponentially distributed times with these rates (1 at and before 0).
// Rates closer than 2 % are moved apart, the smaller one down (a slower fall,
// so the tail stays covered), since the closed form divides by their
// differences.
double stillToCome (const Term& term, double t) noexcept
{
    if (t <= 0.0)
        return 1.0;

    double r[maxRates];
    const int n = term.numRates;
    std::copy (term.rates, term.rates + n, r);
    std::sort (r, r + n);
    for (int i = n - 2; i >= 0; --i)
        r[i] = std::min (r[i], r[i + 1] / 1.02);

    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        double c = 1.0;
        for (int j = 0; j < n; ++j)
            if (j != i)
                c *= r[j] / (r[j] - r[i]);
        sum += c * std::exp (-r[i] * t);
    }
    return sum;
}
} // namespace

double TailEstimate::releaseSeconds (float releaseTime) noexcept
{
    return std::log (1000.0) * heldInRange (releaseTime, 0.001f, 1000.0f) / 3.0;
}

double TailEstimate::drumSeconds (float drumDecay) noexcept
{
    // The low tom falls with a time constant of a tenth of the decay.
    return std::log (1000.0) * 0.1 * heldInRange (drumDecay, 0.25f, 4.0f);
}

double TailEstimate::seconds (double sourceSeconds, const RingStage* stages, int numStages) noexcept
{
    Term terms[maxTerms];
    int numTerms = 1;
    terms[0].weight = 1.0;
    terms[0].numRates = 1;
    terms[0].rates[0] = sixtyDecibels / std::max (sourceSeconds, 1.0e-4);

    for (int s = 0; s < numStages; ++s)
    {
        const auto& stage = stages[s];
        Term next[maxTerms];
        int count = 0;
        for (int k = 0; k < numTerms; ++k)
        {
            const auto& term = terms[k];
            if (stage.dry > 0.0 && count < maxTerms)
            {
                next[count] = term;
                next[count++].weight *= stage.dry;
            }
            for (int w = 0; w < stage.numWet && count < maxTerms; ++w)
            {
                const auto& wet = stage.wet[w];
                auto& added = next[count++];
                added = term;
                added.weight *= wet.weight;
                added.delay += wet.delaySeconds;
                for (int d = 0; d < wet.numDecays && added.numRates < maxRates; ++d)
                    added.rates[added.numRates++] = sixtyDecibels / std::max (wet.decaySeconds[d], 1.0e-4);
            }
        }
        std::copy (next, next + count, terms);
        numTerms = count;
    }

    const auto level = [&] (double t)
    {
        double sum = 0.0;
        for (int k = 0; k < numTerms; ++k)
            sum += terms[k].weight * stillToCome (terms[k], t - terms[k].delay);
        return sum;
    };

    // Two notes' partials that beat against each other swing the level by a
    // decibel or two, and the last swing above 60 dB down counts: the fall
    // is followed to 62 dB.
    const double threshold = level (0.0) * std::pow (10.0, -6.2);
    if (! (threshold > 0.0))
        return 0.0;

    double low = 0.0, high = 1.0;
    while (level (high) > threshold && high < 1.0e6)
        high *= 2.0;
    for (int i = 0; i < 40; ++i)
    {
        const double middle = 0.5 * (low + high);
        (level (middle) > threshold ? low : high) = middle;
    }
    return high;
}

double TailEstimate::seconds (double sourceSeconds, const FxSettings& s, double sampleRate) noexcept
{
    // The banks' offset filters come first, then the effects.
    RingStage stages[3];
    int numStages = 0;
    stages[numStages++] = DcBlocker::ringStage();
    if (s.delayOn)
        stages[numStages++] = StereoDelay::ringStage (s, sampleRate);
    if (s.reverbOn)
        stages[numStages++] = s.reverbMode == 1 ? CavityReverb::ringStage (s, sampleRate)
                                                : PlateReverb::ringStage (s);
    return seconds (sourceSeconds, stages, numStages);
}

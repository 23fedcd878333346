#include "engine/OscillatorLanes.h"

#include "engine/OscillatorLaneKernels.h"
#include "engine/OscillatorLanesWide.h"
#include "engine/SkyWavetable.h"

#include <algorithm>
#include <atomic>

namespace
{
constexpr int laneWidth = FloatLanes::size;

using Lanes = OscillatorLaneState;

std::atomic<bool> wideLanesAllowed { true };

static_assert (OscillatorLaneKernels::skyPieceStride == SkyWavetable::pieceStride && OscillatorLaneKernels::skyRightPiece == SkyWavetable::rightPiece);
static_assert (OscillatorLaneKernels::skyBandStride == SkyWavetable::bandStride && OscillatorLaneKernels::skyBands == SkyWavetable::numBands);

// The phases, increments and bands of lanes first .. first + lanes - 1 from
// the first count oscillators (at most lanes), the rest of them idle in band
// 0: all the Sky wave reads. One pass over the oscillators, then the idle
// lanes: a voice cut into short stretches gathers for every one of them.
void gatherPhasesInto (VoiceOscillator* oscillators, int count, Lanes& s, int32_t* bands, int first, int lanes) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const auto& o = oscillators[k];
        s.phase[first + k] = o.phase;
        s.increment[first + k] = o.increment;
        bands[first + k] = o.band;
    }
    for (int k = first + count; k < first + lanes; ++k)
    {
        s.phase[k] = 0.5f;
        s.increment[k] = 0.01f;
        bands[k] = 0;
    }
}

// Lanes first .. first + lanes - 1 of the state from the first count
// oscillators, the rest of them idle.
void gatherInto (VoiceOscillator* oscillators, int count, Lanes& s, bool pulse, int first, int lanes) noexcept
{
    for (int k = first; k < first + lanes; ++k)
    {
        if (k - first < count)
        {
            auto& o = oscillators[k - first];
            if (pulse && o.pulseWidth != o.edgeWidth)
                o.edgesFor (o.pulseWidth);
            s.phase[k] = o.phase;
            s.previous[k] = o.previousPhase;
            s.stepBefore[k] = o.stepBefore;
            s.increment[k] = o.increment;
            s.tolerance[k] = o.stepTolerance;
            s.gain[k] = o.curvatureGain;
            s.warm[k] = (float) std::min (o.warmup, 2);
            s.width[k] = o.pulseWidth;
            s.edgeHigh[k] = o.edgeHigh;
            s.edgeLow[k] = o.edgeLow;
            s.offset[k] = o.widthOffset;
        }
        else
        {
            s.phase[k] = 0.5f;
            s.previous[k] = 0.49f;
            s.stepBefore[k] = s.increment[k] = 0.01f;
            s.tolerance[k] = 0.0f;
            s.gain[k] = 1.0f;
            s.warm[k] = 2.0f;
            s.width[k] = 0.5f;
            s.edgeHigh[k] = 0.5f;
            s.edgeLow[k] = 0.0f;
            s.offset[k] = 0.0f;
        }
    }
}

void gather (VoiceOscillator* oscillators, int count, Lanes& s, bool pulse) noexcept
{
    gatherInto (oscillators, count, s, pulse, 0, OscillatorLanes::maxLanes);
}

// The first count oscillators from lanes first on.
void scatter (VoiceOscillator* oscillators, int count, const Lanes& s, bool history, int first = 0) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        auto& o = oscillators[k];
        o.phase = s.phase[first + k];
        if (history)
        {
            o.previousPhase = s.previous[first + k];
            o.stepBefore = s.stepBefore[first + k];
            o.warmup = (int32_t) s.warm[first + k];
        }
    }
}

// The cubic pieces each lane reads for the Sky wave in four lanes: its
// band's rows.
struct SkyRows
{
    SkyRows (const SkyWavetable& table, const int32_t* bands) noexcept
    {
        for (int k = 0; k < OscillatorLanes::maxLanes; ++k)
        {
            const auto rows = table.bandRows (bands[k]);
            activeL[k] = rows.active[0];
            activeR[k] = rows.active[1];
            fadingL[k] = rows.fading[0];
            fadingR[k] = rows.fading[1];
        }
    }

    const float* activeL[OscillatorLanes::maxLanes];
    const float* activeR[OscillatorLanes::maxLanes];
    const float* fadingL[OscillatorLanes::maxLanes];
    const float* fadingR[OscillatorLanes::maxLanes];
};

void silence (int length, float* left) noexcept
{
    for (int i = 0; i < length; ++i)
        std::fill (left + i * OscillatorLanes::maxLanes, left + (i + 1) * OscillatorLanes::maxLanes, 0.0f);
}
} // namespace

bool OscillatorLanes::render (VoiceOscillator* oscillators, int count, int length, float* left, float* right) noexcept
{
    count = std::clamp (count, 0, maxLanes);
    length = std::clamp (length, 0, maxRun);
    if (count == 0 || length == 0)
        return false;

    const int wave = oscillators[0].wave;
    const auto* table = oscillators[0].wavetable;
    bool alike = true;
    for (int k = 1; k < count; ++k)
        alike &= (oscillators[k].wave == wave) & (oscillators[k].wavetable == table);

    if (! alike)
    {
        // The lanes past the group are silent: the voice weighs them by 0,
        // which whatever the buffer held before (a NaN) would outlast.
        for (int i = 0; i < length; ++i)
        {
            for (int k = 0; k < count; ++k)
                oscillators[k].nextStereoSample (left[i * maxLanes + k], right[i * maxLanes + k]);
            std::fill (left + i * maxLanes + count, left + (i + 1) * maxLanes, 0.0f);
            std::fill (right + i * maxLanes + count, right + (i + 1) * maxLanes, 0.0f);
        }
        return true;
    }

    if (wave == VoiceOscillator::helio || wave == VoiceOscillator::orbit || (wave == VoiceOscillator::sky && table == nullptr))
    {
        silence (length, left);
        if (wave == VoiceOscillator::sky)
            for (int k = 0; k < count; ++k)
                for (int i = 0; i < length; ++i)
                    oscillators[k].phase = OscillatorCurvature::advanced (oscillators[k].phase, oscillators[k].increment);
        return false;
    }

    Lanes s;
    int32_t bands[maxLanes];
    if (wave == VoiceOscillator::sky)
        gatherPhasesInto (oscillators, count, s, bands, 0, maxLanes);
    else
        gather (oscillators, count, s, wave == VoiceOscillator::pulse);
    const int halves = (count + laneWidth - 1) / laneWidth;

    // More than four oscillators go into eight lanes at once where the
    // processor has them.
    const bool wide = count > laneWidth && wideLanesAllowed.load (std::memory_order_relaxed) && OscillatorLanesWide::available();

    switch (wave)
    {
        case VoiceOscillator::saw:
        case VoiceOscillator::pulse:
        {
            const bool pulse = wave == VoiceOscillator::pulse;
            if (wide)
                OscillatorLanesWide::curvature (s, pulse, length, left);
            else
                for (int h = 0; h < halves; ++h)
                    pulse ? OscillatorLaneKernels::curvature<FloatLanes, true> (s, h * laneWidth, length, left)
                          : OscillatorLaneKernels::curvature<FloatLanes, false> (s, h * laneWidth, length, left);
            scatter (oscillators, count, s, true);
            return false;
        }

        case VoiceOscillator::sine:
            if (wide)
                OscillatorLanesWide::sine (s, length, left);
            else
                for (int h = 0; h < halves; ++h)
                    OscillatorLaneKernels::sine<FloatLanes> (s, h * laneWidth, length, left);
            scatter (oscillators, count, s, false);
            for (int k = 0; k < count; ++k)
                oscillators[k].previousPhase = s.previous[k];
            return false;

        default:
        {
            const float crossfade = table->getCrossfade();
            if (wide)
            {
                const auto rows = table->bandRows (0);
                OscillatorLanesWide::sky (s, rows.active[0], rows.fading[0], bands, crossfade, length, left, right);
            }
            else
            {
                const SkyRows rows (*table, bands);
                for (int h = 0; h < halves; ++h)
                    OscillatorLaneKernels::sky<FloatLanes> (s, rows.activeL, rows.activeR, rows.fadingL, rows.fadingR, crossfade, h * laneWidth,
                                                            length, left, right);
            }
            scatter (oscillators, count, s, false);
            return true;
        }
    }
}

int OscillatorLanes::renderPair (VoiceOscillator* groupA, VoiceOscillator* groupB, int count, int length, float* left, float* right) noexcept
{
    length = std::clamp (length, 0, maxRun);
    if (count < 1 || count > laneWidth || length == 0 || ! wideLanesAllowed.load (std::memory_order_relaxed) || ! OscillatorLanesWide::available())
        return 0;

    const int wave = groupA[0].wave;
    const auto* table = groupA[0].wavetable;
    if (! (wave == VoiceOscillator::saw || wave == VoiceOscillator::pulse || wave == VoiceOscillator::sine
           || (wave == VoiceOscillator::sky && table != nullptr)))
        return 0;
    for (auto* group : { groupA, groupB })
        for (int k = 0; k < count; ++k)
            if (group[k].wave != wave || group[k].wavetable != table)
                return 0;

    Lanes s;
    int32_t bands[maxLanes];
    const bool pulse = wave == VoiceOscillator::pulse;
    if (wave == VoiceOscillator::sky)
    {
        gatherPhasesInto (groupA, count, s, bands, 0, laneWidth);
        gatherPhasesInto (groupB, count, s, bands, laneWidth, laneWidth);
    }
    else
    {
        gatherInto (groupA, count, s, pulse, 0, laneWidth);
        gatherInto (groupB, count, s, pulse, laneWidth, laneWidth);
    }

    switch (wave)
    {
        case VoiceOscillator::saw:
        case VoiceOscillator::pulse:
            OscillatorLanesWide::curvature (s, pulse, length, left);
            scatter (groupA, count, s, true);
            scatter (groupB, count, s, true, laneWidth);
            return 1;

        case VoiceOscillator::sine:
            OscillatorLanesWide::sine (s, length, left);
            for (int half = 0; half < 2; ++half)
            {
                auto* group = half == 0 ? groupA : groupB;
                scatter (group, count, s, false, half * laneWidth);
                for (int k = 0; k < count; ++k)
                    group[k].previousPhase = s.previous[half * laneWidth + k];
            }
            return 1;

        default:
        {
            // Idle lanes read their group's last band.
            for (int k = count; k < laneWidth; ++k)
            {
                bands[k] = bands[count - 1];
                bands[laneWidth + k] = bands[laneWidth + count - 1];
            }
            const auto rows = table->bandRows (0);
            OscillatorLanesWide::sky (s, rows.active[0], rows.fading[0], bands, table->getCrossfade(), length, left, right);
            scatter (groupA, count, s, false);
            scatter (groupB, count, s, false, laneWidth);
            return 2;
        }
    }
}

void OscillatorLanes::allowWideLanes (bool allowed) noexcept
{
    wideLanesAllowed.store (allowed, std::memory_order_relaxed);
}

bool OscillatorLanes::usesWideLanes() noexcept
{
    return wideLanesAllowed.load (std::memory_order_relaxed) && OscillatorLanesWide::available();
}

void OscillatorLanes::setFrequencies (VoiceOscillator* oscillators, int count, const float* hz) noexcept
{
    count = std::clamp (count, 0, maxLanes);
    alignas (16) float in[maxLanes], rate[maxLanes], f[maxLanes], increment[maxLanes], gain[maxLanes], band[maxLanes];
    for (int k = 0; k < maxLanes; ++k)
    {
        in[k] = k < count ? hz[k] : 440.0f;
        rate[k] = k < count ? oscillators[k].sampleRate : 48000.0f;
    }

    for (int at = 0; at < count; at += laneWidth)
    {
        const FloatLanes sampleRate = FloatLanes::load (rate + at);
        const FloatLanes wanted = FloatLanes::load (in + at);
        const FloatLanes limit = 0.45f * sampleRate;
        const FloatLanes frequency = select (wanted >= 8.0f, lanesMin (wanted, limit), FloatLanes (8.0f));
        const FloatLanes inc = frequency / sampleRate;
        frequency.store (f + at);
        inc.store (increment + at);
        OscillatorCurvature::gainOf (inc).store (gain + at);

        // The first band whose highest harmonic (16, 8, 4) stays below the
        // limit, else 2.
        select (16.0f * frequency < limit, FloatLanes (0.0f),
                select (8.0f * frequency < limit, FloatLanes (1.0f), FloatLanes (2.0f))).store (band + at);
    }

    for (int k = 0; k < count; ++k)
    {
        auto& o = oscillators[k];
        o.frequency = f[k];
        o.increment = increment[k];
        o.curvatureGain = gain[k];
        o.dpwScale = 0.5 * (double) gain[k];
        o.stepTolerance = VoiceOscillator::toleranceOf (increment[k]);
        o.band = (int32_t) band[k];
    }
}

void OscillatorLanes::renderAlone (VoiceOscillator& o, int length, float* out) noexcept
{
    length = std::clamp (length, 0, maxRun);
    const int wave = o.wave;
    if (length == 0)
        return;
    if (wave != VoiceOscillator::saw && wave != VoiceOscillator::pulse && wave != VoiceOscillator::sine)
    {
        for (int i = 0; i < length; ++i)
            out[i] = o.nextSample();
        return;
    }

    // The phases the samples are taken at, and the ones before them; the
    // lanes past the end repeat the last.
    constexpr int padded = maxRun + 2 * laneWidth;
    alignas (16) float phases[padded], previous[padded];
    float phase = o.phase;
    previous[0] = o.previousPhase;
    for (int i = 0; i < length; ++i)
    {
        phases[i] = phase;
        previous[i + 1] = phase;
        phase = OscillatorCurvature::advanced (phase, o.increment);
    }
    // The loops below read whole lanes up to one past the last sample's.
    const int read = std::min (padded, (length + laneWidth - 1) / laneWidth * laneWidth + laneWidth);
    std::fill (phases + length, phases + read, phases[length - 1]);
    std::fill (previous + length + 1, previous + read, phases[length - 1]);

    if (wave == VoiceOscillator::sine)
    {
        alignas (16) float steps[padded];
        for (int i = 0; i < length; i += laneWidth)
            OscillatorCurvature::sine (FloatLanes::load (phases + i)).store (steps + i);
        std::copy (steps, steps + length, out);
        o.previousPhase = phases[length - 1];
        o.phase = phase;
        return;
    }

    if (wave == VoiceOscillator::pulse && o.pulseWidth != o.edgeWidth)
        o.edgesFor (o.pulseWidth);

    const FloatLanes increment (o.increment), tolerance (o.stepTolerance), gain (o.curvatureGain);
    const FloatLanes width (o.pulseWidth), edgeHigh (o.edgeHigh), edgeLow (o.edgeLow), offset (o.widthOffset);

    // The step into each phase, each after the one before it (the first
    // after the oscillator's last), then each sample with the step before it.
    alignas (16) float stepsAfter[padded + 1];
    stepsAfter[0] = o.stepBefore;
    for (int i = 0; i < length + laneWidth; i += laneWidth)
    {
        const FloatLanes p0 = FloatLanes::load (phases + i), p1 = FloatLanes::load (previous + i);
        const FloatLanes unwrapped = select (p0 <= p1, p1 - 1.0f, p1);
        (p0 - unwrapped).store (stepsAfter + 1 + i);
    }

    for (int i = 0; i < length; i += laneWidth)
    {
        const FloatLanes p0 = FloatLanes::load (phases + i);
        const auto s = OscillatorCurvature::stepsTo (p0, FloatLanes::load (previous + i), FloatLanes::load (stepsAfter + i), increment, tolerance, gain);
        const FloatLanes value = wave == VoiceOscillator::pulse ? OscillatorCurvature::pulse (p0, s, width, edgeHigh, edgeLow, offset)
                                                                : OscillatorCurvature::saw (p0, s);
        alignas (16) float lanes[laneWidth];
        value.store (lanes);
        std::copy (lanes, lanes + std::min (laneWidth, length - i), out + i);
    }

    // The first samples of a warm-up are silent.
    for (int i = 0; i < length && o.warmup < 2; ++i)
    {
        out[i] = 0.0f;
        ++o.warmup;
    }

    o.stepBefore = stepsAfter[length];
    o.previousPhase = phases[length - 1];
    o.phase = phase;
}

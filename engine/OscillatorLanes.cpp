#include "engine/OscillatorLanes.h"

#include <algorithm>

namespace
{
constexpr int laneWidth = FloatLanes::size;

// The oscillators' state side by side, one array per field; lanes beyond
// the oscillators hold harmless values whose results nobody reads.
struct Lanes
{
    alignas (16) float phase[OscillatorLanes::maxLanes];
    alignas (16) float previous[OscillatorLanes::maxLanes];
    alignas (16) float stepBefore[OscillatorLanes::maxLanes];
    alignas (16) float increment[OscillatorLanes::maxLanes];
    alignas (16) float tolerance[OscillatorLanes::maxLanes];
    alignas (16) float gain[OscillatorLanes::maxLanes];
    alignas (16) float warm[OscillatorLanes::maxLanes];
    alignas (16) float width[OscillatorLanes::maxLanes];
    alignas (16) float edgeHigh[OscillatorLanes::maxLanes];
    alignas (16) float edgeLow[OscillatorLanes::maxLanes];
    alignas (16) float offset[OscillatorLanes::maxLanes];
};

void gather (VoiceOscillator* oscillators, int count, Lanes& s, bool pulse) noexcept
{
    for (int k = 0; k < OscillatorLanes::maxLanes; ++k)
    {
        if (k < count)
        {
            auto& o = oscillators[k];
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

void scatter (VoiceOscillator* oscillators, int count, const Lanes& s, bool history) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        auto& o = oscillators[k];
        o.phase = s.phase[k];
        if (history)
        {
            o.previousPhase = s.previous[k];
            o.stepBefore = s.stepBefore[k];
            o.warmup = (int32_t) s.warm[k];
        }
    }
}

// Saw and pulse: the curvature through the last three phases (see
// OscillatorCurvature), silent for the first two samples after a reset.
template <bool isPulse>
void renderCurvature (Lanes& s, int h, int length, float* left) noexcept
{
    const int at = h * laneWidth;
    FloatLanes phase = FloatLanes::load (s.phase + at);
    FloatLanes previous = FloatLanes::load (s.previous + at);
    FloatLanes stepBefore = FloatLanes::load (s.stepBefore + at);
    FloatLanes warm = FloatLanes::load (s.warm + at);
    const FloatLanes increment = FloatLanes::load (s.increment + at);
    const FloatLanes tolerance = FloatLanes::load (s.tolerance + at);
    const FloatLanes gain = FloatLanes::load (s.gain + at);
    const FloatLanes width = FloatLanes::load (s.width + at);
    const FloatLanes edgeHigh = FloatLanes::load (s.edgeHigh + at);
    const FloatLanes edgeLow = FloatLanes::load (s.edgeLow + at);
    const FloatLanes offset = FloatLanes::load (s.offset + at);
    const FloatLanes two (2.0f);

    for (int i = 0; i < length; ++i)
    {
        const auto steps = OscillatorCurvature::stepsTo (phase, previous, stepBefore, increment, tolerance, gain);
        const FloatLanes value = isPulse ? OscillatorCurvature::pulse (phase, steps, width, edgeHigh, edgeLow, offset)
                                         : OscillatorCurvature::saw (phase, steps);
        onlyWhere (warm >= two, value).store (left + i * OscillatorLanes::maxLanes + at);
        warm = lanesMin (warm + 1.0f, two);
        stepBefore = steps.s0;
        previous = phase;
        phase = OscillatorCurvature::advanced (phase, increment);
    }

    phase.store (s.phase + at);
    previous.store (s.previous + at);
    stepBefore.store (s.stepBefore + at);
    warm.store (s.warm + at);
}

void renderSine (Lanes& s, int h, int length, float* left) noexcept
{
    const int at = h * laneWidth;
    FloatLanes phase = FloatLanes::load (s.phase + at);
    FloatLanes previous = FloatLanes::load (s.previous + at);
    const FloatLanes increment = FloatLanes::load (s.increment + at);

    for (int i = 0; i < length; ++i)
    {
        OscillatorCurvature::sine (phase).store (left + i * OscillatorLanes::maxLanes + at);
        previous = phase;
        phase = OscillatorCurvature::advanced (phase, increment);
    }

    phase.store (s.phase + at);
    previous.store (s.previous + at);
}

// The cubic pieces of four lanes, each lane's (c3, c2, c1, y1) as loaded,
// evaluated as cubicTableRead does it.
FloatLanes cubicOf (const FloatLanes pieces[laneWidth], FloatLanes t) noexcept
{
    FloatLanes c[4];
    transpose (pieces, c);
    return ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
}

// The Sky wave: both channels of each lane's band, crossfaded as
// SkyWavetable::readStereo does it.
void renderSky (Lanes& s, const SkyWavetable::BandRows* rows, float crossfade, int h, int length, float* left, float* right) noexcept
{
    const int at = h * laneWidth;
    FloatLanes phase = FloatLanes::load (s.phase + at);
    const FloatLanes increment = FloatLanes::load (s.increment + at);
    const bool fading = crossfade < 1.0f;
    const FloatLanes weight (crossfade), fadingWeight (1.0f - crossfade);
    alignas (16) int32_t index[laneWidth];

    const float* activeL[laneWidth];
    const float* activeR[laneWidth];
    const float* fadingL[laneWidth];
    const float* fadingR[laneWidth];
    for (int j = 0; j < laneWidth; ++j)
    {
        activeL[j] = rows[at + j].active[0];
        activeR[j] = rows[at + j].active[1];
        fadingL[j] = rows[at + j].fading[0];
        fadingR[j] = rows[at + j].fading[1];
    }

    for (int i = 0; i < length; ++i)
    {
        // CubicTablePosition in lanes.
        const FloatLanes x = phase * 512.0f;
        FloatLanes whole = truncated (x);
        whole = select (x < whole, whole - 1.0f, whole);
        const FloatLanes t = x - whole;
        truncateToInts (whole, index);

        FloatLanes l[laneWidth], r[laneWidth];
        for (int j = 0; j < laneWidth; ++j)
        {
            const int e = 4 * (index[j] & (SkyWavetable::tableSize - 1));
            l[j] = FloatLanes::load (activeL[j] + e);
            r[j] = FloatLanes::load (activeR[j] + e);
        }
        FloatLanes outL = cubicOf (l, t);
        FloatLanes outR = cubicOf (r, t);

        if (fading)
        {
            for (int j = 0; j < laneWidth; ++j)
            {
                const int e = 4 * (index[j] & (SkyWavetable::tableSize - 1));
                l[j] = FloatLanes::load (fadingL[j] + e);
                r[j] = FloatLanes::load (fadingR[j] + e);
            }
            outL = cubicOf (l, t) * fadingWeight + outL * weight;
            outR = cubicOf (r, t) * fadingWeight + outR * weight;
        }

        outL.store (left + i * OscillatorLanes::maxLanes + at);
        outR.store (right + i * OscillatorLanes::maxLanes + at);
        phase = OscillatorCurvature::advanced (phase, increment);
    }

    phase.store (s.phase + at);
}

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
        alike = alike && oscillators[k].wave == wave && oscillators[k].wavetable == table;

    if (! alike)
    {
        for (int k = 0; k < count; ++k)
            for (int i = 0; i < length; ++i)
                oscillators[k].nextStereoSample (left[i * maxLanes + k], right[i * maxLanes + k]);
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
    gather (oscillators, count, s, wave == VoiceOscillator::pulse);
    const int halves = (count + laneWidth - 1) / laneWidth;

    switch (wave)
    {
        case VoiceOscillator::saw:
            for (int h = 0; h < halves; ++h)
                renderCurvature<false> (s, h, length, left);
            scatter (oscillators, count, s, true);
            return false;

        case VoiceOscillator::pulse:
            for (int h = 0; h < halves; ++h)
                renderCurvature<true> (s, h, length, left);
            scatter (oscillators, count, s, true);
            return false;

        case VoiceOscillator::sine:
            for (int h = 0; h < halves; ++h)
                renderSine (s, h, length, left);
            scatter (oscillators, count, s, false);
            for (int k = 0; k < count; ++k)
                oscillators[k].previousPhase = s.previous[k];
            return false;

        default:
        {
            SkyWavetable::BandRows rows[maxLanes];
            for (int k = 0; k < maxLanes; ++k)
                rows[k] = table->bandRows (k < count ? oscillators[k].band : 0);
            for (int h = 0; h < halves; ++h)
                renderSky (s, rows, table->getCrossfade(), h, length, left, right);
            scatter (oscillators, count, s, false);
            return true;
        }
    }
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
    alignas (16) float phases[padded], previous[padded], steps[padded], before[padded];
    float phase = o.phase;
    previous[0] = o.previousPhase;
    for (int i = 0; i < length; ++i)
    {
        phases[i] = phase;
        previous[i + 1] = phase;
        phase = OscillatorCurvature::advanced (phase, o.increment);
    }
    std::fill (phases + length, phases + padded, phases[length - 1]);
    std::fill (previous + length + 1, previous + padded, phases[length - 1]);

    if (wave == VoiceOscillator::sine)
    {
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

    // The step into each phase, then each sample with the step before it.
    for (int i = 0; i < length + laneWidth; i += laneWidth)
    {
        const FloatLanes p0 = FloatLanes::load (phases + i), p1 = FloatLanes::load (previous + i);
        const FloatLanes unwrapped = select (p0 <= p1, p1 - 1.0f, p1);
        (p0 - unwrapped).store (steps + i);
    }
    before[0] = o.stepBefore;
    std::copy (steps, steps + length + laneWidth - 1, before + 1);

    for (int i = 0; i < length; i += laneWidth)
    {
        const FloatLanes p0 = FloatLanes::load (phases + i);
        const auto s = OscillatorCurvature::stepsTo (p0, FloatLanes::load (previous + i), FloatLanes::load (before + i), increment, tolerance, gain);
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

    o.stepBefore = steps[length - 1];
    o.previousPhase = phases[length - 1];
    o.phase = phase;
}

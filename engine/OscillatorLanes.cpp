#include "engine/OscillatorLanes.h"

#include "engine/OscillatorLaneKernels.h"
#include "engine/OscillatorLanesWide.h"
#include "engine/SkyWavetable.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace
{
constexpr int laneWidth = FloatLanes::size;

using Lanes = OscillatorLaneState;

std::atomic<bool> wideLanesAllowed { true };

static_assert (OscillatorLaneKernels::skyPieceStride == SkyWavetable::pieceStride && OscillatorLaneKernels::skyRightPiece == SkyWavetable::rightPiece);
static_assert (OscillatorLaneKernels::skyBandStride == SkyWavetable::bandStride && OscillatorLaneKernels::skyBands == SkyWavetable::numBands);

// Which of four lanes, from slot first on, hold one of the first count
// slots.
LaneMask liveFrom (int first, int count) noexcept
{
    return (FloatLanes::of (0.0f, 1.0f, 2.0f, 3.0f) + (float) first) < FloatLanes ((float) count);
}

// Four lanes of a run's state, from lane at on, from the group's slots from
// first on: what the wave reads, with harmless values in the lanes past the
// first count slots (their results nobody reads).
void fourLanesIn (Lanes& s, const UnisonGroup& group, int at, int first, int count, int wave) noexcept
{
    const LaneMask live = liveFrom (first, count);
    const auto in = [&] (float* run, const float* slots, float idle)
    { select (live, FloatLanes::load (slots + first), FloatLanes (idle)).store (run + at); };
    const auto& g = group.lanes;

    in (s.phase, g.phase, 0.5f);
    in (s.increment, g.increment, 0.01f);
    if (wave == VoiceOscillator::sky)
        return;
    in (s.previous, g.previous, 0.49f);
    if (wave == VoiceOscillator::sine)
        return;
    in (s.stepBefore, g.stepBefore, 0.01f);
    in (s.tolerance, g.tolerance, 0.0f);
    in (s.gain, g.gain, 1.0f);
    in (s.warm, g.warm, 2.0f);
    in (s.width, g.width, 0.5f);
    in (s.edgeHigh, g.edgeHigh, 0.5f);
    in (s.edgeLow, g.edgeLow, 0.0f);
    in (s.offset, g.offset, 0.0f);
}

// What the wave moved on, from four lanes of the run back into the first
// count slots of the group (the slots past them keep theirs).
void fourLanesOut (UnisonGroup& group, const Lanes& s, int at, int first, int count, int wave) noexcept
{
    const LaneMask live = liveFrom (first, count);
    const auto out = [&] (float* slots, const float* run)
    { select (live, FloatLanes::load (run + at), FloatLanes::load (slots + first)).store (slots + first); };
    auto& g = group.lanes;

    out (g.phase, s.phase);
    if (wave == VoiceOscillator::sky)
        return;
    out (g.previous, s.previous);
    if (wave == VoiceOscillator::sine)
        return;
    out (g.stepBefore, s.stepBefore);
    out (g.warm, s.warm);
}

// The pulse's edges of the first count slots, where their width moved.
void pulseEdges (UnisonGroup& group, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        if (group.lanes.width[k] != group.edgeWidth[k])
        {
            VoiceOscillator o;
            o.edgesFor (group.lanes.width[k]);
            group.lanes.edgeHigh[k] = o.edgeHigh;
            group.lanes.edgeLow[k] = o.edgeLow;
            group.lanes.offset[k] = o.widthOffset;
            group.edgeWidth[k] = o.edgeWidth;
        }
    }
}

// Slots that do not all play one wave: each oscillator on its own. The lanes
// past the group are silent: the voice weighs them by 0, which whatever the
// buffer held before (a NaN) would outlast.
void renderApart (VoiceOscillator* oscillators, int count, int length, float* left, float* right) noexcept
{
    constexpr int stride = OscillatorLanes::maxLanes;
    for (int i = 0; i < length; ++i)
    {
        for (int k = 0; k < count; ++k)
            oscillators[k].nextStereoSample (left[i * stride + k], right[i * stride + k]);
        std::fill (left + i * stride + count, left + (i + 1) * stride, 0.0f);
        std::fill (right + i * stride + count, right + (i + 1) * stride, 0.0f);
    }
}

// The first count oscillators into a group, and what a run moved on back.
void gather (VoiceOscillator* oscillators, int count, UnisonGroup& group) noexcept
{
    for (int k = 0; k < count; ++k)
        group.take (k, oscillators[k]);
}

void handBack (const UnisonGroup& group, VoiceOscillator* oscillators, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        auto& o = oscillators[k];
        const auto& g = group.lanes;
        o.phase = g.phase[k];
        o.previousPhase = g.previous[k];
        o.stepBefore = g.stepBefore[k];
        o.warmup = (int32_t) g.warm[k];
        o.edgeWidth = group.edgeWidth[k];
        o.edgeHigh = g.edgeHigh[k];
        o.edgeLow = g.edgeLow[k];
        o.widthOffset = g.offset[k];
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

// The frequency (limited to 8 Hz .. 0.45 x the rate), increment, curvature
// gain and band of four lanes, as VoiceOscillator::setFrequency works them out.
struct FrequencyLanes
{
    FrequencyLanes (FloatLanes wanted, FloatLanes sampleRate) noexcept
    {
        const FloatLanes limit = 0.45f * sampleRate;
        frequency = select (wanted >= 8.0f, lanesMin (wanted, limit), FloatLanes (8.0f));
        increment = frequency / sampleRate;
        gain = OscillatorCurvature::gainOf (increment);

        // The first band whose highest harmonic (16, 8, 4) stays below the
        // limit, else 2.
        band = select (16.0f * frequency < limit, FloatLanes (0.0f), select (8.0f * frequency < limit, FloatLanes (1.0f), FloatLanes (2.0f)));
    }

    FloatLanes frequency, increment, gain, band;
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
        renderApart (oscillators, count, length, left, right);
        return true;
    }

    UnisonGroup group;
    gather (oscillators, count, group);
    const bool stereo = render (group, count, length, left, right);
    handBack (group, oscillators, count);
    return stereo;
}

bool OscillatorLanes::render (UnisonGroup& group, int count, int length, float* left, float* right) noexcept
{
    count = std::clamp (count, 0, maxLanes);
    length = std::clamp (length, 0, maxRun);
    if (count == 0 || length == 0)
        return false;

    const int wave = group.wave[0];
    bool alike = true;
    for (int k = 1; k < count; ++k)
        alike &= group.wave[k] == wave;

    if (! alike)
    {
        VoiceOscillator oscillators[maxLanes];
        for (int k = 0; k < count; ++k)
            oscillators[k] = group.oscillator (k);
        renderApart (oscillators, count, length, left, right);
        gather (oscillators, count, group);
        return true;
    }

    const auto* table = group.wavetable;
    const int halves = (count + laneWidth - 1) / laneWidth;

    if (wave == VoiceOscillator::helio || wave == VoiceOscillator::orbit || (wave == VoiceOscillator::sky && table == nullptr))
    {
        silence (length, left);
        if (wave == VoiceOscillator::sky)
        {
            for (int h = 0; h < halves; ++h)
            {
                const int at = h * laneWidth;
                FloatLanes phase = FloatLanes::load (group.lanes.phase + at);
                const FloatLanes increment = FloatLanes::load (group.lanes.increment + at);
                for (int i = 0; i < length; ++i)
                    phase = OscillatorCurvature::advanced (phase, increment);
                select (liveFrom (at, count), phase, FloatLanes::load (group.lanes.phase + at)).store (group.lanes.phase + at);
            }
        }
        return false;
    }

    if (wave == VoiceOscillator::pulse)
        pulseEdges (group, count);

    Lanes s;
    for (int h = 0; h < halves; ++h)
        fourLanesIn (s, group, h * laneWidth, h * laneWidth, count, wave);

    // More than four oscillators go into eight lanes at once where the
    // processor has them.
    const bool wide = count > laneWidth && wideLanesAllowed.load (std::memory_order_relaxed) && OscillatorLanesWide::available();
    bool stereo = false;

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
            break;
        }

        case VoiceOscillator::sine:
            if (wide)
                OscillatorLanesWide::sine (s, length, left);
            else
                for (int h = 0; h < halves; ++h)
                    OscillatorLaneKernels::sine<FloatLanes> (s, h * laneWidth, length, left);
            break;

        default:
        {
            // The lanes past the group read band 0.
            alignas (32) int32_t bands[maxLanes];
            for (int k = 0; k < maxLanes; ++k)
                bands[k] = k < count ? group.band[k] : 0;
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
            stereo = true;
            break;
        }
    }

    for (int h = 0; h < halves; ++h)
        fourLanesOut (group, s, h * laneWidth, h * laneWidth, count, wave);
    return stereo;
}

int OscillatorLanes::renderPair (VoiceOscillator* groupA, VoiceOscillator* groupB, int count, int length, float* left, float* right) noexcept
{
    if (count < 1 || count > laneWidth)
        return 0;
    const auto* table = groupA[0].wavetable;
    for (auto* group : { groupA, groupB })
        for (int k = 0; k < count; ++k)
            if (group[k].wavetable != table)
                return 0;

    UnisonGroup a, b;
    gather (groupA, count, a);
    gather (groupB, count, b);
    const int paired = renderPair (a, b, count, length, left, right);
    if (paired != 0)
    {
        handBack (a, groupA, count);
        handBack (b, groupB, count);
    }
    return paired;
}

int OscillatorLanes::renderPair (UnisonGroup& a, UnisonGroup& b, int count, int length, float* left, float* right) noexcept
{
    length = std::clamp (length, 0, maxRun);
    if (count < 1 || count > laneWidth || length == 0 || ! wideLanesAllowed.load (std::memory_order_relaxed) || ! OscillatorLanesWide::available())
        return 0;

    const int wave = a.wave[0];
    const auto* table = a.wavetable;
    if (! (wave == VoiceOscillator::saw || wave == VoiceOscillator::pulse || wave == VoiceOscillator::sine
           || (wave == VoiceOscillator::sky && table != nullptr)))
        return 0;
    if (b.wavetable != table)
        return 0;
    for (const auto* group : { &a, &b })
        for (int k = 0; k < count; ++k)
            if (group->wave[k] != wave)
                return 0;

    const bool pulse = wave == VoiceOscillator::pulse;
    if (pulse)
    {
        pulseEdges (a, count);
        pulseEdges (b, count);
    }

    Lanes s;
    fourLanesIn (s, a, 0, 0, count, wave);
    fourLanesIn (s, b, laneWidth, 0, count, wave);
    int paired = 1;

    switch (wave)
    {
        case VoiceOscillator::saw:
        case VoiceOscillator::pulse:
            OscillatorLanesWide::curvature (s, pulse, length, left);
            break;

        case VoiceOscillator::sine:
            OscillatorLanesWide::sine (s, length, left);
            break;

        default:
        {
            // Idle lanes read their group's last band.
            alignas (32) int32_t bands[maxLanes];
            for (int k = 0; k < laneWidth; ++k)
            {
                bands[k] = a.band[std::min (k, count - 1)];
                bands[laneWidth + k] = b.band[std::min (k, count - 1)];
            }
            const auto rows = table->bandRows (0);
            OscillatorLanesWide::sky (s, rows.active[0], rows.fading[0], bands, table->getCrossfade(), length, left, right);
            paired = 2;
            break;
        }
    }

    fourLanesOut (a, s, 0, 0, count, wave);
    fourLanesOut (b, s, laneWidth, 0, count, wave);
    return paired;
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
        const FrequencyLanes lanes (FloatLanes::load (in + at), FloatLanes::load (rate + at));
        lanes.frequency.store (f + at);
        lanes.increment.store (increment + at);
        lanes.gain.store (gain + at);
        lanes.band.store (band + at);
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

void OscillatorLanes::setFrequencies (UnisonGroup& group, int count, const float* hz) noexcept
{
    count = std::clamp (count, 0, maxLanes);
    alignas (16) float band[maxLanes];

    // The wanted frequencies put together in registers (four floats stored
    // one by one and read back as one vector would wait for the stores).
    const auto wanted = [&] (int k) { return k < count ? hz[k] : 440.0f; };
    auto& g = group.lanes;
    const FloatLanes rate (group.sampleRate);
    for (int at = 0; at < count; at += laneWidth)
    {
        const FrequencyLanes lanes (FloatLanes::of (wanted (at), wanted (at + 1), wanted (at + 2), wanted (at + 3)), rate);
        const LaneMask live = liveFrom (at, count);
        select (live, lanes.frequency, FloatLanes::load (group.frequency + at)).store (group.frequency + at);
        select (live, lanes.increment, FloatLanes::load (g.increment + at)).store (g.increment + at);
        select (live, lanes.gain, FloatLanes::load (g.gain + at)).store (g.gain + at);
        lanes.band.store (band + at);
    }

    // The plain-step tolerances of all the lanes at once, each with the
    // arithmetic of VoiceOscillator::toleranceOf: the float of 0.1 % of the
    // increment in double, one step down where it rounded up.
    alignas (16) float tolerance[maxLanes];
    const auto tolerances = [&] (auto lanes)
    {
        for (int k = 0; k < decltype (lanes)::value; ++k)
        {
            const double limitOfStep = 1.0e-3 * (double) g.increment[k];
            const float rounded = (float) limitOfStep;
            uint32_t bits;
            std::memcpy (&bits, &rounded, sizeof (bits));
            bits -= ((double) rounded > limitOfStep) & (rounded > 0.0f) ? 1u : 0u;
            std::memcpy (tolerance + k, &bits, sizeof (bits));
        }
    };
    if (count > laneWidth)
        tolerances (std::integral_constant<int, maxLanes>());
    else
        tolerances (std::integral_constant<int, laneWidth>());

    for (int k = 0; k < count; ++k)
    {
        g.tolerance[k] = tolerance[k];
        group.band[k] = (int32_t) band[k];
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
    // lanes past the end repeat the last. Saw and pulse take eight samples at
    // a time where the processor has the lanes and the run is longer than
    // four, else four.
    constexpr int widest = 8;
    constexpr int padded = maxRun + 2 * widest;
    alignas (32) float phases[padded], previous[padded];
    float phase = o.phase;
    previous[0] = o.previousPhase;
    for (int i = 0; i < length; ++i)
    {
        phases[i] = phase;
        previous[i + 1] = phase;
        phase = OscillatorCurvature::advanced (phase, o.increment);
    }
    const bool wide = wave != VoiceOscillator::sine && length > laneWidth && usesWideLanes();
    const int lanesRead = wide ? widest : laneWidth;
    // The loops below read whole lanes up to one past the last sample's.
    const int whole = (length + lanesRead - 1) / lanesRead * lanesRead;
    const int read = whole + lanesRead;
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

    // The step into each phase, each after the one before it (the first
    // after the oscillator's last), then each sample with the step before it,
    // in whole lanes into out (which has room for them).
    alignas (32) float stepsAfter[padded + 1];
    stepsAfter[0] = o.stepBefore;
    for (int i = 0; i < whole; i += laneWidth)
    {
        const FloatLanes p0 = FloatLanes::load (phases + i), p1 = FloatLanes::load (previous + i);
        const FloatLanes unwrapped = select (p0 <= p1, p1 - 1.0f, p1);
        (p0 - unwrapped).store (stepsAfter + 1 + i);
    }

    const OscillatorLaneState::OverTime values { o.increment, o.stepTolerance, o.curvatureGain, o.pulseWidth, o.edgeHigh, o.edgeLow, o.widthOffset };
    const bool pulse = wave == VoiceOscillator::pulse;
    if (wide)
        OscillatorLanesWide::curvatureOverTime (phases, previous, stepsAfter, pulse, values, length, out);
    else if (pulse)
        OscillatorLaneKernels::curvatureOverTime<FloatLanes, true> (phases, previous, stepsAfter, values, length, out);
    else
        OscillatorLaneKernels::curvatureOverTime<FloatLanes, false> (phases, previous, stepsAfter, values, length, out);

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

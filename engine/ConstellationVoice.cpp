#include "engine/ConstellationVoice.h"

#include "engine/FloatLanes.h"
#include "engine/OscillatorCurvature.h"
#include "engine/PartialLaneKernels.h"
#include "engine/PartialLanesWide.h"
#include "engine/SharedSineTable.h"
#include "engine/VoiceDrive.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
std::atomic<bool> wideLanesAllowed { true };

// The shared table read with linear interpolation; phase in 0..1. Every
// phase read here is the voice's own, advanced by increments made of the
// note and the rate (never of a setting) and kept in 0..1, so no value from
// outside reaches the index.
inline float sineAt (const float* table, float phase) noexcept
{
    const float x = phase * (float) SharedSineTable::size;
    const int i = std::min ((int) x, SharedSineTable::size - 1);
    const float frac = x - (float) i;
    return table[i] + (table[i + 1] - table[i]) * frac;
}

inline void advance (float& phase, float increment) noexcept
{
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
}

enum AspectType { conjunction = 0, sextile = 1, square = 2, trine = 3, opposition = 4 };
} // namespace

int ConstellationVoice::intervalOf (const ConstellationLineSet& set, int body) noexcept
{
    const ConstellationLineSet::Line* strongest = nullptr;
    for (int l = 0; l < set.lineCount; ++l)
    {
        const auto& line = set.lines[l];
        if ((line.a == body || line.b == body) && (strongest == nullptr || line.strength > strongest->strength))
            strongest = &line;
    }
    if (strongest == nullptr)
        return 0;

    if (strongest->b == body)
    {
        switch (strongest->type)
        {
            case sextile: return 14;
            case trine: return 7;
            case opposition: return 12;
            default: return 0;
        }
    }
    return strongest->type == opposition ? -12 : 0;
}

float ConstellationVoice::longestRelease() noexcept
{
    float longest = 0.0f;
    for (const auto& tone : bodyToneTable)
        longest = std::max (longest, tone.release);
    return longest;
}

void ConstellationVoice::start (int key, float velocity01, uint32_t stamp, const ConstellationLineSet& set, uint64_t setHash, double sampleRate) noexcept
{
    age = stamp;
    note = key;
    velocity = velocity01;
    lines = set;
    active = true;
    released = false;
    random.setSeed ((juce::int64) (setHash ^ (uint64_t) ((uint32_t) key * 0x9e3779b1u)));

    const float limit = (float) (0.45 * sampleRate);
    float attack = 0.0f, releaseTime = 0.0f;
    for (int k = 0; k < lines.bodyCount; ++k)
    {
        auto& body = partials[k];
        body = BodyPartials {};
        body.entry = &bodyToneTable[std::clamp ((int) lines.bodies[k], 0, 8)];
        const auto& tone = *body.entry;

        const int semitones = tone.octave * 12 + intervalOf (lines, lines.bodies[k]) + key - 69;
        const float freq = 440.0f * std::exp2 ((float) semitones / 12.0f);
        body.inc = (float) (freq / sampleRate);

        // Partials stop at the first one that would sound above 0.45 fs.
        for (int p = 0; p < BodyTone::numPartials; ++p)
        {
            const float levelOfPartial = tone.partialLevels[p];
            if (levelOfPartial > 0.0f && (float) (p + 1) * freq > limit)
                break;
            if (levelOfPartial > 0.0f)
                body.count = p + 1;
        }
        body.noise = tone.noise;
        attack = std::max (attack, tone.attack);
        releaseTime = std::max (releaseTime, tone.release);
    }

    envelope.sampleRate = sampleRate;
    setEnvelopeTimes (envelope, attack, 0.45f, 0.75f, releaseTime);
    envelope.stage = VoiceEnvelope::attack;
    std::fill (std::begin (linePhases), std::end (linePhases), 0.0f);
}

void ConstellationVoice::release() noexcept
{
    released = true;
    if (envelope.stage != VoiceEnvelope::idle)
        envelope.stage = VoiceEnvelope::release;
}

void ConstellationVoice::reset (double sampleRate) noexcept
{
    active = false;
    released = false;
    note = -1;
    envelope.sampleRate = sampleRate;
    envelope.stage = VoiceEnvelope::idle;
    envelope.level = 0.0f;
}

void ConstellationVoice::render (int n, float intensity, float lfoIncrement1, float lfoIncrement2, const float* sineTable, const Scratch& scratch) noexcept
{
    renderBodies (n, sineTable, scratch);

    std::fill (scratch.voiceLeft, scratch.voiceLeft + n, 0.0f);
    std::fill (scratch.voiceRight, scratch.voiceRight + n, 0.0f);
    const float norm = 1.0f / std::sqrt ((float) std::max ((int) lines.lineCount, 1));

    for (int l = 0; l < lines.lineCount; ++l)
    {
        const auto& line = lines.lines[l];
        const int ka = lines.indexOfBody (line.a);
        const int kb = lines.indexOfBody (line.b);
        if (ka < 0 || kb < 0)
            continue;

        const float* a = scratch.bodies[ka];
        const float* b = scratch.bodies[kb];
        const float t = std::clamp ((intensity * 0.65f + 0.35f) * line.strength, 0.0f, 1.0f);
        const float pan = lines.lineCount > 1 ? (float) l / (float) (lines.lineCount - 1) * 1.2f - 0.6f : 0.0f;
        const float gainL = std::sqrt (std::clamp ((1.0f - pan) * 0.5f, 0.0f, 1.0f)) * norm;
        const float gainR = std::sqrt (std::clamp ((1.0f + pan) * 0.5f, 0.0f, 1.0f)) * norm;

        // The line's mix of its two bodies, sample by sample, into m.
        float* m = scratch.lineMix;
        switch (line.type)
        {
            case conjunction:
                for (int i = 0; i < n; ++i)
                    m[i] = (a[i] + b[i]) * 0.5f;
                break;

            case sextile:
            {
                // A slow flare of the second body every 1/0.85 s: the
                // phases first, then the flare of each, four at a time.
                float phase = linePhases[l];   // kept in a register, not reread after each store into m
                for (int i = 0; i < n; ++i)
                {
                    advance (phase, lfoIncrement1);
                    m[i] = phase;
                }
                linePhases[l] = phase;
                for (int i = 0; i < n; i += FloatLanes::size)
                {
                    const FloatLanes p = FloatLanes::load (m + i);
                    const FloatLanes flare = VoiceDrive::expOfNegative ((p - 0.12f) * -7.0f);
                    select (p < 0.12f, FloatLanes (0.0f), flare).store (m + i);
                }
                for (int i = 0; i < n; ++i)
                    m[i] = (1.0f - 0.45f * m[i]) * a[i] + 1.15f * m[i] * b[i];
                break;
            }

            case square:
                for (int i = 0; i < n; ++i)
                    m[i] = t * 2.2f * a[i] * b[i] + (a[i] + b[i]) * (1.0f - t);
                break;

            case trine:
                for (int i = 0; i < n; ++i)
                    m[i] = (a[i] + b[i]) * 0.78f;
                break;

            default:
            {
                // Opposition: a swing from one body to the other. The
                // phases first, then the swing of each, four at a time
                // (sineAt's read in lanes).
                float phase = linePhases[l];   // kept in a register, not reread after each store into m
                for (int i = 0; i < n; ++i)
                {
                    advance (phase, lfoIncrement2);
                    m[i] = phase;
                }
                linePhases[l] = phase;
                constexpr float tableSize = (float) SharedSineTable::size;
                int i = 0;
                for (; i + FloatLanes::size <= n; i += FloatLanes::size)
                {
                    const FloatLanes x = FloatLanes::load (m + i) * tableSize;
                    const FloatLanes whole = lanesMin (lanesTruncated (x), FloatLanes (tableSize - 1.0f));
                    alignas (16) int32_t index[FloatLanes::size];
                    truncateToInts (whole, index);
                    FloatLanes at, next;
                    loadPairs (sineTable, index, at, next);
                    const FloatLanes w = (at + (next - at) * (x - whole)) * 0.5f + 0.5f;
                    ((1.0f - w) * FloatLanes::load (b + i) + w * FloatLanes::load (a + i)).store (m + i);
                }
                for (; i < n; ++i)
                {
                    const float w = sineAt (sineTable, m[i]) * 0.5f + 0.5f;
                    m[i] = (1.0f - w) * b[i] + w * a[i];
                }
                break;
            }
        }

        for (int i = 0; i < n; ++i)
        {
            scratch.voiceLeft[i] += m[i] * gainL;
            scratch.voiceRight[i] += m[i] * gainR;
        }
    }

    // An envelope whose next step leaves it exactly as it is (a decay come
    // to its sustain to the last bit) stays so for every step after: a held
    // note's steps are left out.
    VoiceEnvelope next = envelope;
    next.step();
    if (next.stage == envelope.stage && next.level == envelope.level)
    {
        const float g = velocity * envelope.level;
        for (int i = 0; i < n; ++i)
        {
            scratch.mixLeft[i] += g * scratch.voiceLeft[i];
            scratch.mixRight[i] += g * scratch.voiceRight[i];
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float g = velocity * envelope.step();
        scratch.mixLeft[i] += g * scratch.voiceLeft[i];
        scratch.mixRight[i] += g * scratch.voiceRight[i];
    }
}

void ConstellationVoice::renderBodies (int n, const float* sineTable, const Scratch& scratch) noexcept
{
    // Every sounding partial of every body side by side in lanes: its phase,
    // its step and its level. A partial of level 0 adds nothing to its body
    // and is left out.
    constexpr int most = ConstellationLineSet::maxBodies * BodyTone::numPartials;
    constexpr int width = 8;    // the most lanes a pass takes
    alignas (32) float phase[most + width], step[most + width], level[most + width];
    int first[ConstellationLineSet::maxBodies + 1] {};
    int lanes = 0;

    for (int k = 0; k < lines.bodyCount; ++k)
    {
        auto& body = partials[k];
        first[k] = lanes;
        for (int p = 0; p < body.count; ++p)
        {
            if (! (body.entry->partialLevels[p] != 0.0f))
                continue;
            phase[lanes] = body.phases[p];
            step[lanes] = (float) (p + 1) * body.inc;
            level[lanes] = body.entry->partialLevels[p];
            ++lanes;
        }
    }
    first[lines.bodyCount] = lanes;
    const bool wide = lanes > FloatLanes::size && wideLanesAllowed.load (std::memory_order_relaxed) && PartialLanesWide::available();
    const int passWidth = wide ? width : FloatLanes::size;
    const int padded = (lanes + passWidth - 1) / passWidth * passWidth;
    for (int j = lanes; j < padded; ++j)
        phase[j] = step[j] = level[j] = 0.0f;

    // In runs of up to 32 samples: every partial's term of each sample
    // (sineAt's read and its linear interpolation, times the level, the
    // phases moving on), then each body's sum sample by sample.
    constexpr int run = 32;
    constexpr int stride = most + width;
    alignas (32) float terms[run * stride];

    for (int done = 0; done < n; done += run)
    {
        const int length = std::min (run, n - done);
        if (wide)
            PartialLanesWide::terms (phase, step, level, padded, sineTable, length, terms, stride);
        else
            PartialLaneKernels::terms<FloatLanes> (phase, step, level, padded, sineTable, length, terms, stride);

        // The bodies' noise, drawn in the order of samples and bodies.
        alignas (16) float noiseParts[ConstellationLineSet::maxBodies][run];
        for (int i = 0; i < length; ++i)
        {
            for (int k = 0; k < lines.bodyCount; ++k)
            {
                auto& body = partials[k];
                if (body.noise > 0.0f)
                {
                    const float r = random.nextFloat() * 2.0f - 1.0f;
                    body.noiseState += (r - body.noiseState) * 0.08f;
                    noiseParts[k][i] = body.noiseState * body.noise;
                }
            }
        }

        // Each partial's terms turned to lie sample after sample, four
        // samples at a time (the samples past the run silent).
        const int whole = (length + FloatLanes::size - 1) / FloatLanes::size * FloatLanes::size;
        for (int i = length; i < whole; ++i)
        {
            std::fill (terms + i * stride, terms + i * stride + padded, 0.0f);
            for (int k = 0; k < lines.bodyCount; ++k)
                noiseParts[k][i] = 0.0f;
        }
        alignas (16) float byPartial[most][run];
        for (int i = 0; i < whole; i += FloatLanes::size)
        {
            for (int j = 0; j < padded; j += FloatLanes::size)
            {
                FloatLanes in[FloatLanes::size], out[FloatLanes::size];
                for (int q = 0; q < FloatLanes::size; ++q)
                    in[q] = FloatLanes::load (terms + (i + q) * stride + j);
                transpose (in, out);
                for (int q = 0; q < FloatLanes::size; ++q)
                    out[q].store (byPartial[j + q] + i);
            }
        }

        // Each body's sum in the order of its partials, its noise, its gain,
        // four samples at a time.
        for (int k = 0; k < lines.bodyCount; ++k)
        {
            const bool noisy = partials[k].noise > 0.0f;
            float* const out = scratch.bodies[k] + done;
            for (int i = 0; i < length; i += FloatLanes::size)
            {
                FloatLanes sum (0.0f);
                for (int j = first[k]; j < first[k + 1]; ++j)
                    sum = sum + FloatLanes::load (byPartial[j] + i);
                if (noisy)
                    sum = sum + FloatLanes::load (noiseParts[k] + i);
                const FloatLanes y = sum * 0.32f;
                if (length - i >= FloatLanes::size)
                {
                    y.store (out + i);
                }
                else
                {
                    alignas (16) float part[FloatLanes::size];
                    y.store (part);
                    std::copy (part, part + (length - i), out + i);
                }
            }
        }
    }

    // The phases back where they came from.
    for (int k = 0, j = 0; k < lines.bodyCount; ++k)
    {
        auto& body = partials[k];
        for (int p = 0; p < body.count; ++p)
            if (body.entry->partialLevels[p] != 0.0f)
                body.phases[p] = phase[j++];
    }
}

void ConstellationVoice::allowWideLanes (bool allowed) noexcept
{
    wideLanesAllowed.store (allowed, std::memory_order_relaxed);
}

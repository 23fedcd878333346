#include "engine/ConstellationVoice.h"

#include "engine/SharedSineTable.h"

#include <algorithm>
#include <cmath>

namespace
{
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
    for (int k = 0; k < lines.bodyCount; ++k)
    {
        auto& body = partials[k];
        const float* levels = body.entry->partialLevels;
        float* out = scratch.bodies[k];
        for (int i = 0; i < n; ++i)
        {
            float s = 0.0f;
            for (int p = 0; p < body.count; ++p)
            {
                s += sineAt (sineTable, body.phases[p]) * levels[p];
                advance (body.phases[p], (float) (p + 1) * body.inc);
            }
            if (body.noise > 0.0f)
            {
                const float r = random.nextFloat() * 2.0f - 1.0f;
                body.noiseState += (r - body.noiseState) * 0.08f;
                s += body.noiseState * body.noise;
            }
            out[i] = s * 0.32f;
        }
    }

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
        float& phase = linePhases[l];

        const auto mixIn = [&] (auto combine) {
            for (int i = 0; i < n; ++i)
            {
                const float m = combine (a[i], b[i]);
                scratch.voiceLeft[i] += m * gainL;
                scratch.voiceRight[i] += m * gainR;
            }
        };

        switch (line.type)
        {
            case conjunction:
                mixIn ([] (float x, float y) { return (x + y) * 0.5f; });
                break;
            case sextile:
                // A slow flare of the second body every 1/0.85 s.
                mixIn ([&] (float x, float y) {
                    advance (phase, lfoIncrement1);
                    const float e = phase < 0.12f ? 0.0f : std::exp (-(phase - 0.12f) * 7.0f);
                    return (1.0f - 0.45f * e) * x + 1.15f * e * y;
                });
                break;
            case square:
                mixIn ([t] (float x, float y) { return t * 2.2f * x * y + (x + y) * (1.0f - t); });
                break;
            case trine:
                mixIn ([] (float x, float y) { return (x + y) * 0.78f; });
                break;
            default:
                // Opposition: a swing from one body to the other.
                mixIn ([&] (float x, float y) {
                    advance (phase, lfoIncrement2);
                    const float w = sineAt (sineTable, phase) * 0.5f + 0.5f;
                    return (1.0f - w) * y + w * x;
                });
                break;
        }
    }

    for (int i = 0; i < n; ++i)
    {
        const float g = velocity * envelope.step();
        scratch.mixLeft[i] += g * scratch.voiceLeft[i];
        scratch.mixRight[i] += g * scratch.voiceRight[i];
    }
}

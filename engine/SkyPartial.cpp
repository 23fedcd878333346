#include "engine/SkyPartial.h"

#include "world/AstroState.h"

#include <algorithm>
#include <cmath>

namespace
{
    struct BodyVoice
    {
        int harmonic;
        float weight;
    };

    const BodyVoice bodyVoices[numSkyPartials] =
    {
        { 11, 1.0f  },   // Sun
        { 16, 0.9f  },   // Moon
        { 14, 0.4f  },   // Mercury
        { 12, 0.55f },   // Venus
        { 10, 0.45f },   // Mars
        {  6, 0.5f  },   // Jupiter
        {  4, 0.45f },   // Saturn
        {  2, 0.3f  },   // Uranus
        {  1, 0.35f },   // Neptune
    };

    constexpr double pi = 3.14159265358979323846;

    double finiteOr (double v, double fallback) noexcept { return std::isfinite (v) ? v : fallback; }

    // Angular houses (1, 4, 7, 10) sound stronger, cadent ones (3, 6, 9, 12)
    // weaker; an unset house 0 counts as cadent.
    float houseFactor (int32_t house) noexcept
    {
        const auto r = ((int64_t) house - 1) % 3;   // takes the dividend's sign
        return r == 0 ? 1.18f : (r == 1 ? 1.0f : 0.82f);
    }

    // 0.15 up to 8 degrees below the horizon, rising to 1 at 32 degrees up.
    float altitudeFactor (double altitudeDeg) noexcept
    {
        if (! std::isfinite (altitudeDeg))
            return 0.15f;

        const double rise = std::clamp ((altitudeDeg + 8.0) / 40.0, 0.0, 1.0);
        return (float) rise * 0.85f + 0.15f;
    }
}

int bodyHarmonic (int body) noexcept
{
    return bodyVoices[std::clamp (body, 0, numSkyPartials - 1)].harmonic;
}

SkyPartials skyToPartials (const AstroState& state) noexcept
{
    // Summed strength of each body's aspects. An aspect naming a body outside
    // the nine, or with a strength that is not a number, comes from a damaged
    // stored sky and is left out.
    float aspect[numSkyPartials] {};

    for (const auto& a : state.aspects)
    {
        if (a.a < 0 || a.a >= numSkyPartials || a.b < 0 || a.b >= numSkyPartials || ! std::isfinite (a.s))
            continue;

        aspect[a.a] += a.s;
        aspect[a.b] += a.s;
    }

    // More sunspots give a flatter spectrum: the roll-off d falls from 1.1 to 0.5.
    const float ssn = std::isfinite (state.sunspotNumber) ? state.sunspotNumber : 120.0f;
    const float d = 1.1f - 0.6f * std::clamp (ssn / 250.0f, 0.0f, 1.0f);

    const double ascendant = finiteOr (state.ascendantDeg, 0.0);
    SkyPartials partials;
    float peak = 0.0f;

    for (int i = 0; i < numSkyPartials; ++i)
    {
        auto& p = partials[(size_t) i];
        const double longitude = finiteOr (state.eclLongDeg[i], 0.0);

        p.harmonic = bodyVoices[i].harmonic;
        // Reduced to one turn first, so that no stored longitude overflows the float.
        p.phase = (float) (std::fmod (longitude, 360.0) * pi / 180.0) + (state.retrograde[i] ? (float) pi : 0.0f);
        p.level = altitudeFactor (state.altitudeDeg[i]) * bodyVoices[i].weight * houseFactor (state.house[i])
                  * (1.0f + std::min (aspect[i], 2.5f) * 0.9f) / std::pow ((float) p.harmonic, d);
        p.pan = (float) std::sin ((longitude - ascendant) * pi / 180.0);

        // A strength sum beyond the float range would give an infinite level.
        if (! std::isfinite (p.level))
            p.level = 0.0f;

        peak = std::max (peak, p.level);
    }

    if (peak > 1.0e-9f)
        for (auto& p : partials)
            p.level /= peak;

    return partials;
}

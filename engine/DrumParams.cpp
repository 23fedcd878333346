#include "engine/DrumParams.h"

#include "engine/SkyMasks.h"

#include <algorithm>
#include <cmath>

namespace
{
float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }
} // namespace

DrumParams DrumParams::forBlock (const DrumParams& fromParameters, const BlockModOffsets& offsets,
                                 const float (&s)[numSkySignals], float influence, int lockMask) noexcept
{
    DrumParams p = fromParameters;
    p.tone = std::clamp (p.tone * std::exp2 (offsets.drumTone), 500.0f, 16000.0f);
    p.drive = clamp01 (p.drive + offsets.drumDrive);
    p.crush = clamp01 (p.crush + offsets.drumCrush);
    p.wobble = clamp01 (p.wobble + offsets.drumWobble);

    const float amount = std::min (influence, 1.0f);
    if ((lockMask & skyLockDrums) != 0 || ! (amount > 0.001f))
        return p;

    // Full and new moons wobble least; tension tightens the hits, solar
    // activity grits the bus, the shaking Earth sinks the kick and the Sun's
    // height brightens the hats.
    p.wobble = clamp01 (p.wobble + amount * 0.35f * (1.0f - std::abs (s[skyMoonPhase] - 0.5f) * 2.0f));
    p.punch = clamp01 (p.punch + amount * 0.3f * s[skyTension]);
    p.snap = clamp01 (p.snap + amount * 0.25f * s[skyTension]);
    p.crush = clamp01 (p.crush + amount * 0.35f * s[skyKp]);
    p.drive = clamp01 (p.drive + amount * 0.3f * s[skySolarWind]);
    p.kickPitch *= std::exp2 (-amount * s[skySeismic] * 5.0f / 12.0f);
    p.hatTone *= std::exp2 ((s[skySunAlt] - 0.5f) * amount * 0.8f);
    return p;
}

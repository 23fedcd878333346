#pragma once

#include "engine/OrbitPartialTable.h"
#include "engine/VoiceSettings.h"

// The "Orbit" wave of a synth voice: the planets' partials. Stand-in until
// the wave is built: it stays silent. A voice plays it only while its
// settings point at an orbit partial table, which no bank does yet.
struct OrbitOscillator
{
    bool initialised = false;   // cleared at every note start

    // The voice's preparation: the rate and the fixed tables, then reset.
    void prepare (double /*sampleRate*/) noexcept { reset(); }

    void reset() noexcept { initialised = false; }

    // Once per control period with the note frequency.
    void controlUpdate (float /*noteHz*/, const VoiceSettings&, const SkyModRecord&, const OrbitPartialTable&) noexcept
    {
        initialised = true;
    }

    // One stereo sample.
    void render (float& left, float& right) noexcept { left = right = 0.0f; }
};

/*
 * Steps a private copy of the sky forward through time, recomputes it at each step, and reports
 * the strongest moment of the first window in which the wanted aspect is strong enough.
 */
#include "views/AlignmentSearch.h"

#include "world/AstroState.h"
#include "world/SkyDerivations.h"

AlignmentResult findNextAlignment (AstroState sky, int aspectType)
{
    AlignmentResult best;
    bool windowOpen = false;
    int64_t t = sky.skyTimeUtcMs + alignmentSearchStepMs;

    for (int step = 0; step < alignmentSearchSteps; ++step, t += alignmentSearchStepMs)
    {
        sky.skyTimeUtcMs = t;
        computeSky (sky);
        ++best.evaluations;

        // The strongest of the type; the list is sorted strongest first, but
        // equals keep the first.
        const AstroState::Aspect* strongest = nullptr;
        for (const auto& aspect : sky.aspects)
            if (aspect.t == aspectType && aspect.s > 0.0f && (strongest == nullptr || aspect.s > strongest->s))
                strongest = &aspect;

        if (strongest != nullptr && strongest->s >= alignmentWindowStrength)
        {
            windowOpen = true;

            // Strictly greater, so of equally strong moments the earliest stays.
            if (strongest->s > best.strength)
            {
                best.strength = strongest->s;
                best.moment = t;
                best.bodyA = strongest->a;
                best.bodyB = strongest->b;
            }
        }
        else if (windowOpen)
        {
            break;
        }
    }

    // Strength is set only inside a window, so zero means none opened. A window still open at the
    // last step counts too.
    best.found = best.strength > 0.0f;
    return best;
}

#pragma once

#include <cstdint>

struct AstroState;

// The tour's search for the next alignment of one aspect type: from six
// hours after the sky's moment, every six hours for at most 400 days, the sky
// is computed for the snapshot's place and displaced bodies, and the
// strongest aspect of the type is taken. Once one reaches 0.6 a window is
// open; the strongest moment inside it wins, and the search ends when the
// window closes. Pure: it works on its own copy and runs on any thread.
struct AlignmentResult
{
    bool found = false;
    int64_t moment = 0;     // UTC ms of the strongest moment
    int bodyA = 0, bodyB = 0;
    float strength = 0.0f;
    int evaluations = 0;    // skies computed
};

constexpr int alignmentSearchSteps = 1600;
constexpr int64_t alignmentSearchStepMs = 21600000;  // six hours
constexpr float alignmentWindowStrength = 0.6f;

AlignmentResult findNextAlignment (AstroState sky, int aspectType);

#pragma once

#include "engine/FxSettings.h"
#include "engine/RingStage.h"

// How long the instrument rings once its last note ends, until it is 60 dB
// below what it played then: the notes' own fall, through the delay and the
// chosen reverb as each section tells its ring (RingStage).
//
// A sound held long enough for the effects to fill is followed in energy
// after it stops: every way from the notes to the output (dry or through a
// section's wet share, section after section) adds its share, delayed by
// the sections it passes and falling through each decay it meets in turn.
// A chain of exponential falls is itself a known curve (the sum of
// exponentially distributed times), so the whole fall is a short sum of
// exponentials; the tail is where it crosses 60 dB down. Each section's
// decay is its slowest (the frequencies its loop keeps longest), so the
// estimate covers any sound; a sound that lives only where a section damps
// rings for less.
//
// Pure and allocation-free; any thread.
class TailEstimate
{
public:
    // The seconds a release of this many seconds (the amplitude envelope's)
    // takes to fall 60 dB: it falls with a time constant of a third of it.
    static double releaseSeconds (float releaseTime) noexcept;

    // The longest drum of a kit at this decay setting (its low tom), to 60 dB.
    static double drumSeconds (float drumDecay) noexcept;

    // The notes falling for sourceSeconds (to 60 dB), then the sections in
    // order.
    static double seconds (double sourceSeconds, const RingStage* stages, int numStages) noexcept;

    // The notes through the voice banks' offset filters and the effect chain
    // of these settings at this rate: the delay when on, then the chosen
    // reverb when on.
    static double seconds (double sourceSeconds, const FxSettings& settings, double sampleRate) noexcept;
};

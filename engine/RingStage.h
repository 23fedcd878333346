#pragma once

#include <initializer_list>

// What one section of the sound (the delay, a reverb) does with a sound that
// has been held for long and then stops, told in energy: a dry share that
// stops with its input, and up to two wet shares that ring on, each reaching
// the output after a delay and falling through one or two exponential decays
// in turn (the cavity's echo line, for one, rings on what its lines ring).
// The weights are shares of the held sound's energy; a decay is told by the
// seconds it takes to fall 60 dB.
struct RingStage
{
    static constexpr int maxWet = 2;
    static constexpr int maxDecays = 2;

    struct Wet
    {
        double weight = 0.0;
        double delaySeconds = 0.0;
        int numDecays = 0;
        double decaySeconds[maxDecays] {};
    };

    double dry = 1.0;
    int numWet = 0;
    Wet wet[maxWet];

    // A wet share; a decay of 0 s or less is left out (a share that only
    // comes later, as a single echo does).
    void addWet (double weight, double delaySeconds, double firstDecaySeconds, double secondDecaySeconds = 0.0) noexcept
    {
        if (numWet >= maxWet || ! (weight > 0.0))
            return;
        auto& w = wet[numWet++];
        w.weight = weight;
        w.delaySeconds = delaySeconds > 0.0 ? delaySeconds : 0.0;
        for (const double d : { firstDecaySeconds, secondDecaySeconds })
            if (d > 0.0)
                w.decaySeconds[w.numDecays++] = d;
    }
};

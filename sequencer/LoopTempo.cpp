#include "sequencer/LoopTempo.h"

#include <algorithm>
#include <cmath>

LoopTempo pickLoopTempo (double seconds) noexcept
{
    LoopTempo chosen;
    if (! std::isfinite (seconds))
        return chosen;

    const double length = std::max (seconds, 0.05);
    const auto tempoOf = [length] (int bars) { return bars * 4 * 60.0 / length; };

    double best = 1.0e9;
    for (const int bars : { 1, 2, 4, 8 })
    {
        const double tempo = tempoOf (bars);
        if (tempo < 50.0 || tempo > 200.0)
            continue;
        const double score = std::abs (tempo - 110.0) + (bars == 4 ? 0.0 : 8.0);
        if (score < best)
        {
            best = score;
            chosen = { bars, tempo, true };
        }
    }

    // Outside the preferred range: the widest one a loop can be played in,
    // rather than a fixed 4 bars at 120 that would stretch a short loop to a
    // crawl.
    if (! chosen.fits)
        for (int bars = 1; bars <= 8; ++bars)
        {
            const double tempo = tempoOf (bars);
            if (tempo < 20.0 || tempo > 400.0)
                continue;
            const double score = std::abs (tempo - 110.0);
            if (score < best)
            {
                best = score;
                chosen = { bars, tempo, true };
            }
        }

    chosen.bpm = std::clamp (chosen.bpm, 20.0, 400.0);
    return chosen;
}

double usableTempo (double bpm) noexcept
{
    return std::isfinite (bpm) ? std::clamp (bpm, 20.0, 400.0) : 120.0;
}

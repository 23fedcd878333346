#pragma once

#include "engine/HeldInRange.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// A fixed-length ring of samples for the reverbs. The write index is the slot
// the next sample goes to. Before this sample's write, ago (k) is the sample
// written k samples ago (1 <= k <= length); after it, back (k) is the sample k
// back (0 = the one just written, k < length). All-pass lines also keep their
// delay.
struct CircularLine
{
    std::vector<float> buffer;
    int32_t write = 0;
    int32_t delay = 0;

    // Allocates: preparation only. Zero-filled, writing from slot 0.
    void resize (int length)
    {
        buffer.assign ((size_t) std::max (1, length), 0.0f);
        write = 0;
    }

    void clear() noexcept { std::fill (buffer.begin(), buffer.end(), 0.0f); }

    int length() const noexcept { return (int) buffer.size(); }

    float ago (int k) const noexcept
    {
        int i = write - k;
        if (i < 0)
            i += length();
        return buffer[(size_t) i];
    }

    float back (int k) const noexcept { return ago (k + 1); }

    void push (float x) noexcept
    {
        buffer[(size_t) write] = x;
        if (++write >= length())
            write = 0;
    }
};

// Reads a fractional position t of a line before this sample's write: the
// linear blend of the samples t + 1 and t + 2 written ago, so that t = 0 is
// the sample one step old. The position is held inside the line.
inline float readDelayInterpolated (const CircularLine& line, float t) noexcept
{
    t = heldInRange (t, 0.0f, (float) (line.length() - 2));
    const int i = (int) t;
    const float f = t - (float) i;
    return (1.0f - f) * line.ago (i + 1) + f * line.ago (i + 2);
}

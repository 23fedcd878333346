#pragma once

// Four-point cubic (Catmull-Rom) interpolation in a periodic table of 512
// entries; phase is in cycles, [0, 1). The four neighbours wrap around the
// table's ends, so a phase just below 1 reads entries 510, 511, 0 and 1.
inline float cubicTableRead (const float* table, float phase) noexcept
{
    constexpr int mask = 511;
    const float x = phase * 512.0f;
    int whole = (int) x;            // the integer conversion is much cheaper than a floor call
    if (x < (float) whole)
        --whole;                    // rounds towards minus infinity below 0
    const float t = x - (float) whole;
    const int i = whole & mask;

    const float y0 = table[(i - 1) & mask];
    const float y1 = table[i];
    const float y2 = table[(i + 1) & mask];
    const float y3 = table[(i + 2) & mask];

    const float c3 = 1.5f * y1 - 0.5f * y0 - 1.5f * y2 + 0.5f * y3;
    const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const float c1 = 0.5f * y2 - 0.5f * y0;
    return ((c3 * t + c2) * t + c1) * t + y1;
}

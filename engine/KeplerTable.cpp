#include "engine/KeplerTable.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double twoPi = 6.283185307179586476925;

    // The eccentric anomaly for a mean anomaly, by Newton's method from a
    // second-order start.
    double solveEccentricAnomaly (double meanAnomaly, double e) noexcept
    {
        double E = meanAnomaly + e * std::sin (meanAnomaly) * (1.0 + e * std::cos (meanAnomaly));
        for (int i = 0; i < 30; ++i)
        {
            const double correction = (E - e * std::sin (E) - meanAnomaly) / (1.0 - e * std::cos (E));
            E -= correction;
            if (std::abs (correction) < 1.0e-13)
                break;
        }
        return E;
    }

    struct Table
    {
        float values[KeplerTable::size];

        Table() noexcept
        {
            using namespace KeplerTable;
            for (int i = 0; i < rows; ++i)
            {
                const double e = i * 0.05;
                const double minorAxis = std::sqrt (1.0 - e * e);
                float* x = values + xPlane + i * columns;
                float* y = values + yPlane + i * columns;

                for (int j = 0; j < columns - 1; ++j)
                {
                    const double E = solveEccentricAnomaly (j * twoPi / (columns - 1), e);
                    x[j] = (float) (std::cos (E) - e);
                    y[j] = (float) (minorAxis * std::sin (E));
                }
                x[columns - 1] = x[0];
                y[columns - 1] = y[0];

                values[thresholds + i] = e < 1.0e-6 ? 1.0e9f : (float) (std::atanh (minorAxis) - minorAxis);
            }
        }
    };
}

const float* getKeplerTable()
{
    static const Table table;
    return table.values;
}

float lookupEccentricity (const float* table, float x) noexcept
{
    using namespace KeplerTable;
    const float* threshold = table + thresholds;

    // The decay per harmonic that puts the first harmonic past the band
    // limit e^-8.06 (70 dB) down. (A ratio that is not a number counts as
    // the smallest.)
    const float span = x - 1.0f > 0.25f ? x - 1.0f : 0.25f;
    const float v = 8.06f / span;

    if (v <= threshold[rows - 1])
        return 0.85f;

    int j = 0;
    for (int i = rows - 2; i > 0; --i)
    {
        if (threshold[i] >= v)
        {
            j = i;
            break;
        }
    }

    // Below the first row the decay is about ln(2/e) - 1.
    if (j == 0)
        return std::min (2.0f * std::exp (-(v + 1.0f)), rowStep);

    const float between = (threshold[j] - v) / std::max (threshold[j] - threshold[j + 1], 1.0e-9f);
    return rowStep * ((float) j + std::clamp (between, 0.0f, 1.0f));
}

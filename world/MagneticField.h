#pragma once

// The Earth's main field at one place and year.
struct MagneticField
{
    float intensityMicroTesla = 0.0f;
    float declinationDeg = 0.0f;   // east of north, (-180, 180]
    float inclinationDeg = 0.0f;   // downwards, [-90, 90]
};

#pragma once

// A position in rectangular ecliptic coordinates: x towards the equinox, z
// towards the north ecliptic pole, in the unit of the orbit's semi-major axis.
struct RectangularPosition
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

#pragma once

// The nine bodies of the orbit wave, in the instrument's body order: the
// Sun (whose apparent orbit is the Earth's year), the Moon, Mercury to
// Neptune. Each moves on a Kepler ellipse; the Moon is taken to circle the
// Earth on a unit orbit, every other body the Sun.
struct OrbitBody
{
    float semiMajorAxis;            // astronomical units
    float eccentricity;
    float perihelionLongitudeDeg;
    float orbitsPerYear;
};

inline constexpr int numOrbitBodies = 9;

inline constexpr OrbitBody orbitBodies[numOrbitBodies] {
    { 1.0f,      0.016709f, 102.9404f, 1.0f },        // Earth: the Sun's apparent orbit, "Year"
    { 1.0f,      0.0549f,   83.1862f,  13.36875f },   // Moon
    { 0.387098f, 0.205635f, 77.4554f,  4.152125f },   // Mercury
    { 0.72333f,  0.006773f, 131.5709f, 1.625538f },   // Venus
    { 1.523688f, 0.093405f, 336.059f,  0.531677f },   // Mars
    { 5.20256f,  0.048498f, 14.3319f,  0.084299f },   // Jupiter
    { 9.55475f,  0.055546f, 93.0573f,  0.033933f },   // Saturn
    { 19.18171f, 0.047318f, 170.6617f, 0.011897f },   // Uranus
    { 30.05826f, 0.008606f, 44.6267f,  0.006083f },   // Neptune
};

// The perihelion longitudes in radians, as the oscillator turns its bodies
// by them (floats, rounded once).
inline constexpr float orbitPerihelionRadians[numOrbitBodies] {
    1.7966489791870117f, 1.4518730640411377f, 1.3518517017364502f, 2.2963454723358154f, 5.865335941314697f,
    0.2501388192176819f, 1.6241562366485596f, 2.9786086082458496f, 0.7788828611373901f,
};

// The Earth's perihelion longitude: the oscillator's frame rotor starts from
// the float, the figure of the orbit view from the double.
inline constexpr float earthPerihelionRadians = 1.7966489791870117f;
inline constexpr double earthPerihelionRadiansPrecise = 1.7966488988323746;

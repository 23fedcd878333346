#pragma once

#include "world/MagneticField.h"

#include <cstdint>

// The Earth's main magnetic field from the 2020 reference-field coefficients
// up to degree and order 2 with their 2020-2025 secular variation, on a
// spherical Earth at the reference radius. Latitude is clamped to
// [-89.9, 89.9] and taken as geocentric; the year is clamped to 1920..2120.
// Pure, thread-safe, no allocation.
MagneticField computeMagneticField (double latitudeDeg, double longitudeDeg, double decimalYear) noexcept;

// The year the sky uses for the field: 1970 plus years of 365.25 days.
double fieldYearOf (std::int64_t utcMs) noexcept;

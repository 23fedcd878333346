#pragma once

#include <juce_core/juce_core.h>

// The short value text of knobs and sliders whose parameters carry long
// fractions: thousands as "1.50k", hundreds as whole numbers ("440"), and
// everything below 100 with two decimals ("0.35", "-100.00" for -99.999).
// It changes only what the value box shows; typing into the box is still
// parsed by the slider's own text-to-value rule.
juce::String formatCompactValue (double value);

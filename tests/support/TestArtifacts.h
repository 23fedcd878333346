#pragma once

#include <juce_core/juce_core.h>

// The folder where tests leave files for a person to look at (pictures,
// renders). Created on first use.
juce::File getTestArtifactsFolder();

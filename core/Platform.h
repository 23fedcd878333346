#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

// The few operating-system services the instrument asks for, in one place.

// The user's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents when it
// exists); an invalid File when there is none.
juce::File getDocumentsFolder();

// The product's own folder, "Meridane" in the documents folder; an invalid
// File when there is no documents folder (nothing may then be written).
juce::File getProductFolder();

// The value of an environment variable; empty optional when it is unset. A
// variable that is set but empty gives an empty string.
std::optional<juce::String> getEnvironmentVariable (const char* name);

// A monotonic high-resolution tick count and its rate.
int64_t getHighResolutionTicks() noexcept;
int64_t getHighResolutionTicksPerSecond() noexcept;

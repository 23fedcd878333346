#pragma once

#include "core/FactoryPreset.h"

#include <vector>

// The 78 factory presets in their menu order. getFactoryPresets builds them
// once; nothing else needs to call this.
std::vector<FactoryPreset> buildFactoryPresets();

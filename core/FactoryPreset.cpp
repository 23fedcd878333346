/*
 * Holds the preset bank in one function-local static, so the lookups by index and by name share
 * the same objects. The other functions help to fill a preset in.
 */
#include "core/FactoryPreset.h"

#include "core/FactoryPresetBank.h"
#include "world/CivilDate.h"

#include <algorithm>
#include <cstring>
#include <iterator>

const std::vector<FactoryPreset>& getFactoryPresets()
{
    static const std::vector<FactoryPreset> bank = buildFactoryPresets();
    return bank;
}

const FactoryPreset* getFactoryPreset (int index)
{
    const auto& bank = getFactoryPresets();
    // The sign is tested before the cast to size_t, so -1 gives null rather than a huge index.
    return index >= 0 && index < (int) bank.size() ? &bank[(size_t) index] : nullptr;
}

int findFactoryPreset (const char* name)
{
    const auto& bank = getFactoryPresets();
    // Compares the characters, case included, not the pointers; the name must not be null, as
    // strcmp reads it.
    const auto found = std::find_if (bank.begin(), bank.end(), [name] (const FactoryPreset& p) { return std::strcmp (p.name, name) == 0; });
    return found != bank.end() ? (int) std::distance (bank.begin(), found) : -1;
}

FactoryPreset& addFactoryPreset (std::vector<FactoryPreset>& bank, const char* name, const char* category)
{
    auto& preset = bank.emplace_back();
    preset.name = name;
    preset.category = category;
    return preset;
}

void setOrbitVoice (FactoryPreset& preset, const float (&levels)[FactoryPreset::numBodies])
{
    preset.osc1Wave = 5;
    preset.osc2Wave = 1;
    preset.osc1Level = 0.85f;
    preset.osc2Level = 0.0f;
    preset.unisonVoices = 1;
    // The array reference fixes the count at nine when compiling, so the copy fills orbitLevels
    // exactly.
    std::copy (std::begin (levels), std::end (levels), std::begin (preset.orbitLevels));
}

int64_t civilToUtcMs (int year, int month, int day, int hour, int minute)
{
    return utcMillisFromCivil (year, month, day, hour, minute);
}

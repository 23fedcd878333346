/*
 * Expands the header's list into the ID table and resolves each ID to its handle; until bind has
 * run, get returns 0 for every slot.
 */
#include "core/RawParameterTable.h"

namespace
{
const char* const slotIds[RawParameterTable::numSlots] {
   #define MERIDANE_RAW_PARAMETER_SLOT_ID(name, id) id,
    MERIDANE_RAW_PARAMETER_SLOTS (MERIDANE_RAW_PARAMETER_SLOT_ID)
   #undef MERIDANE_RAW_PARAMETER_SLOT_ID
};
} // namespace

juce::String RawParameterTable::slotParameterId (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return {};
    return slotIds[slot];
}

void RawParameterTable::bind (juce::AudioProcessorValueTreeState& tree)
{
    for (int slot = 0; slot < numSlots; ++slot)
        handles[(size_t) slot] = tree.getRawParameterValue (slotIds[slot]);
}

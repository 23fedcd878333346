/*
 * Fills three combo boxes from the factory bank and turns a choice in one into a load by the
 * processor: a full preset, its synth part or its drum part. Item ids tie the boxes to the bank,
 * each being the bank index plus one. The step buttons load nothing themselves; they change the
 * selection of the full box, whose change callback then does the load.
 */
#include "editor/PresetBoxes.h"

#include "core/CorvaneProcessor.h"
#include "core/FactoryPreset.h"

namespace
{
const char* const drumKitsCategory = "DRUM KITS";

// The bank's categories, each once, in the order they first appear.
juce::StringArray presetCategories()
{
    juce::StringArray categories;
    for (const auto& preset : getFactoryPresets())
        categories.addIfNotAlreadyThere (preset.category);
    return categories;
}

// The presets of one category under its heading, in bank order.
void addCategory (juce::ComboBox& box, const juce::String& category)
{
    if (category.isNotEmpty())
        box.addSectionHeading (category);

    const auto& bank = getFactoryPresets();
    // The id is the index in the whole bank, not the position within the category, so one id means
    // the same preset in whichever box holds it. It starts at 1 because a ComboBox reserves id 0
    // for no selection.
    for (size_t i = 0; i < bank.size(); ++i)
        if (category == bank[i].category && juce::String (bank[i].name).isNotEmpty())
            box.addItem (bank[i].name, (int) i + 1);
}

// The bank index a box has chosen, or -1 when nothing is.
int chosenIndex (const juce::ComboBox& box)
{
    return box.getSelectedId() - 1;
}

bool inBank (int index)
{
    return index >= 0 && index < (int) getFactoryPresets().size();
}
} // namespace

PresetBoxes::PresetBoxes (CorvaneProcessor& p, StatusSink sink)
    : processor (p), showStatus (std::move (sink))
{
    for (const auto& category : presetCategories())
    {
        addCategory (presets, category);
        // Each category goes into the full box and into exactly one of the two partial boxes, so a
        // drum kit can't be picked as a sound.
        addCategory (category == drumKitsCategory ? kitOnly : soundOnly, category);
    }

    presets.setTextWhenNothingSelected ("Presets");
    presets.setTooltip ("Loads synth sound, drum kit, pattern, FX and the sky. WORLD settings stay put. "
                        "For one layer only, use the pickers on the SYNTH / DRUMS pages.");
    presets.onChange = [this] { loadFullPreset(); };

    soundOnly.setTextWhenNothingSelected ("Sound only");
    soundOnly.setTooltip ("Sets just the synth voice (osc/filter/envelopes/unison/drift). "
                          "Your kit, pattern, FX and sky stay put.");
    soundOnly.onChange = [this] { loadPresetSound(); };

    kitOnly.setTextWhenNothingSelected ("Kit only");
    kitOnly.setTooltip ("Sets just the drum kit (all kit-designer knobs). "
                        "Your synth sound, pattern, FX and sky stay put.");
    kitOnly.onChange = [this] { loadPresetKit(); };

    previous.onClick = [this] { stepPreset (-1); };
    next.onClick = [this] { stepPreset (+1); };
}

void PresetBoxes::loadFullPreset()
{
    if (const int index = chosenIndex (presets); index >= 0)
        processor.loadFactoryPreset (index);
}

void PresetBoxes::loadPresetSound()
{
    loadPresetSound (chosenIndex (soundOnly));
}

void PresetBoxes::loadPresetKit()
{
    loadPresetKit (chosenIndex (kitOnly));
}

// The partial loads say what they loaded, and only when they did: an index
// outside the bank loads nothing and says nothing.
void PresetBoxes::loadPresetSound (int index)
{
    if (! inBank (index))
        return;

    processor.applyPresetSynth (index);
    showStatus ("sound loaded - sky unchanged (the TOP browser loads a preset's full moment)");
}

void PresetBoxes::loadPresetKit (int index)
{
    if (! inBank (index))
        return;

    processor.applyPresetDrums (index);
    showStatus ("kit loaded - sky unchanged (the TOP browser loads a preset's full moment)");
}

void PresetBoxes::stepPreset (int delta)
{
    const int n = (int) getFactoryPresets().size();
    if (n == 0)
        return;

    const int current = chosenIndex (presets);
    // With nothing chosen, either button starts at the first preset. Otherwise the index wraps;
    // adding n is needed because % keeps the sign of a negative value. With n = 10, stepping back
    // from 0 gives (-1 + 10) % 10 = 9.
    const int index = current < 0 ? 0 : ((current + delta) % n + n) % n;
    // The notification is what triggers onChange and so the load; without it only the displayed
    // name would change.
    presets.setSelectedId (index + 1, juce::sendNotificationAsync);
}

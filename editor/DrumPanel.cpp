/*
 * Builds a panel of parameter knobs from one table and lays them out in two rows under painted
 * headings. The constructor creates the knobs in table order, resized gives the first
 * upperRowKnobs to the upper row and the rest to the lower, and paint works out the heading
 * positions separately from the same proportions. Table order, row split and headings therefore
 * have to change together.
 */
#include "editor/DrumPanel.h"

#include "editor/PanelHelpers.h"
#include "toolkit/Theme.h"

// The upper row's headings rely on this order: three kick knobs, two snare, one hat, then the five
// for the bus.
const DrumPanel::Knob DrumPanel::knobTable[numKnobs] {
    { "Pitch", "drum_kick_pitch", "Kick fundamental frequency" },
    { "Punch", "drum_kick_punch", "Kick pitch-drop depth and speed - low = soft thud, high = the punchy knock of a deep electronic kick" },
    { "Click", "drum_kick_click", "Kick attack click level" },
    { "Body", "drum_snare_body", "Snare shell pitch" },
    { "Snap", "drum_snare_snap", "Snare balance: body tone vs. wire noise" },
    { "Tone", "drum_hat_tone", "Hi-hat brightness (noise highpass)" },
    { "Drive", "drum_drive", "Bus saturation - tape warmth into grit" },
    { "Crush", "drum_crush", "Lo-fi: sample-rate and bit reduction on the drum bus" },
    { "Wobble", "drum_wobble", "Per-hit random detune and level, like a worn tape machine" },
    { "Width", "drum_width", "How far apart the pieces sit across the stereo field" },
    { "FX", "drum_send", "How much of the kit goes through the delay and the reverb" },
};

DrumPanel::DrumPanel (juce::AudioProcessorValueTreeState& state)
{
    for (const auto& k : knobTable)
    {
        knobs.push_back (std::make_unique<CaptionedKnob> (state, k.parameterId, k.caption, k.tooltip));
        knobs.back()->addTo (*this);
    }
}

DrumPanel::~DrumPanel() = default;

void DrumPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int cw = juce::jmax (w - 24, 0);
    int rest = juce::jmax (h - 24, 0);
    const int top = 12 + juce::jmin (24, rest);
    rest -= juce::jmin (24, rest);

    // At a height of 324, top is 36 and upper is 144, so the lower row starts at 180 and gets the
    // remaining 132. The limit keeps both rows from going negative in a short panel.
    const int upper = juce::jlimit (0, rest, (h - 36) / 2);
    layOutRow ({ 12, top, cw, upper }, 0, upperRowKnobs);
    layOutRow ({ 12, top + upper, cw, rest - upper }, upperRowKnobs, numKnobs - upperRowKnobs);
}

// The knobs side by side in equal columns (the last one takes what is left),
// each as high as the row allows up to 132, centred below the 12 px that the
// group headings keep free.
void DrumPanel::layOutRow (juce::Rectangle<int> row, int first, int count)
{
    // Whole-pixel division: a row 605 wide with six knobs has columns of 100, and the last takes
    // 105.
    const int columnWidth = row.getWidth() / count;
    const int available = juce::jmax (row.getHeight() - 12, 0);
    const int k = juce::jmin (available, 132);
    // A row 200 high leaves 188 below the heading, so a knob of 132 gets 28 px above and below it.
    const int knobTop = row.getY() + 12 + (available - k) / 2;

    for (int i = 0; i < count; ++i)
    {
        const int x = row.getX() + i * columnWidth;
        const int width = i == count - 1 ? row.getRight() - x : columnWidth;
        knobs[(size_t) (first + i)]->place (nonNegative (x + 4, knobTop, width - 8, k), 1, 14);
    }
}

void DrumPanel::paint (juce::Graphics& g)
{
    const auto& p = getPalette();
    const float w = (float) getWidth();
    drawPanelCard (g, *this, "drums");

    g.setColour (p[4]);
    g.setFont (makeItalicFont (11.5f));
    g.drawText ("kit designer", juce::Rectangle<float> (14.0f, 17.0f, juce::jmax (w - 44.0f, 0.0f), 13.0f),
                juce::Justification::centredLeft, true);

    // One unit is about one upper-row column, so each heading spans its own knobs: at a width of
    // 624 the unit is 100 and "snare" starts at 312.
    const float u = (w - 24.0f) / 6.0f;
    drawGroupHeading (g, "kick", { 12.0f, 36.0f, 3.0f * u, 12.0f });
    drawGroupHeading (g, "snare", { 12.0f + 3.0f * u, 36.0f, 2.0f * u, 12.0f });
    drawGroupHeading (g, "hat", { 12.0f + 5.0f * u, 36.0f, u, 12.0f });
    // The halving is done in integers, as in resized, so that this heading meets the top of the
    // lower row at odd heights too.
    drawGroupHeading (g, "bus character", { 12.0f, 36.0f + (float) ((getHeight() - 36) / 2), w - 24.0f, 12.0f });
}

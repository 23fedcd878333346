/*
 * Puts the page's controls on top of the state's parameters, lays them out and draws the lettering
 * around them. The constructor fills the choice boxes and binds them; from then on the attachments
 * carry values both ways, so no code here handles a change. resized shares out the height from the
 * outside in (title, bottom strip, heading row, then the routes) and stores headerRow, lfoArea and
 * mpeArea. paint reads those and the controls' bounds, so its headings and dashed lines follow the
 * last layout.
 */
#include "editor/MatrixPanel.h"

#include "core/ParameterLayout.h"
#include "editor/PanelHelpers.h"
#include "toolkit/Theme.h"

namespace
{
using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

// Fills the box with the parameter's choices (item ID = index + 1) and binds
// it. A parameter that is not a choice leaves the box empty; a missing one
// also leaves it unbound.
std::unique_ptr<ComboBoxAttachment> bindChoiceBox (juce::AudioProcessorValueTreeState& state,
                                                   const juce::String& parameterId, PhoneComboBox& box)
{
    box.setComponentID (parameterId);
    auto* parameter = state.getParameter (parameterId);

    // The items have to be in the box before the attachment is made, because the attachment
    // selects the current value at once and maps it onto the items present. IDs start at 1 since a
    // combo box keeps ID 0 for "nothing selected".
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        box.addItemList (choice->choices, 1);

    if (parameter == nullptr)
        return nullptr;

    return std::make_unique<ComboBoxAttachment> (state, parameterId, box);
}
} // namespace

MatrixPanel::MatrixRow::MatrixRow (juce::AudioProcessorValueTreeState& state, int index)
    : depth (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight)
{
    sourceAttachment = bindChoiceBox (state, makeMatrixParamId (index, "src"), source);
    destinationAttachment = bindChoiceBox (state, makeMatrixParamId (index, "dest"), destination);

    const auto depthId = makeMatrixParamId (index, "depth");
    depth.setComponentID (depthId);
    depth.setTextBoxStyle (juce::Slider::TextBoxRight, false, 46, 16);

    // A slider attachment needs an existing parameter; without one the slider stays on the page
    // unbound.
    if (state.getParameter (depthId) != nullptr)
        depthAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, depthId, depth);

    // After the attachment, which installs the parameter's own text.
    depth.textFromValueFunction = [] (double v) { return juce::String (v, 2); };
    // The attachment has already written the text for the current value, so the new format appears
    // only once the text is redone: 0.5 then reads 0.50.
    depth.updateText();
}

MatrixPanel::MatrixPanel (juce::AudioProcessorValueTreeState& state)
    : lfo1Rate (state, "lfo1_rate", "LFO 1 Hz", "LFO 1: sine (block-rate; musical up to ~10 Hz)"),
      lfo2Rate (state, "lfo2_rate", "LFO 2 Hz", "LFO 2: sample-and-hold (stepped random)"),
      pressureToAmp (state, "mpe_press_amp", "Press>Amp", "MPE: per-note pressure leans into loudness"),
      pressureToCutoff (state, "mpe_press_cut", "Press>Cut", "MPE: per-note pressure opens the filter (octaves)"),
      timbreToCutoff (state, "mpe_timb_cut", "Timb>Cut", "MPE: per-note timbre (slide/CC74) tilts the filter, centred")
{
    // A row is built in its final place on the heap: its attachments refer to its own controls, so
    // it must not move afterwards.
    for (int i = 0; i < numRows; ++i)
    {
        rows[(size_t) i] = std::make_unique<MatrixRow> (state, i);
        auto& row = *rows[(size_t) i];
        addAndMakeVisible (row.source);
        addAndMakeVisible (row.destination);
        addAndMakeVisible (row.depth);
    }

    lfo1Rate.addTo (*this);
    lfo2Rate.addTo (*this);

    lfo1SyncAttachment = bindChoiceBox (state, "lfo1_sync", lfo1Sync);
    lfo2SyncAttachment = bindChoiceBox (state, "lfo2_sync", lfo2Sync);

    for (auto* box : { &lfo1Sync, &lfo2Sync })
    {
        box->setTooltip ("Sync this LFO to the host clock (Free = the rate knob)");
        addAndMakeVisible (*box);
    }

    pressureToAmp.addTo (*this);
    pressureToCutoff.addTo (*this);
    timbreToCutoff.addTo (*this);
}

// Members are destroyed in reverse order of declaration. Each attachment held here or in MatrixRow
// is declared after its control and so detaches while the control still exists; keep that order
// when adding members.
MatrixPanel::~MatrixPanel() = default;

//==============================================================================
void MatrixPanel::resized()
{
    const int cw = juce::jmax (getWidth() - 24, 0);
    int top = 12;
    int rest = juce::jmax (getHeight() - 24, 0);

    const int title = juce::jmin (24, rest);
    top += title;
    rest -= title;

    // The strip takes 24% of what the title leaves, within 92 to 190 px and within the space there
    // is. A panel 600 px high has 552 px left here, so the strip gets 132, the headings 16, and
    // the eight rows share 404: 50 px each, with 4 over.
    const int strip = juce::jmin (juce::jlimit (92, 190, rest * 24 / 100), rest);
    rest -= strip;
    const int stripTop = top + rest;

    headerRow = { 12, top, cw, juce::jmin (16, rest) };

    // Rows of a height between 30 and 64; when the space runs out, the last
    // rows shrink to what is left, down to nothing.
    const int rowsTop = headerRow.getBottom();
    const int rowsSpace = rest - headerRow.getHeight();
    // The lower limit can ask for more than there is. With 144 px the even share is 18, raised to
    // 30: four rows get 30, the fifth 24 and the last three 0.
    const int rowHeight = juce::jlimit (30, 64, rowsSpace / numRows);
    int y = rowsTop;

    for (auto& row : rows)
    {
        const int height = juce::jmin (rowHeight, rowsTop + rowsSpace - y);
        layOutRow (*row, y, height, cw);
        y += height;
    }

    // The gap is not spare room: paint draws the two group headings in it, starting 14 px above
    // the band.
    const int gap = juce::jmin (16, strip);
    layOutBottomBand ({ 12, stripTop + gap, cw, strip - gap });
}

void MatrixPanel::layOutRow (MatrixRow& row, int top, int height, int cw)
{
    // A row of height 0 still has a padding of 4, but c stops at 0, so its controls get no height
    // and paint can recognise it.
    const int p = juce::jmax (height / 8, 4);
    const int c = juce::jmax (height - 2 * p, 0);

    // The source box takes its width first, then the destination box, and the slider gets the
    // remainder. A content width of 800 gives two boxes of 216 and a slider of 348 between gaps of
    // 10; a width of 300 gives 168, 122 and no slider.
    const int s = juce::jmin (juce::jlimit (168, 260, cw * 27 / 100), cw);
    int left = cw - s;
    const int gap1 = juce::jmin (10, left);
    left -= gap1;
    const int d = juce::jmin (s, left);
    left -= d;
    const int gap2 = juce::jmin (10, left);
    const int depthWidth = left - gap2;
    const int depthHeight = juce::jmin (c, 34);

    row.source.setBounds (nonNegative (12, top + p, s, c));
    row.destination.setBounds (nonNegative (12 + cw - d, top + p, d, c));
    row.depth.setBounds (nonNegative (12 + s + 10, top + p + (c - depthHeight) / 2, depthWidth, depthHeight));
}

void MatrixPanel::layOutBottomBand (juce::Rectangle<int> band)
{
    const int lfoWidth = band.getWidth() * 40 / 100;
    lfoArea = band.withWidth (lfoWidth);
    mpeArea = band.withTrimmedLeft (lfoWidth);

    const int captionHeight = juce::jmin (13, band.getHeight());
    const int knobHeight = band.getHeight() - captionHeight;
    const int boxHeight = juce::jmin (22, band.getHeight());

    // Cells of an area, each 2 px in from its left edge and 4 px narrower
    // than its share.
    auto cellX = [] (juce::Rectangle<int> area, int cellWidth, int k) { return area.getX() + 2 + k * cellWidth; };

    // Four equal cells alternate knob and sync box: LFO 1 has cells 0 and 1, LFO 2 has 2 and 3. A
    // band 800 px wide gives the LFOs 320, so a cell is 80 and its control 76.
    const int q = lfoWidth / 4;
    const struct { CaptionedKnob& knob; PhoneComboBox& sync; } lfos[] { { lfo1Rate, lfo1Sync }, { lfo2Rate, lfo2Sync } };

    for (int i = 0; i < 2; ++i)
    {
        lfos[i].knob.place (nonNegative (cellX (lfoArea, q, 2 * i), band.getY(), q - 4, knobHeight), 0, captionHeight);
        lfos[i].sync.setBounds (nonNegative (cellX (lfoArea, q, 2 * i + 1), band.getY() + (band.getHeight() - boxHeight) / 2,
                                             q - 4, boxHeight));
    }

    const int t = mpeArea.getWidth() / 3;
    CaptionedKnob* mpe[] { &pressureToAmp, &pressureToCutoff, &timbreToCutoff };

    for (int k = 0; k < 3; ++k)
        mpe[k]->place (nonNegative (cellX (mpeArea, t, k), band.getY(), t - 4, knobHeight), 0, captionHeight);
}

//==============================================================================
void MatrixPanel::paint (juce::Graphics& g)
{
    const auto& p = getPalette();
    const auto w = (float) getWidth();
    drawPanelCard (g, *this, "mod matrix");

    const float dashes[] { 1.0f, 2.5f };
    g.setColour (p[5]);

    for (const auto& row : rows)
    {
        if (! row->source.isVisible() || row->source.getHeight() <= 0)
            continue;

        // The line lies in the row's own bottom padding, which is at least 4 px, so it stays clear
        // of the next row.
        const float y = (float) juce::jmax (row->destination.getBottom(), row->depth.getBottom()) + 3.5f;
        g.drawDashedLine ({ 12.0f, y, w - 12.0f, y }, dashes, 2, 0.5f);
    }

    if (! headerRow.isEmpty())
    {
        // The headings take their x and width from the first row's controls, which keeps them over
        // the columns at any panel width.
        const auto& first = *rows.front();
        const auto top = (float) headerRow.getY();
        auto over = [top] (const juce::Component& column) { return juce::Rectangle<float> ((float) column.getX(), top, (float) column.getWidth(), 12.0f); };

        drawGroupHeading (g, "sky signal", over (first.source));
        drawGroupHeading (g, "amount", over (first.depth));
        drawGroupHeading (g, "destination", over (first.destination));
    }

    if (! lfoArea.isEmpty())
    {
        auto above = [] (juce::Rectangle<int> area) { return area.toFloat().withY ((float) area.getY() - 14.0f).withHeight (12.0f); };
        drawGroupHeading (g, "lfos", above (lfoArea));
        drawGroupHeading (g, "mpe  -  per-note expression", above (mpeArea));
    }
}

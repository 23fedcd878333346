#pragma once

#include <array>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/CaptionedKnob.h"
#include "toolkit/PhoneComboBox.h"
#include "toolkit/PhoneSlider.h"

// The MATRIX page: the eight routes of the modulation matrix (source, depth,
// destination), the rates and host-clock sync of the two LFOs, and the three
// MPE amounts. Every control is bound to its parameter, so host automation,
// presets and undo move the controls and the controls move the parameters;
// the modulation itself is the sound engine's. Message thread only.
//
// Each control's component ID is its parameter ID.
class MatrixPanel : public juce::Component
{
public:
    static constexpr int numRows = 8;

    explicit MatrixPanel (juce::AudioProcessorValueTreeState& state);
    ~MatrixPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The strip over the rows that holds their headings, and the two areas of
    // the bottom band, as the last layout left them.
    juce::Rectangle<int> getHeaderRow() const noexcept { return headerRow; }
    juce::Rectangle<int> getLfoArea() const noexcept { return lfoArea; }
    juce::Rectangle<int> getMpeArea() const noexcept { return mpeArea; }

    // One route: its source and destination boxes and its depth slider.
    struct MatrixRow
    {
        MatrixRow (juce::AudioProcessorValueTreeState& state, int index);

        PhoneComboBox source, destination;
        PhoneSlider depth;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> sourceAttachment, destinationAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> depthAttachment;

        JUCE_DECLARE_NON_COPYABLE (MatrixRow)
    };

private:
    void layOutRow (MatrixRow& row, int top, int height, int contentWidth);
    void layOutBottomBand (juce::Rectangle<int> band);

    std::array<std::unique_ptr<MatrixRow>, numRows> rows;

    CaptionedKnob lfo1Rate, lfo2Rate;
    CaptionedKnob pressureToAmp, pressureToCutoff, timbreToCutoff;

    PhoneComboBox lfo1Sync, lfo2Sync;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> lfo1SyncAttachment, lfo2SyncAttachment;

    juce::Rectangle<int> headerRow, lfoArea, mpeArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixPanel)
};

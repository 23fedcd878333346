#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "world/FeedTable.h"

class CorvaneProcessor;

// The network card NET shows over the canvas. In its "network" view it lists
// every outside service the instrument can contact, one switch per feed with
// its host and what it is for, and a note on privacy; in its "credits" view
// the embedded credits and licence text. A switch writes the process-wide
// network allow mask (row i owns bit 1 << i), which the feed gate checks
// before every request, and the processor's "netAllowMask" property, which
// travels with the project. The switches read the mask when the panel is
// built and whenever NET shows it; the panel does not watch it otherwise.
//
// Message thread only.
class NetPanel : public juce::Component
{
public:
    static constexpr int numRows = FeedTable::numRows;

    explicit NetPanel (CorvaneProcessor& processor);

    void paint (juce::Graphics&) override;
    void resized() override;

    // The eight switches from the allow mask, without notification.
    void showAllowMask();

    // NET in the top bar: the switches from the mask, then the panel shown
    // when it was hidden or hidden when it showed, and in front.
    void toggleShown();

    // The mask the switches make, stored for the whole process and in the
    // processor's state. Any switch's click.
    void applyFeedToggles();

    // Between the network and the credits view; the view stays as it is
    // between showings.
    void switchView();
    bool isCreditsView() const { return credits.isVisible(); }

    juce::ToggleButton& getFeedToggle (int row) { return rows[row].toggle; }
    juce::Label& getFeedLabel (int row) { return rows[row].label; }
    juce::TextButton& getViewButton() noexcept { return viewButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::TextEditor& getCreditsView() noexcept { return credits; }

private:
    struct Row
    {
        juce::ToggleButton toggle;
        juce::Label label;
    };

    // Label and credits colours follow the theme.
    void applyInk();

    CorvaneProcessor& processor;
    Row rows[numRows];
    juce::TextButton closeButton { "x" }, viewButton { "credits" };
    juce::TextEditor credits;
    juce::Colour inkApplied;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NetPanel)
};

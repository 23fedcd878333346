#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/ModalCard.h"

// A modal card of big tiles in place of a drop-down menu: a title, Done, a
// search field once the list is longer than nine, and pages with Back and
// Next when the tiles do not fit. Picking a tile closes the sheet and then
// calls onChoose with the tile's id; Done, Escape or a click beside the card
// close it without a choice. onDismiss, when given, runs whenever the sheet
// goes away, after onChoose for a choice.
//
// The sheet lies over the window the anchor belongs to (see findOverlayHost),
// dims it, and deletes itself once dismissed; callers keep no pointer.
class PhoneChoiceSheet : public ModalCard
{
public:
    struct Choice
    {
        int id = 0;
        juce::String label;
        bool enabled = true;
    };

    static constexpr const char* componentId = "phone-choice-sheet";

    static void show (juce::Component& anchor, const juce::String& title, std::vector<Choice> choices,
                      int selectedId, std::function<void (int)> onChoose,
                      std::function<void()> onDismiss = {});

    ~PhoneChoiceSheet() override;

    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    PhoneChoiceSheet (const juce::String& title, std::vector<Choice> choices, int selectedId,
                      std::function<void (int)> onChoose);

    void filter();
    void choose (int id);

    std::vector<Choice> choices;
    std::vector<int> visible;
    std::vector<std::unique_ptr<juce::TextButton>> tiles;
    juce::Label title, pageLabel;
    juce::TextEditor search;
    juce::TextButton done { "Done" }, back { "Back" }, next { "Next" };
    int selectedId = 0;
    int page = 0;
    int perPage = 1;
    std::function<void (int)> onChoose;
    std::function<void()> onDismiss;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhoneChoiceSheet)
};

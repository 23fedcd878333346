#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

// What the choice sheet and the note picker share: a component that covers
// the whole of its host (see findOverlayHost), dims it, shows a card in the
// ground colour with the double-ruled frame, and closes without a choice when
// the mouse is released beside the card. It is modal while shown and deleted
// by the framework's modal manager once dismissed.
class ModalCard : public juce::Component
{
public:
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void parentSizeChanged() override;

    // A card taken out of its window (the editor closed while it was open)
    // ends its modal state, so that it never blocks the components of
    // another window.
    void parentHierarchyChanged() override;

protected:
    ModalCard() = default;

    // Lays the card over the anchor's host with the host's whole bounds,
    // brings it to the front with keyboard focus and enters the modal state,
    // deleting it once dismissed.
    void present (juce::Component& anchor);

    // Ends the modal state with result 0; the framework deletes the card
    // after the current handler has returned.
    void close();

    // A choice: closes the card, then calls (a copy of) the callback with the
    // value. A second choice that lands before the framework has deleted the
    // card (a double click) does nothing.
    void closeThenCall (const std::function<void (int)>& callback, int value);

    // The room a card may take: the component's size less 8 px on each side.
    int roomWidth() const;
    int roomHeight() const;

    // Centres a card of the given size in that room and keeps it as `card`.
    void placeCard (int width, int height);

    juce::Rectangle<int> card;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalCard)
};

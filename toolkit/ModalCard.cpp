/*
 * Puts a card over its host and takes it down again. present attaches it, sizes it and makes it
 * modal; a release beside the card and a choice both end in close. Painting and the test for a
 * release beside the card read the rectangle placeCard leaves in card.
 */
#include "toolkit/ModalCard.h"

#include "toolkit/OverlayHost.h"
#include "toolkit/Theme.h"

void ModalCard::mouseUp (const juce::MouseEvent& e)
{
    if (! card.contains (e.getEventRelativeTo (this).getPosition()))
        close();
}

void ModalCard::paint (juce::Graphics& g)
{
    const auto& p = getPalette();
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.setColour (p[0]);
    g.fillRect (card);
    drawInsetPanel (g, card.toFloat(), 3.0f);
}

void ModalCard::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void ModalCard::parentHierarchyChanged()
{
    if (getParentComponent() == nullptr && isCurrentlyModal (false))
        close();
}

void ModalCard::present (juce::Component& anchor)
{
    auto& host = findOverlayHost (anchor);
    host.addAndMakeVisible (this);
    // Set here because parentSizeChanged only follows later changes of the host's size.
    setBounds (host.getLocalBounds());

    // Built before it had a parent, the card's controls learn the look and
    // feel of their host only from this.
    sendLookAndFeelChange();

    // Keyboard focus only where the card is on screen.
    const bool focus = isShowing();
    toFront (focus);
    enterModalState (focus, nullptr, true);
}

void ModalCard::close()
{
    exitModalState (0);
}

void ModalCard::closeThenCall (const std::function<void (int)>& callback, int value)
{
    // False asks for modal at all, not foremost, so a card under another modal component can still
    // choose.
    if (! isCurrentlyModal (false))
        return;

    auto call = callback; // outlives the card
    close();

    if (call)
        call (value);
}

int ModalCard::roomWidth() const
{
    return juce::jmax (getWidth() - 16, 0);
}

int ModalCard::roomHeight() const
{
    return juce::jmax (getHeight() - 16, 0);
}

// In a component 400 wide the room is 384, so a card of 300 starts at 42 + 8 = 50.
void ModalCard::placeCard (int width, int height)
{
    card = { (roomWidth() - width) / 2 + 8, (roomHeight() - height) / 2 + 8, width, height };
}

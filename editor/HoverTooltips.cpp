#include "editor/HoverTooltips.h"

HoverTooltips::HoverTooltips (juce::Component& e) : editor (e)
{
    editor.addMouseListener (this, true);
}

HoverTooltips::~HoverTooltips()
{
    cancelPendingUpdate();
    editor.removeMouseListener (this);
    window.reset();
}

bool HoverTooltips::isOverTheEditor (const juce::Component* c) const
{
    return c != nullptr && (c == &editor || editor.isParentOf (c));
}

void HoverTooltips::mouseEnter (const juce::MouseEvent&)
{
    cancelPendingUpdate();

    if (window != nullptr)
        return;

    window = std::make_unique<juce::TooltipWindow> (&editor);
}

void HoverTooltips::mouseExit (const juce::MouseEvent& e)
{
    // The framework names the component the pointer went on to before it
    // tells the one it left: from one of the editor's components to another
    // the window stays. It goes after this event has been handled, as the
    // component the pointer left may be the tooltip window itself.
    if (window != nullptr && ! isOverTheEditor (e.source.getComponentUnderMouse()))
        triggerAsyncUpdate();
}

void HoverTooltips::handleAsyncUpdate()
{
    const auto pointer = juce::Desktop::getInstance().getMainMouseSource();

    if (! isOverTheEditor (pointer.getComponentUnderMouse()))
        window.reset();
}

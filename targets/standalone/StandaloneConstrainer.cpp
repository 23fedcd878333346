/*
 * Checks a proposed window rectangle by handing the editor's share of it to the editor's
 * constrainer and growing the answer back by the border. The border is measured afresh at each
 * check, so a native frame reported later still counts. Until setContent() has named a content
 * with a constrained editor, the base class's rules apply.
 */
#include "targets/standalone/StandaloneConstrainer.h"

#include "targets/standalone/StandaloneContent.h"

StandaloneConstrainer::StandaloneConstrainer (juce::ResizableWindow& w) : window (w)
{
}

void StandaloneConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                         const juce::Rectangle<int>& previousBounds,
                                         const juce::Rectangle<int>& limits,
                                         bool isStretchingTop,
                                         bool isStretchingLeft,
                                         bool isStretchingBottom,
                                         bool isStretchingRight)
{
    auto* decorated = contentComponent != nullptr ? contentComponent->getEditorConstrainer() : nullptr;

    if (decorated == nullptr)
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits,
                                                 isStretchingTop, isStretchingLeft, isStretchingBottom, isStretchingRight);
        return;
    }

    const auto border = computeBorder();
    const auto requestedBounds = bounds;

    // With a border of 30 above and 5 on the other sides, a request for 410 by 335 is checked as
    // an editor of 400 by 300.
    border.subtractFrom (bounds);
    decorated->checkBounds (bounds, border.subtractedFrom (previousBounds), limits,
                            isStretchingTop, isStretchingLeft, isStretchingBottom, isStretchingRight);
    border.addTo (bounds);
    // The editor's check may move the rectangle as well as resize it; only its size is kept.
    bounds = bounds.withPosition (requestedBounds.getPosition());

    // withBottomY() moves without resizing: with the previous bottom at 500 and a height corrected
    // to 300, the top lands at 200.
    if (isStretchingTop && ! isStretchingBottom)
        bounds = bounds.withBottomY (previousBounds.getBottom());

    if (! isStretchingTop && isStretchingBottom)
        bounds = bounds.withY (previousBounds.getY());

    if (isStretchingLeft && ! isStretchingRight)
        bounds = bounds.withRightX (previousBounds.getRight());

    if (! isStretchingLeft && isStretchingRight)
        bounds = bounds.withX (previousBounds.getX());
}

juce::BorderSize<int> StandaloneConstrainer::computeBorder() const
{
    juce::BorderSize<int> nativeFrame;

    // Without a peer or a known frame size the native part stays zero.
    if (auto* peer = window.getPeer())
        if (const auto frameSize = peer->getFrameSizeIfPresent())
            nativeFrame = *frameSize;

    return nativeFrame.addedTo (window.getContentComponentBorder());
}

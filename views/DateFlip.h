#pragma once

#include <cstdint>
#include <functional>

#include "views/PaperPlate.h"

// The sky's moment on the sky page as four paper flip plates: day, month,
// year and time (UTC). A click on a plate reports which one; a click between
// them, or with no part handler, is a plain click. Message thread only.
class DateFlip : public PaperPlate
{
public:
    enum Part { dayPart = 0, monthPart, yearPart, timePart, numParts };

    DateFlip() = default;

    // A click that hit no part (or any click while onPartClicked is empty).
    std::function<void()> onClick;
    // A click on part 0 day, 1 month, 2 year or 3 time.
    std::function<void (int part)> onPartClicked;

    // The moment shown, UTC milliseconds since 1970; the owner sets it and
    // repaints.
    std::int64_t skyTimeUtcMs = 0;

    // Where a part's plate lies: the day, month and year plates share the
    // width less 9 px 18 : 24 : 27 with 3-px gaps between them, and the time
    // plate takes what is left.
    juce::Rectangle<float> partBounds (int part) const;

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DateFlip)
};

/*
 * Lays out four plates across the component, paints the moment's date and time on them and finds
 * which one a click hit. paint() and mouseUp() both take their rectangles from partBounds(), so
 * what is clicked matches what was drawn. The civil fields are worked out anew at each paint and
 * not kept.
 */
#include "views/DateFlip.h"

#include "toolkit/Theme.h"
#include "world/CivilDate.h"

namespace
{

const char* const monthAbbreviations[12] { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec" };

} // namespace

// At a width of 309, a is 300 and the first three plates are 54, 72 and 81 wide, starting at 0, 57
// and 132; the time plate starts at 216 and gets the remaining 93. A part out of range is treated
// as the nearest end.
juce::Rectangle<float> DateFlip::partBounds (int part) const
{
    const float w = (float) getWidth();
    const float a = juce::jmax (0.0f, w) - 9.0f;
    const float widths[3] { 0.18f * a, 0.24f * a, 0.27f * a };

    float x = 0.0f;

    for (int i = 0; i < juce::jlimit (0, (int) timePart, part); ++i)
        x += widths[i] + 3.0f;

    const float width = part < timePart ? widths[juce::jmax (0, part)] : w - x;
    const float height = juce::jmax (0.0f, (float) getHeight() - 2.0f) - 2.0f;
    return { x, 1.0f, juce::jmax (0.0f, width), juce::jmax (0.0f, height) };
}

void DateFlip::paint (juce::Graphics& g)
{
    const auto& p = getPalette();
    const float ph = juce::jmax (0.0f, (float) getHeight() - 2.0f) - 2.0f;

    int year, month, day, hour, minute;
    civilFromUtcMillis (skyTimeUtcMs, year, month, day, hour, minute);

    // In the order of Part, since the loop uses one index for both the text and its plate.
    const struct { juce::String text; juce::Font font; } parts[numParts] {
        { juce::String (day), makeRomanFont (0.56f * ph) },
        { monthAbbreviations[juce::jlimit (1, 12, month) - 1], makeCapsFont (0.42f * ph) },
        { juce::String (year), makeRomanFont (0.48f * ph) },
        { twoDigits (hour) + ":" + twoDigits (minute), makeRomanFont (0.48f * ph) },
    };

    for (int i = 0; i < numParts; ++i)
    {
        const auto r = partBounds (i);
        drawPlate (g, r);

        g.setColour (p[3]);
        g.setFont (parts[i].font);
        g.drawText (parts[i].text, r.toNearestInt(), juce::Justification::centred, false);

        // The fold across the middle, and its two hinges.
        const float mid = r.getY() + r.getHeight() * 0.5f;
        g.setColour (p[3].withAlpha ((juce::uint8) 140));
        g.drawLine (r.getX() + 1.0f, mid, r.getRight() - 1.0f, mid, 0.7f);

        g.setColour (p[3]);
        g.fillRect (juce::Rectangle<float> (r.getX(), mid - 1.5f, 2.5f, 3.0f));
        g.fillRect (juce::Rectangle<float> (r.getRight() - 2.5f, mid - 1.5f, 2.5f, 3.0f));
    }
}

void DateFlip::mouseUp (const juce::MouseEvent& e)
{
    if (wasDragged())
        return;

    if (onPartClicked)
    {
        for (int i = 0; i < numParts; ++i)
        {
            const auto r = partBounds (i);

            // Just x is compared, so a click slightly above or below a plate still counts for it,
            // while one in a gap falls through to onClick.
            if (e.position.x >= r.getX() && e.position.x < r.getRight())
            {
                onPartClicked (i);
                return;
            }
        }
    }

    if (onClick)
        onClick();
}

#pragma once

#include <juce_graphics/juce_graphics.h>

// Font construction across framework versions. JUCE 8 builds fonts from
// juce::FontOptions and deprecates the older Font constructors and width
// queries; JUCE 7 has no FontOptions at all. Everything in the instrument that
// makes a font or measures text goes through these two functions, so only
// this header knows which framework it is built against.

namespace fontcompat
{

// A font of the given height in the given typeface; with a null typeface, a
// plain font of that height that the look and feel's default typeface serves.
inline juce::Font makeFontFromTypeface (const juce::Typeface::Ptr& typeface, float height)
{
   #if JUCE_MAJOR_VERSION >= 8
    if (typeface != nullptr)
        return juce::Font (juce::FontOptions (typeface).withHeight (height));

    return juce::Font (juce::FontOptions (height));
   #else
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);

    return juce::Font (height);
   #endif
}

// The advance width of a single line of text in the font, in pixels.
inline float getStringWidth (const juce::Font& font, const juce::String& text)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
   #else
    return font.getStringWidthFloat (text);
   #endif
}

} // namespace fontcompat

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>

// Answers of the quake feed and the image services, made in the test.

struct FixtureQuake
{
    double latitude, longitude;
    double magnitude;
    std::int64_t timeUtcMs;
};

// A number as a JSON text: short, with an exponent where it is large.
inline juce::String jsonNumberText (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.10g", value);
    return text;
}

// One GeoJSON feature of the quake feed, as the service writes it.
inline juce::String quakeFeature (const FixtureQuake& q)
{
    return "{\"type\": \"Feature\", \"properties\": {\"mag\": " + jsonNumberText (q.magnitude)
         + ", \"place\": \"somewhere\", \"time\": " + juce::String (q.timeUtcMs)
         + ", \"type\": \"earthquake\"}, \"geometry\": {\"type\": \"Point\", \"coordinates\": ["
         + jsonNumberText (q.longitude) + ", " + jsonNumberText (q.latitude) + ", 10.5]}, \"id\": \"x\"}";
}

// A feed answer from ready-made feature texts.
inline juce::String quakeFeedOf (const juce::StringArray& features)
{
    return "{\"type\": \"FeatureCollection\", \"metadata\": {\"count\": " + juce::String (features.size())
         + "}, \"features\": [" + features.joinIntoString (", ") + "]}";
}

inline juce::String quakeFeed (std::initializer_list<FixtureQuake> quakes)
{
    juce::StringArray features;

    for (auto& q : quakes)
        features.add (quakeFeature (q));

    return quakeFeedOf (features);
}

// An image of one colour, w x h.
inline juce::Image filledImage (int w, int h, juce::Colour colour, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image image (format, w, h, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), colour);
    return image;
}

inline juce::MemoryBlock encoded (const juce::Image& image, juce::ImageFileFormat&& format)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock pngOf (const juce::Image& image)  { return encoded (image, juce::PNGImageFormat()); }
inline juce::MemoryBlock jpegOf (const juce::Image& image) { return encoded (image, juce::JPEGImageFormat()); }

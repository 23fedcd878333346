#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <initializer_list>

// Answers of the quake feed and the image services, made in the test.

struct FixtureQuake
{
    double latitude, longitude;
    double magnitude;
    std::int64_t timeUtcMs;
};

// One GeoJSON feature of the quake feed, as the service writes it.
inline juce::String quakeFeature (const FixtureQuake& q)
{
    return "{\"type\": \"Feature\", \"properties\": {\"mag\": " + juce::String (q.magnitude, 3)
         + ", \"place\": \"somewhere\", \"time\": " + juce::String (q.timeUtcMs)
         + ", \"type\": \"earthquake\"}, \"geometry\": {\"type\": \"Point\", \"coordinates\": ["
         + juce::String (q.longitude, 6) + ", " + juce::String (q.latitude, 6) + ", 10.5]}, \"id\": \"x\"}";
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

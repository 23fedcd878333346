#pragma once

#include <juce_graphics/juce_graphics.h>

// Images whose pixels get memory of their own, mapped whole when the image is
// made: in large pages where the system has them to give, and every page
// faulted in by one call rather than one fault at the first touch of each. A
// large new image (a chart at twice the density is about ten megabytes) would
// otherwise cost thousands of faults, each dearer than the drawing into its
// page, and twice over for a page read before it is written. Drawn into by the
// software renderer as the framework's own images are; an image too small to
// gain, or one the system will not map so, is one of those.
class WholePageImageType : public juce::ImageType
{
public:
    juce::ImagePixelData::Ptr create (juce::Image::PixelFormat, int width, int height, bool clearImage) const override;
    int getTypeID() const override;

    // A clear image of the size and format.
    static juce::Image make (juce::Image::PixelFormat, int width, int height);

    // The size from which an image is mapped of its own.
    static constexpr std::size_t smallestBytes = 1u << 20;
};

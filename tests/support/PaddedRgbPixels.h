#pragma once

#include <memory>
#include <vector>

#include <juce_graphics/juce_graphics.h>

// Pixels as a window's shared picture holds them on a 24-bit display: RGB
// in four bytes each, the fourth byte the window's own (never written by a
// fill). The software renderer draws into them as into any RGB image.
//   juce::Image picture (new PaddedRgbPixels (width, height));
struct PaddedRgbPixels : juce::ImagePixelData
{
    PaddedRgbPixels (int w, int h) : juce::ImagePixelData (juce::Image::RGB, w, h), pixels ((size_t) (w * h * 4)) {}

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (this));
    }

    juce::ImagePixelData::Ptr clone() override
    {
        auto* copy = new PaddedRgbPixels (width, height);
        copy->pixels = pixels;
        return *copy;
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

    void initialiseBitmapData (juce::Image::BitmapData& data, int x, int y, juce::Image::BitmapData::ReadWriteMode) override
    {
        data.pixelFormat = pixelFormat;
        data.pixelStride = 4;
        data.lineStride = width * 4;
        data.data = pixels.data() + (size_t) (y * data.lineStride + x * 4);
        data.size = pixels.size() - (size_t) (y * data.lineStride + x * 4);
    }

    std::vector<juce::uint8> pixels;
};

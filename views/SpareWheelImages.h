#pragma once

#include <mutex>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

// The images of sky wheels that are gone (the chart, the disc's and the
// corona's layers), kept a while for the next wheel of the same size: a new
// wheel's images at twice the density are tens of megabytes, and memory the
// process has just handed back costs a fresh page at every touch, more than
// all the drawing into it on a first paint. At most one large wheel's worth
// is kept, and nothing longer than half a minute after the last was given.
// Message thread only; locked all the same.
class SpareWheelImages : public juce::DeletedAtShutdown,
                         private juce::Timer
{
public:
    ~SpareWheelImages() override;

    // An image of the size and format: a kept one when there is one. It is
    // cleared unless the caller is about to set every pixel it keeps (or
    // clears what it needs itself); whether its pixels are all clear is
    // told where asked.
    juce::Image take (juce::Image::PixelFormat format, int width, int height, bool clear = true, bool* isClear = nullptr);

    // An image no longer used, kept when nothing else holds it and it is
    // not too large.
    void give (juce::Image image);

    JUCE_DECLARE_SINGLETON (SpareWheelImages, false)

private:
    static constexpr std::size_t mostBytes = 48u << 20;
    static constexpr int keptMs = 30000;

    static std::size_t bytesOf (const juce::Image& image);
    void timerCallback() override;

    std::mutex lock;
    std::vector<juce::Image> kept;
};

/*
 * Keeps a short list of images, newest first, that give adds to and take removes from by exact
 * format and size. The lock guards the list in both and in the timer callback, which drops
 * whatever is left once no image has been added for keptMs.
 */
#include "views/SpareWheelImages.h"

#include <algorithm>

#include "toolkit/ImagePixels.h"
#include "toolkit/WholePageImageType.h"

JUCE_IMPLEMENT_SINGLETON (SpareWheelImages)

SpareWheelImages::~SpareWheelImages()
{
    clearSingletonInstance();
}

juce::Image SpareWheelImages::take (juce::Image::PixelFormat format, int width, int height, bool clear, bool* isClear)
{
    {
        const std::scoped_lock hold (lock);

        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->getFormat() == format && it->getWidth() == width && it->getHeight() == height)
            {
                auto image = std::move (*it);
                kept.erase (it);

                if (clear)
                    clearPixels (image);

                if (isClear != nullptr)
                    *isClear = clear;

                return image;
            }
    }

    if (isClear != nullptr)
        *isClear = true;

    // (A new one has its pages mapped whole: no fault at each first touch.)
    return WholePageImageType::make (format, width, height);
}

void SpareWheelImages::give (juce::Image image)
{
    // The caller must move its handle in: a copy left behind makes the count 2, and the image is
    // not kept.
    if (! image.isValid() || image.getReferenceCount() != 1 || bytesOf (image) > mostBytes)
        return;

    const std::scoped_lock hold (lock);
    kept.insert (kept.begin(), std::move (image));

    std::size_t total = 0;
    // The total counts dropped images too: sizes of 20, 30 and 5 MB add up to 20, 50 and 55, so
    // only the newest stays.
    kept.erase (std::remove_if (kept.begin(), kept.end(),
                                [&] (const juce::Image& i) { return (total += bytesOf (i)) > mostBytes; }),
                kept.end());
    startTimer (keptMs);
}

std::size_t SpareWheelImages::bytesOf (const juce::Image& image)
{
    return (size_t) image.getWidth() * (size_t) image.getHeight() * (image.getFormat() == juce::Image::SingleChannel ? 1u : 4u);
}

void SpareWheelImages::timerCallback()
{
    // A JUCE timer repeats until stopped; the next image kept starts it again.
    stopTimer();
    const std::scoped_lock hold (lock);
    kept.clear();
}

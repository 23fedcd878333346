#pragma once

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "views/DeviceLayer.h"
#include "views/WheelLayerKey.h"

// The sky wheels' masks, which depend only on the wheel's size, the image's,
// the density, the grid's shift and the ink's alpha: the ink's coverage of
// the chart's rings, ticks and dashed orbits, of the sun's emblem, and of
// the hatching inside the disc. Every wheel in the process whose key is the
// same (several instruments, an editor opened again, the sky page shown
// anew) shares one set, drawn by the first of them; the latest few keys are
// kept. Only ever read once made. Torn down with the framework. Message
// thread only; locked all the same.
class SharedWheelMasks : public juce::DeletedAtShutdown
{
public:
    struct Masks
    {
        juce::Image base;
        DeviceLayer emblem, hatch;
    };

    ~SharedWheelMasks() override;

    // The masks of the key, made by make() where none are kept.
    template <typename Make>
    Masks get (const WheelLayerKey& key, Make&& make)
    {
        const std::scoped_lock hold (lock);

        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->first == key)
            {
                std::rotate (kept.begin(), it, it + 1); // the latest first
                return kept.front().second;
            }

        kept.insert (kept.begin(), { key, make() });

        if (kept.size() > most)
            kept.pop_back();

        return kept.front().second;
    }

    JUCE_DECLARE_SINGLETON (SharedWheelMasks, false)

private:
    static constexpr std::size_t most = 4;
    std::mutex lock;
    std::vector<std::pair<WheelLayerKey, Masks>> kept;
};

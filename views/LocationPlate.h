#pragma once

#include <functional>

#include "views/PaperPlate.h"

// Where the sky is computed, on the sky page: a paper plate with a pin, the
// place name and its coordinates in degrees and minutes. Message thread only.
class LocationPlate : public PaperPlate
{
public:
    LocationPlate() = default;

    // A click (not the release of a drag).
    std::function<void()> onClick;

    // What is shown; the owner sets them and repaints. An empty name shows
    // as "somewhere".
    juce::String placeName;
    double latitude = 0.0;
    double longitude = 0.0;

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LocationPlate)
};

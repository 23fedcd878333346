#pragma once

#include <juce_graphics/juce_graphics.h>

// An image answer of a feed (PNG or JPEG, told apart by the data) decoded into
// a software image, which may be read and drawn on any thread. Null for any
// other data, for 4 bytes or fewer, for damaged or cut-short data and for a
// picture whose header claims more than largestSide pixels on a side, which
// is refused before its pixels are decoded or allocated (a small file can
// claim a huge picture). PNGs become ARGB images, JPEGs RGB.
juce::Image decodeFeedImage (const juce::MemoryBlock& data, int largestSide = 4096);

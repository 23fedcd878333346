#pragma once

#include <juce_graphics/juce_graphics.h>

// An ARGB image stretched under a transform with the renderer's bilinear
// resampling (its "medium" quality) into a clear ARGB image, the way a
// Graphics on the image draws it, but only over the pixels within a radius
// of a centre: the same edge table of the image's outline, the same spans,
// stepped through the inverse transform in 1/256 pixel the way the renderer
// steps them, and the same weights and rounding. The pixels outside the
// radius are left clear. A row whose source row stays the same is worked
// out a source column at a time, two or four pixels at once where the
// processor allows, with the same sums.

// The widest source it stretches.
constexpr int maxStretchedWidth = 256;

// Draws the source (ARGB, 2 x 2 up to maxStretchedWidth wide) under the
// transform (a scale and a translation, no turn) into the clear ARGB image
// within the radius about the centre (in the image's pixels), as a Graphics
// on the image would draw it there; false (nothing drawn) for any other
// image or transform. With clearFirst, each pixel the drawing lays is made
// clear first: for an image whose other pixels are clear already (only a
// drawing of the same shape laid pixels into it since it was cleared), the
// same as drawing into it cleared.
bool stretchWithin (const juce::Image& source, juce::Image& image, const juce::AffineTransform& transform,
                    juce::Point<float> centre, float radius, bool clearFirst = false);

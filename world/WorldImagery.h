#pragma once

#include "world/RainMap.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// The sun image and the world rain frame, fetched through httpGet under the
// "Sun photo" and "Global rain" feed bits and decoded off the message thread
// into software images. Runs on the world-data thread; nothing here touches
// the engine.

// The latest 512-pixel image of the 304 A channel, below the sun image host.
constexpr const char* sunImagePath = "/assets/img/latest/latest_512_0304.jpg";

// The precipitation layer's tile matrix 1 (2 x 2 tiles of 256 pixels over the
// Web-Mercator world), below the tile host; the row, a slash, the column and
// ".png" follow. The style and time segments are "default", so the service
// answers with its current image.
constexpr const char* rainTilePath = "/wmts/epsg3857/best/IMERG_Precipitation_Rate/default/default/GoogleMapsCompatible_Level6/1/";

// Side of a world rain frame in pixels.
constexpr int rainFrameSize = 512;

// The sun image, or null when the request or the decoding fails.
juce::Image fetchSunImage();

// The four tiles drawn into one transparent 512 x 512 frame, each at its
// place (a tile that fails leaves its quadrant transparent). Valid, with the
// frame stamped nowMs, when at least one tile was drawn.
RainMap fetchRainMap (std::int64_t nowMs);

// 0..1: the strongest rain of the 5 x 5 pixels around a place in a world
// frame. A pixel counts by its opacity, from 0.35 for black to 1 for a full
// colour channel, and the strongest is scaled by 1.4. A null frame or a place
// that is no number gives 0.
float rainInFrame (const juce::Image& frame, double latitude, double longitude);

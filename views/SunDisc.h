#pragma once

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/SoftwareBlit.h"
#include "views/DeviceLayer.h"
#include "views/SpaceWeatherDrives.h"
#include "views/WheelGeometry.h"
#include "views/WheelLayerKey.h"
#include "world/AstroState.h"

// The living sun at the sky wheel's centre: its corona, and the disc with
// its picture (the gold fill, the photograph or the procedural sun, a glaze,
// and in view modes 0 and 1 the level's shade, the hatching and the aspect
// lines again), the waveform ring laid over it, its outlines and the flare
// ring. The disc breathes by 0.6 px with the animation's clock; nothing of
// it is drawn on a wheel too small for a disc of more than 12 px.
//
// Its slow parts are kept as layers at the screen's density (DeviceLayer):
// the corona and the glaze change only with the size, the density, the
// colours and the solar wind; the content with the photograph or the
// procedural sun; the picture (all that lies inside the disc's edge, in one
// layer) with those, the level and the look. A frame blits the picture
// clipped to the breathing disc. The layers are made on the paint helper's
// thread while the chart is drawn (they share nothing with it); everything
// else here runs on the message thread. It touches only its own layers and
// the Graphics it draws with. Drawing the corona is the chart's pieces' work
// (ChartPieces), since on its ground it is kept laid over the chart.
class SunDisc
{
public:
    // The disc's radius at the animation's clock.
    static float radiusAt (float diameter, float clock) noexcept
    {
        return WheelGeometry::sunDiscRadius * diameter + 0.6f * std::sin (1.1f * clock);
    }

    // How far from the centre the disc's drawing reaches, with the waveform
    // ring over it reaching out to its given share of the diameter.
    static float reach (float diameter, float ringReach, const SpaceWeatherDrives&);

    // Whether the sun's layers are to be made for the key (the wheel's
    // size, the image's, the density, the shift, the colours and the wind);
    // a new square (size, density or shift) makes the content due as well.
    bool takeLayersKey (const WheelLayerKey&);

    // The corona and the glaze, at the place, for the wind.
    void makeLayers (const DeviceLayer::Place&, const WheelGeometry&, float wind);

    // The content: in view modes 0 and 2 the photograph (or, where none is
    // held, the texture) stretched over the disc's square; in modes 1 and 3
    // the texture, each screen pixel taking the texture pixel it falls in.
    void makeContent (const DeviceLayer::Place&, const WheelGeometry&, int viewMode, const juce::Image& photograph,
                      const juce::Image& texture);
    void markContentDirty() noexcept { discContentDirty = true; }
    bool isContentDirty() const noexcept { return discContentDirty; }

    // The disc's picture for the level and the look, over the chart drawn
    // at a generation (its ring, the disc's hatching mask and the sky's
    // aspects); made again only when any of those changed.
    void makePicture (const DeviceLayer::Place&, const WheelGeometry&, float level, int viewMode, int chartGeneration,
                      const juce::Path& ring, const DeviceLayer& hatch, const AstroState& sky);

    // The waveform ring's stroke over the disc at the level's width, as
    // Graphics::strokePath makes it at the accuracy of the density.
    void prepareRing (const juce::Path& ring, float level, float strokeAccuracy, int chartGeneration);

    // Everything of the disc but its corona, at its breathing radius r,
    // where the clip reaches it.
    void draw (juce::Graphics&, const WheelGeometry&, float r, int viewMode, const SpaceWeatherDrives&, float clock,
               float ringReach);

    // Where the disc's opaque picture covers what lies beneath it: a radius
    // in device pixels of the density (0 for nowhere).
    float holeRadius (float diameter, float scale) const;

    const DeviceLayer& getCorona() const noexcept { return coronaLayer; }
    float getCoronaRadius() const noexcept { return coronaRadius; }
    int getCoronaGeneration() const noexcept { return coronaGeneration; }

    // The images a wheel gone leaves for the next one.
    std::array<juce::Image*, 5> images() noexcept
    {
        return { &discCover.image, &discPicture.image, &coronaLayer.image, &glazeLayer.image, &discContent.image };
    }

private:
    WheelLayerKey sunLayersKey;
    DeviceLayer coronaLayer, glazeLayer, discContent;
    float coronaRadius = 0.0f; // the radius of the corona's gradient
    int coronaGeneration = 0;
    bool discContentDirty = true;
    int discContentGeneration = 0;
    std::vector<int> columnSources; // the pixelated disc's texture column per screen column
    std::vector<double> gradientSteps; // where each colour of a sun gradient begins, by squared distance

    // The pixelated looks' content is not kept as a picture: every pixel of
    // it is a texture pixel, so the disc's picture takes each row straight
    // from a copy of the texture as it was when the content was made (the
    // texture is drawn again in place on the next tick). The content's
    // square within a layer of the disc's picture's place and size, and the
    // texture row of each of its rows (its columns: columnSources).
    struct PixelatedContent
    {
        bool valid = false;
        DeviceLayer place; // the layer's place, as a layer of the picture's radius is placed (no image)
        int size = 0;      // the layer's width and height
        juce::Rectangle<int> area;
        int textureWidth = 0;
        std::vector<juce::uint32> texels;
        std::vector<int> rowSources;
    };
    PixelatedContent pixelated;
    std::array<float, 8> lastStretchKey {}; // what the content's layer was last stretched for (none: clear it)
    std::vector<juce::uint32> pixelatedRow; // one row of it, worked out
    int pixelatedRowSource = -1;           // the texture row pixelatedRow holds
    const juce::uint32* pixelatedRowOf (int y);
    void layPixelatedContent (DeviceLayer&);

    // Everything the disc shows inside its edge, in one layer, and what it
    // was made for.
    struct DiscPictureKey
    {
        int background = -1, content = -1, viewMode = -1;
        juce::uint8 shade = 0, hatch = 0;
        float scale = 0.0f;

        bool operator== (const DiscPictureKey& o) const noexcept
        {
            return background == o.background && content == o.content && viewMode == o.viewMode && shade == o.shade
                && hatch == o.hatch && scale == o.scale;
        }
    };

    // What lies over the disc's content (the glaze, and in view modes 0
    // and 1 the shade, the hatching and the aspect lines), and the disc's
    // whole picture: its fill, its content and that cover.
    DeviceLayer discCover, discPicture;
    DiscPictureKey discCoverKey, discPictureKey;

    // The waveform ring's stroke at the level's width, and what it was made
    // for; its edge table, kept while the ring and the level stay as they
    // are.
    juce::Path ringStroke;
    float ringStrokeWidth = -1.0f, ringStrokeScale = 0.0f;
    int ringStrokeGeneration = -1;
    KeptPathTable ringTable;
};

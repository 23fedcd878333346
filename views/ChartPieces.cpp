#include "views/ChartPieces.h"

#include <algorithm>
#include <cmath>

#include "toolkit/SoftwareBlit.h"
#include "toolkit/WholePageImageType.h"

void ChartPieces::cover (const WheelGeometry& geo, float newScale, juce::Point<float> newShift,
                         juce::Rectangle<int> newChartBounds, float chartRadius, float coronaRadius, float newHoleRadius)
{
    centre = geo.centre();
    scale = newScale;
    shift = newShift;
    chartBounds = newChartBounds;
    holeRadius = newHoleRadius;

    coverOnGrid (chartRadius, chartPieces);
    coverOnGrid (coronaRadius, coronaPieces);
}

void ChartPieces::useChartUnderCorona (bool possible, const juce::Image& chart, const DeviceLayer& corona,
                                       std::array<int, 2> key,
                                       const std::vector<SolarWindParticles::WindParticle>& particles)
{
    // (Only where the blits lay every pixel whole by the same sums is the
    // kept picture the same as the chart and the corona laid one by one.)
    coronaOverChart = false;

    if (! possible)
        return;

    if (chartUnderCoronaKey != key && chartUnderCoronaSeen == key)
        makeChartUnderCorona (chart, corona, key);

    chartUnderCoronaSeen = key;
    coronaOverChart = chartUnderCoronaKey == key && chartUnderCorona.origin == corona.origin
                   && chartUnderCorona.image.getBounds() == corona.image.getBounds();

    if (coronaOverChart)
        splitChartPieces (particles);
}

void ChartPieces::drawChart (juce::Graphics& g, const juce::Image& chart) const
{
    if (coronaOverChart)
    {
        drawPieces (g, chart, {}, chartOutside);
        drawPieces (g, chartUnderCorona.image, chartUnderCorona.origin, chartInside);
        // (The chart is opaque: laid again it takes the place of the
        // corona there, for the particles to lie beneath it.)
        drawPieces (g, chart, {}, chartUnderParticles);
    }
    else
    {
        drawPieces (g, chart, {}, chartPieces);
    }
}

void ChartPieces::drawCorona (juce::Graphics& g, const DeviceLayer& corona) const
{
    drawPieces (g, corona.image, corona.origin, coronaOverChart ? coronaOverParticles : coronaPieces);
}

// The device pixels a circle about the centre covers (or, for a negative
// radius, the whole chart), in bands eight pixels high, each as wide as the
// circle is at its nearer edge; where a band lies across the disc's hole,
// the part of it inside the hole at its farther edge is left out. In pixels
// of the chart's grid.
void ChartPieces::coverOnGrid (float radius, std::vector<juce::Rectangle<int>>& pieces) const
{
    pieces.clear();

    const auto c = centre * scale + shift;
    const auto whole = chartBounds;
    const bool all = radius < 0.0f;
    const float outer = radius * scale;
    const float hole = holeRadius;
    constexpr int band = 8;

    const int top = all ? whole.getY() : (int) std::floor (c.y - outer);
    const int bottom = all ? whole.getBottom() : (int) std::ceil (c.y + outer);

    for (int y0 = top; y0 < bottom; y0 += band)
    {
        const int y1 = juce::jmin (bottom, y0 + band);
        const float above = (float) y0 - c.y, below = (float) y1 - c.y;
        int left = whole.getX(), right = whole.getRight();

        if (! all)
        {
            const float nearer = above <= 0.0f && below >= 0.0f ? 0.0f : juce::jmin (std::abs (above), std::abs (below));
            const float half = std::sqrt (juce::jmax (0.0f, outer * outer - nearer * nearer));
            left = (int) std::floor (c.x - half);
            right = (int) std::ceil (c.x + half);
        }

        if (right <= left)
            continue;

        if (const float farther = juce::jmax (std::abs (above), std::abs (below)); hole > farther)
        {
            const float inside = std::sqrt (hole * hole - farther * farther);
            const int from = (int) std::ceil (c.x - inside), to = (int) std::floor (c.x + inside);

            if (to > from && from >= left && to <= right)
            {
                pieces.push_back ({ left, y0, from - left, y1 - y0 });
                pieces.push_back ({ to, y0, right - to, y1 - y0 });
                continue;
            }
        }

        pieces.push_back ({ left, y0, right - left, y1 - y0 });
    }
}

// An image on the chart's grid (its pixel (0, 0) on the grid's pixel at the
// origin given) drawn piece by piece, each piece within the clip a blit of
// its own: the renderer is handed plain rectangles instead of a clip of many
// bands to cut each blit to.
void ChartPieces::drawPieces (juce::Graphics& g, const juce::Image& image, juce::Point<int> origin,
                              const std::vector<juce::Rectangle<int>>& pieces) const
{
    if (! image.isValid())
        return;

    const auto clip = g.getClipBounds().toFloat()
                          .transformedBy (juce::AffineTransform::scale (scale).translated (shift))
                          .getSmallestIntegerContainer().expanded (1)
                          .getIntersection (image.getBounds() + origin);

    if (clip.isEmpty())
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // The pieces within the clip, in the image's pixels, blitted in one go
    // where the renderer lets them be.
    pieceParts.clear();

    for (const auto& piece : pieces)
        if (const auto part = piece.getIntersection (clip); ! part.isEmpty())
            pieceParts.push_back (part - origin);

    if (pieceParts.empty())
        return;

    const auto placed = juce::AffineTransform::translation ((float) origin.x - shift.x,
                                                            (float) origin.y - shift.y)
                            .scaled (1.0f / scale);

    if (blitImagePieces (g, image, placed, pieceParts))
        return;

    for (const auto& piece : pieces)
    {
        const auto part = piece.getIntersection (clip);

        if (part.isEmpty())
            continue;

        drawImagePixels (g, image.getClippedImage (part - origin),
                         juce::AffineTransform::translation ((float) part.getX() - shift.x,
                                                             (float) part.getY() - shift.y)
                             .scaled (1.0f / scale));
    }
}

// The chart's pixels in the corona's square, made opaque as a blit lays
// them, with the whole corona blended over them as a blit blends it (past
// its gradient the corona is clear and leaves the chart as it is). The
// corona blended over an opaque pixel leaves it opaque: the picture is kept
// as RGB, a quarter fewer bytes to read on every frame, and laid as the
// opaque pixels it holds.
void ChartPieces::makeChartUnderCorona (const juce::Image& background, const DeviceLayer& corona, std::array<int, 2> key)
{
    chartUnderCoronaKey = key;
    const auto size = corona.image.getBounds();

    if (! (chartUnderCorona.image.isValid() && chartUnderCorona.image.getBounds() == size
           && chartUnderCorona.image.getFormat() == juce::Image::RGB))
        chartUnderCorona.image = WholePageImageType::make (juce::Image::RGB, size.getWidth(), size.getHeight());

    chartUnderCorona.origin = corona.origin;
    chartUnderCorona.scale = corona.scale;
    chartUnderCorona.shift = corona.shift;

    const juce::Image::BitmapData chart (background, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData over (corona.image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (chartUnderCorona.image, juce::Image::BitmapData::writeOnly);
    const auto area = (size + corona.origin).getIntersection (background.getBounds());
    chartUnderCoronaRow.resize ((size_t) juce::jmax (0, area.getWidth()));
    auto* row = chartUnderCoronaRow.data();

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto* coronaRow = reinterpret_cast<const juce::uint32*> (over.getPixelPointer (area.getX() - corona.origin.x,
                                                                                              y - corona.origin.y));
        layOpaquePixels (row, chart.getPixelPointer (area.getX(), y), area.getWidth());
        blendPixels (row, coronaRow, area.getWidth());

        auto* rgb = out.getPixelPointer (area.getX() - corona.origin.x, y - corona.origin.y);

        for (int x = 0; x < area.getWidth(); ++x, rgb += out.pixelStride)
        {
            jassert ((row[x] >> 24) == 0xff);
            reinterpret_cast<juce::PixelRGB*> (rgb)->set (*reinterpret_cast<const juce::PixelARGB*> (row + x));
        }
    }
}

// The chart's pieces split at the corona's square, and the particles that
// reach into it (each dot's pixels, its antialiasing and a pixel round
// them, on the chart's grid): under them the chart is laid again and the
// corona blended over them after they are drawn, as without the picture.
void ChartPieces::splitChartPieces (const std::vector<SolarWindParticles::WindParticle>& particles)
{
    const auto square = chartUnderCorona.image.getBounds() + chartUnderCorona.origin;
    chartOutside.clear();
    chartInside.clear();
    chartUnderParticles.clear();
    coronaOverParticles.clear();

    for (const auto& piece : chartPieces)
    {
        const auto inside = piece.getIntersection (square);

        if (inside.isEmpty())
        {
            chartOutside.push_back (piece);
            continue;
        }

        chartInside.push_back (inside);
        const auto above = piece.withBottom (inside.getY()), below = piece.withTop (inside.getBottom());
        const auto left = inside.withX (piece.getX()).withRight (inside.getX());
        const auto right = inside.withX (inside.getRight()).withRight (piece.getRight());

        for (const auto& part : { above, below, left, right })
            if (! part.isEmpty())
                chartOutside.push_back (part);
    }

    particleReach.clear();

    for (const auto& particle : particles)
    {
        const juce::Rectangle<float> dot (particle.x - 0.8f, particle.y - 0.8f, 1.6f, 1.6f);
        const auto pixels = (dot.getSmallestIntegerContainer().expanded (1).toFloat() * scale + shift)
                                .getSmallestIntegerContainer().expanded (1);

        if (pixels.intersects (square))
            particleReach.add (pixels.getIntersection (square));
    }

    // (Both lists of pieces go down the grid band by band: only those from
    // the first that reaches below a reach's top to the last above its
    // bottom can meet it.)
    const auto addMeeting = [] (const std::vector<juce::Rectangle<int>>& pieces, juce::Rectangle<int> reach,
                                std::vector<juce::Rectangle<int>>& parts)
    {
        auto piece = std::partition_point (pieces.begin(), pieces.end(),
                                           [&] (const juce::Rectangle<int>& p) { return p.getBottom() <= reach.getY(); });

        for (; piece != pieces.end() && piece->getY() < reach.getBottom(); ++piece)
            if (const auto part = piece->getIntersection (reach); ! part.isEmpty())
                parts.push_back (part);
    };

    for (const auto& reach : particleReach)
    {
        addMeeting (chartInside, reach, chartUnderParticles);
        addMeeting (coronaPieces, reach, coronaOverParticles);
    }
}

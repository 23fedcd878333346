#include "views/WheelFrameScheduler.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "toolkit/DirtyArea.h"

namespace
{
// The side of the cells a frame repaints round the particles, in points.
constexpr int particleCell = 24;
// More areas or particle cells asked for than these (several frames before
// one paint) are painted in one go.
constexpr std::size_t mostAreasPaintedApart = 128;
constexpr std::size_t mostCellsPaintedApart = 1000;
// What one area painted apart costs the renderer besides its pixels, about:
// as many device pixels blitted.
constexpr double devicePixelsPerArea = 3000.0;
} // namespace

WheelFrameScheduler::WheelFrameScheduler (juce::Component& w) : wheel (w), frameArea (std::make_unique<DirtyArea> (16))
{
}

WheelFrameScheduler::~WheelFrameScheduler() = default;

void WheelFrameScheduler::addDisc (const WheelGeometry& geo, float discReach)
{
    // (The aurora's rows and the particles' cells are repainted apart.)
    if (discReach >= 0.0f)
        frameArea->addCircle (geo.centre(), discReach);
}

void WheelFrameScheduler::startFrame (const WheelGeometry& geo, float discReach, const std::vector<WindParticle>& particles)
{
    // Where the moving parts were; they are painted over wherever they go.
    frameArea->clear();
    addDisc (geo, discReach);
    clearParticleCells (geo);
    markParticleCells (particles);
}

void WheelFrameScheduler::finishFrame (const WheelGeometry& geo, float discReach, const std::vector<WindParticle>& particles,
                                       const std::function<void (juce::RectangleList<int>&)>& addRows, float density)
{
    discRepaintAsked = true;
    addDisc (geo, discReach);
    markParticleCells (particles);
    repaintFrameAreas (geo, addRows, density);
}

void WheelFrameScheduler::dropFrame()
{
    frameArea->clear();
    repaintWhole();
}

WheelFrameScheduler::Scope WheelFrameScheduler::startPaint (juce::Graphics& g)
{
    // A new chart, new space weather and a new disc picture wait for the
    // repaint that covers them.
    // (The pieces of a frame never reach the wheel's corners.)
    // (A window gathering the frames' repaints may hand in a clip spread
    // over the whole wheel that is not all of it: with frames asked for
    // there, only a repaint the wheel asked for whole counts as whole.)
    const bool asked = ! askedAreas.empty() || ! askedCells.empty();
    const bool gathered = asked && (wheel.getPeer() != nullptr || wheel.getCachedComponentImage() != nullptr);
    Scope scope;
    scope.whole = wholeRepaintAsked || (g.getClipBounds().contains (wheel.getLocalBounds()) && ! gathered);
    scope.disc = scope.whole || discRepaintAsked;
    wholeRepaintAsked = discRepaintAsked = false;
    return scope;
}

void WheelFrameScheduler::paint (juce::Graphics& g, bool whole, const std::function<void (juce::Graphics&, bool)>& draw)
{
    const bool asked = ! askedAreas.empty() || ! askedCells.empty();
    const auto drawAll = [&draw] (juce::Graphics& pg) { draw (pg, false); };

    // Each area the frames asked for with the clip held to it, less the
    // areas before it, so that no pixel is drawn twice and each drawing
    // step costs what its area makes it cost; then the particles' cells
    // outside those areas in one go (where no aurora and no disc can show);
    // then whatever else the clip holds. Many areas (several frames before
    // one paint) are drawn in one go.
    if (whole || ! asked || askedInOneGo || askedAreas.size() > mostAreasPaintedApart
        || askedCells.size() > mostCellsPaintedApart)
    {
        drawAll (g);
    }
    else
    {
        DirtyArea::paintEachApart (g, askedAreas, drawAll);

        if (! askedCells.empty())
        {
            juce::Graphics::ScopedSaveState saved (g);
            juce::RectangleList<int> cells;

            for (const auto& r : askedCells)
                cells.add (r);

            if (g.reduceClipRegion (cells))
            {
                for (const auto& r : askedAreas)
                    g.excludeClipRegion (r);

                if (! g.isClipEmpty())
                    draw (g, true);
            }
        }

        juce::Graphics::ScopedSaveState saved (g);

        for (const auto& r : askedAreas)
            g.excludeClipRegion (r);

        for (const auto& r : askedCells)
            g.excludeClipRegion (r);

        if (! g.isClipEmpty())
            drawAll (g);
    }

    askedAreas.clear();
    askedCells.clear();
    askedInOneGo = false;
}

// What a frame changed: the disc's area, the aurora's rows and the
// particles' cells, each kept for the paint, which draws them apart.
void WheelFrameScheduler::repaintFrameAreas (const WheelGeometry& geo,
                                              const std::function<void (juce::RectangleList<int>&)>& addRows, float scale)
{
    const auto bounds = geo.bounds();

    // The disc's and the aurora's areas apart (an area that overlaps
    // another is cut round it), and the particles' cells.
    frameParts.clear();

    for (const auto& piece : frameArea->getPieces())
        frameParts.add (piece.getIntersection (bounds));

    addRows (frameParts);

    frameArea->clear();
    frameCells.clear();
    gatherParticleCells (frameCells, bounds);

    // Each area painted apart costs the renderer a pass of every drawing
    // step that reaches it: the frame is painted in parts only where the
    // pixels that spares outweigh that, else as the one rectangle round
    // them all (at the density the wheel was last painted at).
    const double density = (double) juce::jmax (1.0f, scale);
    const double pixelsPerDevicePixel = density * density;
    double partsArea = 0.0;
    auto all = frameParts.getBounds();

    for (const auto& r : frameParts)
        partsArea += (double) r.getWidth() * r.getHeight();

    for (const auto& r : frameCells)
    {
        partsArea += (double) r.getWidth() * r.getHeight();
        all = all.isEmpty() ? r : all.getUnion (r);
    }

    const auto areas = (double) (frameParts.getNumRectangles() + (int) frameCells.size());
    const bool apart = partsArea * pixelsPerDevicePixel + devicePixelsPerArea * areas
                     < (double) all.getWidth() * all.getHeight() * pixelsPerDevicePixel;

    if (! apart)
    {
        // (In one go, as the one rectangle would be: the bands are only
        // what the window clears, shows and paints beneath.)
        askedInOneGo = true;

        for (const auto& band : bandsWithoutEmptyCorners (all, frameParts, frameCells, geo.centre(), 0.5f * geo.diameter() + 2.0f))
            askFor (band, false);

        return;
    }

    for (const auto& r : frameParts)
        askFor (r, false);

    for (const auto& r : frameCells)
        askFor (r, true);
}

// The wheel is round: a frame changes nothing in the corners of its square
// outside the outermost ring but where a particle flies, and a particle's
// cell is one of the areas. A repaint there would still cost the window a
// clear and a copy of those pixels, and off the wheel's own ground a paint
// of whatever lies beneath them (in the orrery, the inner rings' titles and
// knobs). So the corners' squares that no area reaches are left out, and
// what is left is asked for as bands of whole rows, each as wide as the
// corners beside it leave it.
std::vector<juce::Rectangle<int>> WheelFrameScheduler::bandsWithoutEmptyCorners (juce::Rectangle<int> all,
                                                                                const juce::RectangleList<int>& parts,
                                                                                const std::vector<juce::Rectangle<int>>& cells,
                                                                                juce::Point<float> centre, float reach)
{
    const int left = all.getX(), top = all.getY(), right = all.getRight(), bottom = all.getBottom();

    // Each corner's square as large as no area reaches into, at most half
    // the rectangle's side so that no two meet.
    int topLeft = juce::jmin (all.getWidth(), all.getHeight()) / 2;
    int topRight = topLeft, bottomLeft = topLeft, bottomRight = topLeft;

    const auto narrow = [&] (juce::Rectangle<int> r)
    {
        if (r.isEmpty())
            return;

        topLeft = juce::jmin (topLeft, juce::jmax (r.getX() - left, r.getY() - top));
        topRight = juce::jmin (topRight, juce::jmax (right - r.getRight(), r.getY() - top));
        bottomLeft = juce::jmin (bottomLeft, juce::jmax (r.getX() - left, bottom - r.getBottom()));
        bottomRight = juce::jmin (bottomRight, juce::jmax (right - r.getRight(), bottom - r.getBottom()));
    };

    for (const auto& r : parts)
        narrow (r);

    for (const auto& r : cells)
        narrow (r);

    // Then each no larger than lies wholly outside the circle.
    const auto outsideCircle = [centre, reach] (juce::Rectangle<int> square)
    {
        const float dx = juce::jmax (0.0f, (float) square.getX() - centre.x, centre.x - (float) square.getRight());
        const float dy = juce::jmax (0.0f, (float) square.getY() - centre.y, centre.y - (float) square.getBottom());
        return dx * dx + dy * dy >= reach * reach;
    };

    const auto fit = [&outsideCircle] (int side, auto squareOf)
    {
        for (side = juce::jmax (0, side); side > 0 && ! outsideCircle (squareOf (side)); --side) {}
        return side;
    };

    topLeft = fit (topLeft, [&] (int n) { return juce::Rectangle<int> (left, top, n, n); });
    topRight = fit (topRight, [&] (int n) { return juce::Rectangle<int> (right - n, top, n, n); });
    bottomLeft = fit (bottomLeft, [&] (int n) { return juce::Rectangle<int> (left, bottom - n, n, n); });
    bottomRight = fit (bottomRight, [&] (int n) { return juce::Rectangle<int> (right - n, bottom - n, n, n); });

    // The rows where a band's width changes.
    std::array<int, 6> rows { top, top + topLeft, top + topRight, bottom - bottomLeft, bottom - bottomRight, bottom };
    std::sort (rows.begin(), rows.end());

    std::vector<juce::Rectangle<int>> bands;

    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
    {
        const int y0 = rows[i], y1 = rows[i + 1];

        if (y1 <= y0)
            continue;

        const int x0 = left + juce::jmax (y0 < top + topLeft ? topLeft : 0, y1 > bottom - bottomLeft ? bottomLeft : 0);
        const int x1 = right - juce::jmax (y0 < top + topRight ? topRight : 0, y1 > bottom - bottomRight ? bottomRight : 0);

        if (x1 <= x0)
            continue;

        // A band as wide as the one above it joins it.
        if (! bands.empty() && bands.back().getX() == x0 && bands.back().getRight() == x1 && bands.back().getBottom() == y0)
            bands.back().setBottom (y1);
        else
            bands.emplace_back (x0, y0, x1 - x0, y1 - y0);
    }

    return bands;
}

void WheelFrameScheduler::askFor (juce::Rectangle<int> area, bool particleCell)
{
    if (area.isEmpty())
        return;

    // (Past the most painted apart, the paint draws in one go: no more
    // are kept.)
    auto& list = particleCell ? askedCells : askedAreas;

    if (list.size() <= (particleCell ? mostCellsPaintedApart : mostAreasPaintedApart))
        list.push_back (area);

    wheel.repaint (area);
}

// The particles fly apart over the whole wheel, each a dot of a few pixels:
// a frame repaints the cells of a grid that their dots touch, where they
// were and where they are, instead of a box round them all.
void WheelFrameScheduler::clearParticleCells (const WheelGeometry& geo)
{
    const int columns = (geo.width + particleCell - 1) / particleCell;
    const int rows = (geo.height + particleCell - 1) / particleCell;
    particleGridColumns = juce::jmax (0, columns);
    particleCellsMarked.assign ((size_t) juce::jmax (0, columns * rows), 0);
}

void WheelFrameScheduler::markParticleCells (const std::vector<WindParticle>& particles)
{
    const int columns = particleGridColumns;

    if (columns <= 0)
        return;

    const int rows = (int) particleCellsMarked.size() / columns;

    for (const auto& particle : particles)
    {
        // The dot's pixels, its antialiasing and one pixel round them, as a
        // repaint of its square would take.
        if (! (std::isfinite (particle.x) && std::isfinite (particle.y)))
            continue;

        const float x0 = juce::jlimit (-1.0e6f, 1.0e6f, particle.x - 2.8f), x1 = juce::jlimit (-1.0e6f, 1.0e6f, particle.x + 2.8f);
        const float y0 = juce::jlimit (-1.0e6f, 1.0e6f, particle.y - 2.8f), y1 = juce::jlimit (-1.0e6f, 1.0e6f, particle.y + 2.8f);

        if (x1 < 0.0f || y1 < 0.0f)
            continue;

        const int c0 = juce::jmax (0, (int) std::floor (x0) / particleCell);
        const int c1 = juce::jmin (columns - 1, (int) std::floor (x1) / particleCell);
        const int r0 = juce::jmax (0, (int) std::floor (y0) / particleCell);
        const int r1 = juce::jmin (rows - 1, (int) std::floor (y1) / particleCell);

        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                particleCellsMarked[(size_t) (r * columns + c)] = 1;
    }
}

void WheelFrameScheduler::gatherParticleCells (std::vector<juce::Rectangle<int>>& cells, juce::Rectangle<int> bounds) const
{
    const int columns = particleGridColumns;

    if (columns <= 0)
        return;

    const int rows = (int) particleCellsMarked.size() / columns;

    // Each row's runs of marked cells.
    for (int r = 0; r < rows; ++r)
    {
        const auto* row = particleCellsMarked.data() + (size_t) (r * columns);

        for (int c = 0; c < columns;)
        {
            if (row[c] == 0)
            {
                ++c;
                continue;
            }

            int end = c;
            while (end < columns && row[end] != 0)
                ++end;

            const auto cell = juce::Rectangle<int> (c * particleCell, r * particleCell, (end - c) * particleCell, particleCell)
                                  .getIntersection (bounds);

            if (! cell.isEmpty())
                cells.push_back (cell);

            c = end;
        }
    }
}

void WheelFrameScheduler::repaintWhole()
{
    wholeRepaintAsked = true;
    askedAreas.clear();
    askedCells.clear();
    askedInOneGo = false;
    wheel.repaint();
}

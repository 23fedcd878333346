#include "toolkit/DirtyArea.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

namespace
{
// Far beyond any component; keeps the integer arithmetic in range.
constexpr float limit = 1.0e6f;

std::int64_t areaOf (juce::Rectangle<int> r)
{
    return (std::int64_t) r.getWidth() * (std::int64_t) r.getHeight();
}

// More pieces than this are first gathered on a coarse grid.
constexpr std::size_t mostPiecesMergedOneByOne = 48;

// More rectangles asked for than this are painted in one go.
constexpr std::size_t mostRectanglesPaintedInPieces = 12;
} // namespace

DirtyArea::DirtyArea (int most) : maxRectangles (juce::jmax (1, most))
{
    pieces.reserve (32);
}

void DirtyArea::add (juce::Rectangle<float> r)
{
    if (! (std::isfinite (r.getX()) && std::isfinite (r.getY()) && std::isfinite (r.getRight()) && std::isfinite (r.getBottom())))
        return;

    const auto x0 = (int) std::floor (juce::jlimit (-limit, limit, r.getX() - 1.0f));
    const auto y0 = (int) std::floor (juce::jlimit (-limit, limit, r.getY() - 1.0f));
    const auto x1 = (int) std::ceil (juce::jlimit (-limit, limit, r.getRight() + 1.0f));
    const auto y1 = (int) std::ceil (juce::jlimit (-limit, limit, r.getBottom() + 1.0f));

    if (x1 > x0 && y1 > y0)
        pieces.push_back ({ x0, y0, x1 - x0, y1 - y0 });
}

void DirtyArea::addCircle (juce::Point<float> centre, float radius)
{
    add ({ centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius });
}

void DirtyArea::add (const DirtyArea& other)
{
    pieces.insert (pieces.end(), other.pieces.begin(), other.pieces.end());
}

void DirtyArea::merge (std::vector<juce::Rectangle<int>>& rects) const
{
    // The same piece twice (where a part was and is) counts once.
    std::sort (rects.begin(), rects.end(), [] (const juce::Rectangle<int>& a, const juce::Rectangle<int>& b)
    {
        return std::make_tuple (a.getY(), a.getX(), a.getWidth(), a.getHeight()) < std::make_tuple (b.getY(), b.getX(), b.getWidth(), b.getHeight());
    });
    rects.erase (std::unique (rects.begin(), rects.end()), rects.end());

    // Many pieces (a strip's quakes): first the cells of an 8 x 8 grid over
    // their bounds that they touch, row by row, each run of cells one piece.
    if (rects.size() > mostPiecesMergedOneByOne)
    {
        auto bounds = rects.front();
        for (const auto& r : rects)
            bounds = bounds.getUnion (r);

        constexpr int cells = 8;
        const int cw = juce::jmax (1, (bounds.getWidth() + cells - 1) / cells);
        const int ch = juce::jmax (1, (bounds.getHeight() + cells - 1) / cells);
        bool marked[cells][cells] {};

        for (const auto& r : rects)
            for (int row = (r.getY() - bounds.getY()) / ch; row <= (r.getBottom() - 1 - bounds.getY()) / ch && row < cells; ++row)
                for (int col = (r.getX() - bounds.getX()) / cw; col <= (r.getRight() - 1 - bounds.getX()) / cw && col < cells; ++col)
                    marked[row][col] = true;

        rects.clear();

        for (int row = 0; row < cells; ++row)
            for (int col = 0; col < cells;)
            {
                if (! marked[row][col])
                {
                    ++col;
                    continue;
                }

                int end = col;
                while (end < cells && marked[row][end])
                    ++end;

                rects.push_back (juce::Rectangle<int> (bounds.getX() + col * cw, bounds.getY() + row * ch, (end - col) * cw, ch)
                                     .getIntersection (bounds));
                col = end;
            }
    }

    // Then, while there are too many, the two whose union adds the least
    // area (overlapping ones first) become their union.
    while ((int) rects.size() > maxRectangles)
    {
        std::size_t a = 0, b = 1;
        std::int64_t best = 0;
        bool first = true;

        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j)
            {
                const auto added = areaOf (rects[i].getUnion (rects[j])) - areaOf (rects[i]) - areaOf (rects[j]);

                if (first || added < best)
                    a = i, b = j, best = added, first = false;
            }

        rects[a] = rects[a].getUnion (rects[b]);
        rects.erase (rects.begin() + (std::ptrdiff_t) b);
    }

    // Overlapping rectangles cut apart, when that leaves few enough: painted
    // in pieces, an overlap would cost a cut of the clip in every step.
    juce::RectangleList<int> disjoint;

    for (const auto& r : rects)
        disjoint.add (r);

    disjoint.consolidate();

    if (disjoint.getNumRectangles() <= maxRectangles + maxRectangles / 2)
        rects.assign (disjoint.begin(), disjoint.end());
}

void DirtyArea::repaint (juce::Component& component)
{
    const auto bounds = component.getLocalBounds();

    for (auto& r : pieces)
        r = r.getIntersection (bounds);

    pieces.erase (std::remove_if (pieces.begin(), pieces.end(), [] (const juce::Rectangle<int>& r) { return r.isEmpty(); }),
                  pieces.end());

    merge (pieces);

    for (const auto& r : pieces)
    {
        requested.push_back (r);
        component.repaint (r);
    }

    pieces.clear();
}

void DirtyArea::paintPieces (juce::Graphics& g, const std::function<void (juce::Graphics&)>& draw)
{
    if (requested.empty() || requested.size() > mostRectanglesPaintedInPieces)
    {
        requested.clear();
        draw (g);
        return;
    }

    paintEachApart (g, requested, draw);

    // Whatever else was asked to be repainted here.
    {
        juce::Graphics::ScopedSaveState saved (g);

        for (const auto& r : requested)
            g.excludeClipRegion (r);

        if (! g.isClipEmpty())
            draw (g);
    }

    requested.clear();
}

void DirtyArea::paintEachApart (juce::Graphics& g, const std::vector<juce::Rectangle<int>>& areas,
                                const std::function<void (juce::Graphics&)>& draw)
{
    for (std::size_t i = 0; i < areas.size(); ++i)
    {
        juce::Graphics::ScopedSaveState saved (g);

        if (! g.reduceClipRegion (areas[i]))
            continue;

        for (std::size_t j = 0; j < i; ++j)
            if (areas[j].intersects (areas[i]))
                g.excludeClipRegion (areas[j]);

        if (! g.isClipEmpty())
            draw (g);
    }
}

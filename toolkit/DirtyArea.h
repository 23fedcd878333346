#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The parts of a component that one frame of its animation changes, to be
// repainted and nothing else, and the painting of them.
//
// The framework's software renderer pays for every clip rectangle in every
// drawing step, so many small repainted pieces can cost more than one large
// one. The pieces collected here are therefore merged into a few
// rectangles before they are repainted (the pair whose union adds the least
// area first), and the component's paint can draw itself once per rectangle
// with the clip held to it (paintPieces), where each step costs what its
// piece's size makes it cost. Message thread only.
class DirtyArea
{
public:
    explicit DirtyArea (int maxRectangles = 4);

    // Every pixel the area touches, with one pixel round it for the
    // antialiasing.
    void add (juce::Rectangle<float> area);
    // The circle's square.
    void addCircle (juce::Point<float> centre, float radius);
    // Another collection's pieces.
    void add (const DirtyArea& other);

    bool isEmpty() const noexcept { return pieces.empty(); }

    // Merges the pieces as repaint does, and keeps them (for an area that is
    // added to others often).
    void consolidate() { merge (pieces); }
    const std::vector<juce::Rectangle<int>>& getPieces() const noexcept { return pieces; }

    // Merges the pieces into at most the given number of
    // rectangles within the component, repaints them and forgets the pieces.
    // The rectangles are kept for paintPieces until the component's next
    // paint.
    void repaint (juce::Component&);
    void clear() noexcept { pieces.clear(); }

    // The rectangles asked for since the last paintPieces.
    const std::vector<juce::Rectangle<int>>& getRequested() const noexcept { return requested; }

    // In the component's paint: draws once per rectangle asked for (the clip
    // held to it), then once over whatever else the clip holds, and forgets
    // the rectangles. With many rectangles asked for (several frames before
    // one paint) it draws in one go.
    void paintPieces (juce::Graphics&, const std::function<void (juce::Graphics&)>& draw);

    // Draws once per rectangle, the clip held to it less the rectangles
    // before it, so that no pixel is drawn twice and each drawing step costs
    // what its rectangle makes it cost.
    static void paintEachApart (juce::Graphics&, const std::vector<juce::Rectangle<int>>& areas,
                                const std::function<void (juce::Graphics&)>& draw);

private:
    void merge (std::vector<juce::Rectangle<int>>&) const;

    int maxRectangles;
    std::vector<juce::Rectangle<int>> pieces;
    std::vector<juce::Rectangle<int>> requested;
};

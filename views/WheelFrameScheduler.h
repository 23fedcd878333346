#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "views/SolarWindParticles.h"
#include "views/WheelGeometry.h"

class DirtyArea;

// What each frame of the sky wheel's animation asks to be repainted, and
// how a paint then draws what was asked for.
//
// A frame repaints only what the animation covers, where it was before the
// tick and where it is after it: the disc with its ring, the aurora's rows
// and the cells of a grid that the particles' dots touch. Those are asked
// for apart, or, where the pixels that spares do not outweigh the cost of
// each area to the renderer, as the one rectangle round them less the
// wheel's empty corners, in bands painted in one go. A paint draws each area
// asked for with the clip held to it (less the areas before it), then the
// particles' cells outside those areas, then whatever else the clip holds;
// a whole repaint the wheel asked for itself (a new chart, new space
// weather) draws everything once. It repaints through the wheel it serves
// and keeps nothing of what is drawn. Message thread only.
class WheelFrameScheduler
{
public:
    using WindParticle = SolarWindParticles::WindParticle;

    explicit WheelFrameScheduler (juce::Component& wheel);
    ~WheelFrameScheduler();

    // Before a tick moves anything: where the moving parts lie now, the
    // disc's reach about the centre (none where it is negative) and the
    // particles' cells.
    void startFrame (const WheelGeometry&, float discReach, const std::vector<WindParticle>&);

    // After it: where they lie now, with the rows that addRows adds (the
    // aurora's); asks for the frame's areas, weighed at the density the
    // wheel was last painted at.
    void finishFrame (const WheelGeometry&, float discReach, const std::vector<WindParticle>&,
                      const std::function<void (juce::RectangleList<int>&)>& addRows, float density);

    // A tick that changed more than moves: the frame is dropped and the
    // whole wheel repainted.
    void dropFrame();
    void repaintWhole();

    // What a paint must draw afresh: everything (a whole repaint the wheel
    // asked for, or a paint of all of it that no gathered frames ask for)
    // and the disc's picture (that, or a frame's repaint of the disc).
    struct Scope { bool whole = false, disc = false; };
    Scope startPaint (juce::Graphics&);

    // Draws what was asked for since the last paint as above, draw being
    // called once for each part (told whether it draws only particles'
    // cells), and forgets it.
    void paint (juce::Graphics&, bool whole, const std::function<void (juce::Graphics&, bool cellsOnly)>& draw);

    // What a frame asks the window for when it repaints the one rectangle
    // round its areas: that rectangle less the squares at its corners that
    // no area reaches and that lie wholly outside the circle of the reach
    // round the centre, as bands of whole rows, top to bottom.
    static std::vector<juce::Rectangle<int>> bandsWithoutEmptyCorners (juce::Rectangle<int> all,
                                                                      const juce::RectangleList<int>& parts,
                                                                      const std::vector<juce::Rectangle<int>>& cells,
                                                                      juce::Point<float> centre, float reach);

private:
    void addDisc (const WheelGeometry&, float discReach);
    void clearParticleCells (const WheelGeometry&);
    void markParticleCells (const std::vector<WindParticle>&);
    void gatherParticleCells (std::vector<juce::Rectangle<int>>&, juce::Rectangle<int> bounds) const;
    void repaintFrameAreas (const WheelGeometry&, const std::function<void (juce::RectangleList<int>&)>& addRows,
                            float scale);
    void askFor (juce::Rectangle<int>, bool particleCell);

    juce::Component& wheel;

    // A whole repaint the wheel asked for itself, and a repaint of the disc
    // asked for by a tick: only these draw a new chart or a new disc picture
    // (a paint of some other part draws the ones shown).
    bool wholeRepaintAsked = true;
    bool discRepaintAsked = false;
    // A tick asked for its frame as the bands of one rectangle: the paint
    // draws what was asked for in one go.
    bool askedInOneGo = false;

    // What a frame changed, and what the frames asked to be repainted since
    // the last paint.
    std::unique_ptr<DirtyArea> frameArea;
    std::vector<juce::Rectangle<int>> askedAreas, askedCells;
    juce::RectangleList<int> frameParts; // a frame's areas, for the tick
    std::vector<juce::Rectangle<int>> frameCells;

    std::vector<juce::uint8> particleCellsMarked; // row by row
    int particleGridColumns = 0;
};

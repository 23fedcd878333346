/*
 * Draws an orbit synthesiser's settings as three cards (traced paths, one level row per body, a
 * spectrum around the note) and lets the mouse edit the levels. A timer polls the parameters and
 * the sky's version, keeps a snapshot, and marks it dirty when something differs. The next paint
 * then recomputes gains and paths before drawing. The cards are rendered into a cached image under
 * a key, while the moving markers and the caption are painted over it each time. Mouse edits go to
 * the processor's parameters, and the picture follows when a later tick reads them back.
 */
#include "editor/OrbitPanel.h"

#include <array>
#include <cmath>
#include <cstring>

#include "core/CorvaneProcessor.h"
#include "core/ParameterLayout.h"
#include "editor/PanelHelpers.h"
#include "engine/OrbitBody.h"
#include "engine/OrbitGeometry.h"
#include "toolkit/DeviceImage.h"
#include "toolkit/DirtyArea.h"
#include "toolkit/FontCompat.h"
#include "toolkit/OnScreen.h"
#include "toolkit/Theme.h"
#include "world/AstroState.h"
#include "world/SkyDerivations.h"

namespace
{
// A mask, not a bit index: it is ANDed with skyFeedMask as it stands.
constexpr int skyFeedBit = 2;
// Labels and spectrum divide one clock scale by another from the same call, so this is not shown
// as a pitch. It does enter, with the two limits below, into the band gains.
constexpr float clockBaseHz = 220.0f;
constexpr float lowestHz = 40.0f, highestHz = 21600.0f;
// Shown for body 0 in place of the computed magnitude.
constexpr float sunMagnitude = -26.7f;

// Thin strokes whose middles lie this many device pixels apart share no
// pixel, antialiasing and all.
constexpr float apartPixels = 4.0f;

// The position in this table is the body index used throughout: the glyphs, orbitBodies, the level
// parameters and the per-body arrays must keep the same order, with the Sun at 0, because several
// branches test for body 0.
const char* const bodyNames[OrbitPanel::numBodies] { "Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune" };

const char* const bodyGlyphs[OrbitPanel::numBodies] {
    "\xe2\x98\x89", "\xe2\x98\xbd", "\xe2\x98\xbf", "\xe2\x99\x80", "\xe2\x99\x82",
    "\xe2\x99\x83", "\xe2\x99\x84", "\xe2\x99\x85", "\xe2\x99\x86",
};

juce::String glyphOf (int body)
{
    // The table holds UTF-8 bytes, which juce::String's plain char pointer constructor does not
    // accept, so the conversion has to be explicit.
    return juce::String::fromUTF8 (bodyGlyphs[body]);
}

// A body's orbits per year (the Sun's apparent orbit is the year).
double rateOf (int body)
{
    return orbitBodies[body].orbitsPerYear;
}

float readRaw (const juce::AudioProcessorValueTreeState& state, const char* id, float fallback)
{
    // Looks the parameter up by name on each call; an id the state does not know yields the
    // fallback instead of a null dereference.
    const auto* value = state.getRawParameterValue (id);
    return value != nullptr ? value->load() : fallback;
}

float readRaw (const std::atomic<float>* value, float fallback)
{
    // The overload for pointers cached in the constructor. A null pointer, left by an id that was
    // not found, gives the fallback.
    return value != nullptr ? value->load() : fallback;
}

// Two snapshots are the same when every value has the same bits (so that a
// value that is not a number still compares equal to itself).
bool sameBits (float a, float b)
{
    // With == a setting that is not a number would differ from itself on each tick and keep the
    // panel repainting. The price is that 0.0 and -0.0 count as different, which costs one extra
    // redraw.
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// Compares field by field, since padding bytes in the struct would make a memcmp of the whole
// unreliable. A field added to OrbitSettings has to be added here too, or a change to it alone
// will not redraw the panel.
bool sameSettings (const OrbitSettings& a, const OrbitSettings& b)
{
    bool same = a.tonic == b.tonic && a.fold == b.fold && sameBits (a.frame, b.frame) && sameBits (a.law, b.law)
             && sameBits (a.soften, b.soften) && sameBits (a.eccentricity, b.eccentricity) && sameBits (a.sky, b.sky)
             && sameBits (a.width, b.width);
    for (int i = 0; i < OrbitPanel::numBodies; ++i)
        same = same && sameBits (a.levels[i], b.levels[i]);
    return same;
}

// The dashes Graphics::drawDashedLine draws, in one fill: its dashes of a
// line never share a pixel, so the picture is the same, for one pass of the
// renderer instead of one a dash.
void addDashedLine (juce::Path& dashes, juce::Line<float> line, const float* dashLengths, int numDashLengths, float thickness)
{
    const juce::Point<double> delta ((line.getEnd() - line.getStart()).toDouble());
    const double totalLength = delta.getDistanceFromOrigin();

    // A line this short gets no dashes, which also keeps the division below away from zero.
    if (totalLength < 0.1)
        return;

    const double perPixel = 1.0 / totalLength;
    int n = 0;

    for (double alpha = 0.0; alpha < 1.0;)
    {
        const double lastAlpha = alpha;
        alpha += dashLengths[n] * perPixel;
        n = (n + 1) % numDashLengths;

        // n has already moved on, so an odd n means that the entry just used was an even one, a
        // dash. The end is clamped to 1 so that the last dash stops with the line.
        if ((n & 1) != 0)
            dashes.addLineSegment ({ line.getStart() + (delta * lastAlpha).toFloat(),
                                     line.getStart() + (delta * juce::jmin (1.0, alpha)).toFloat() },
                                   thickness);
    }
}

// Fills with the colour the caller has set.
void fillDashedLine (juce::Graphics& g, juce::Line<float> line, const float* dashLengths, int numDashLengths, float thickness)
{
    juce::Path dashes;
    addDashedLine (dashes, line, dashLengths, numDashLengths, thickness);
    g.fillPath (dashes);
}

// The vertical lines of the spectrum, gathered into one fill per colour
// while they stand apart: lines that share no pixel column of the device
// (nor the one beside it) draw the same in one fill as one by one, in any
// order. A line that comes near one still waiting has everything waiting
// drawn first, so that where lines cross, the later is drawn over the
// earlier as before.
class PartialStrokes
{
public:
    // Keeps a reference to the graphics and reads its scale once, so the object must not outlive
    // the graphics, and the scale must not change while lines are being added.
    explicit PartialStrokes (juce::Graphics& graphics)
        : g (graphics), toDevice (graphics.getInternalContext().getPhysicalPixelScaleFactor())
    {
    }

    // Whatever still waits is drawn here at the latest.
    ~PartialStrokes() { flush(); }

    void addSolid (juce::Colour colour, juce::Line<float> line, float thickness)
    {
        // batchFor may flush, so it has to run before the line is added. The reference is for this
        // one line: a later call can empty the batch and give it another colour.
        auto& batch = batchFor (colour, line, thickness);
        batch.lines.addLineSegment (line, thickness);
    }

    void addDashed (juce::Colour colour, juce::Line<float> line, const float* dashLengths, int numDashLengths, float thickness)
    {
        auto& batch = batchFor (colour, line, thickness);
        addDashedLine (batch.lines, line, dashLengths, numDashLengths, thickness);
    }

    // Draws batch by batch rather than in the order the lines came, which is allowed because
    // waiting lines share no pixels. It leaves the graphics set to the last batch's colour, so
    // callers must set their own afterwards.
    void flush()
    {
        for (auto& batch : batches)
        {
            if (! batch.lines.isEmpty())
            {
                g.setColour (batch.colour);
                g.fillPath (batch.lines);
                batch.lines.clear();
            }
        }

        numBatches = 0;
        numColumns = 0;
    }

private:
    struct Batch
    {
        juce::Colour colour;
        juce::Path lines;
    };

    // A range of device pixel columns, both ends included.
    struct Columns
    {
        float left, right;
    };

    // Returns the batch the line belongs in and records the columns it takes. Only the horizontal
    // extent is tested, which suits vertical lines: two lines one above the other in the same
    // columns count as touching.
    Batch& batchFor (juce::Colour colour, juce::Line<float> line, float thickness)
    {
        // The columns the line touches, in the device's pixels, widened by
        // a pixel each side for the antialiasing and any shift of the grid.
        const float half = 0.5f * thickness;
        const Columns span { std::floor ((juce::jmin (line.getStartX(), line.getEndX()) - half) * toDevice) - 1.0f,
                             std::ceil ((juce::jmax (line.getStartX(), line.getEndX()) + half) * toDevice) + 1.0f };

        // A full list counts as touching. That forces a flush, so the write to columns at the end
        // stays within the array.
        bool apart = numColumns < maxColumns;
        for (int i = 0; i < numColumns && apart; ++i)
            apart = span.right < columns[(size_t) i].left || span.left > columns[(size_t) i].right;

        int found = -1;
        for (int i = 0; i < numBatches; ++i)
            if (batches[(size_t) i].colour == colour)
                found = i;

        // Besides a touching line, a colour that finds no free batch also forces a flush. Batch
        // numbers start again after it, so the index found before must be dropped.
        if (! apart || (found < 0 && numBatches == (int) batches.size()))
        {
            flush();
            found = -1;
        }

        if (found < 0)
        {
            // A slot taken again has no lines left in it, because flush cleared them; only its
            // colour needs setting.
            found = numBatches++;
            batches[(size_t) found].colour = colour;
        }

        columns[(size_t) numColumns++] = span;
        return batches[(size_t) found];
    }

    static constexpr int maxColumns = 64;
    juce::Graphics& g;
    float toDevice;
    // paintLines uses at most two colours for a body and flushes after each body, so four slots
    // leave room.
    std::array<Batch, 4> batches;
    std::array<Columns, maxColumns> columns {};
    int numBatches = 0, numColumns = 0;
};

void fillTriangle (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path p;
    p.addTriangle (a, b, c);
    g.fillPath (p);
}
} // namespace

// Looks up each parameter pointer once, sets up the engage button and starts the polling last,
// when the pointers the tick reads are in place.
OrbitPanel::OrbitPanel (CorvaneProcessor& p) : processor (p)
{
    // The parameters live as long as the processor: each tick reads them
    // through these instead of looking each one up by its name.
    const auto& state = processor.parameters;
    raw.tonic = state.getRawParameterValue ("orbit_tonic");
    raw.frame = state.getRawParameterValue ("orbit_frame");
    raw.law = state.getRawParameterValue ("orbit_law");
    raw.soften = state.getRawParameterValue ("orbit_soften");
    raw.eccentricity = state.getRawParameterValue ("orbit_ecc");
    raw.fold = state.getRawParameterValue ("orbit_fold");
    raw.width = state.getRawParameterValue ("orbit_width");
    raw.sky = state.getRawParameterValue ("orbit_sky");

    for (int i = 0; i < numBodies; ++i)
        raw.levels[i] = state.getRawParameterValue (makeOrbitLevelParamId (i));

    // These two oscillators decide whether the orbit counts as shown; oscillatorWave looks any
    // other index up by name.
    for (int i = 0; i < 2; ++i)
        raw.waves[i] = state.getRawParameterValue (makeOscParamId (i, "wave"));

    setComponentID ("orbit-panel");
    engageButton.setComponentID ("orbit-engage");
    engageButton.onClick = [this] { engageOrbit(); };
    addAndMakeVisible (engageButton);
    startTimer (timerMs);
}

OrbitPanel::~OrbitPanel()
{
    stopTimer();
}

//==============================================================================
OrbitSettings OrbitPanel::readOrbitSettings() const
{
    // The struct's own defaults serve as the fallback for each parameter that could not be found.
    OrbitSettings s;

    s.tonic = (int) readRaw (raw.tonic, (float) s.tonic);
    s.frame = readRaw (raw.frame, s.frame);
    s.law = readRaw (raw.law, s.law);
    s.soften = readRaw (raw.soften, s.soften);
    s.eccentricity = readRaw (raw.eccentricity, s.eccentricity);
    // Switches are stored as floats, so anything above one half counts as on.
    s.fold = readRaw (raw.fold, s.fold ? 1.0f : 0.0f) > 0.5f;
    s.width = readRaw (raw.width, s.width);

    // As in the voices: without the SKY feed the sky does not act.
    s.sky = (processor.skyFeedMask.load() & skyFeedBit) != 0 ? readRaw (raw.sky, s.sky) : 0.0f;

    for (int i = 0; i < numBodies; ++i)
        s.levels[i] = readRaw (raw.levels[i], s.levels[i]);

    return s;
}

int OrbitPanel::oscillatorWave (int oscillator) const
{
    // The range check comes before the array access, so an index outside 0 and 1, negative ones
    // included, goes to the lookup by name. A parameter that is not found reads as wave 0.
    const auto* value = oscillator >= 0 && oscillator < 2 ? raw.waves[oscillator]
                                                           : processor.parameters.getRawParameterValue (makeOscParamId (oscillator, "wave"));
    return value != nullptr ? (int) value->load() : 0;
}

juce::String OrbitPanel::levelParameter (int body) const
{
    return makeOrbitLevelParamId (body);
}

// One complete edit, with the gesture opened and closed around it so that the host sees a single
// change. Drags do not come through here: they hold one gesture open from mouseDown to mouseUp and
// write to the processor directly. An unknown id changes nothing.
void OrbitPanel::setParameterValue (const juce::String& parameterId, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    processor.setParameterValue (parameterId, plainValue);
    parameter->endChangeGesture();
}

// Puts the first oscillator on the orbit wave, turns the second down unless it already plays that
// wave or is at zero, and sets one unison voice. Index 1 in oscillatorWave goes with the osc2
// parameters. The button itself is hidden by the next tick, once the new wave is read back.
void OrbitPanel::engageOrbit()
{
    setParameterValue ("osc1_wave", (float) orbitWave);

    if (oscillatorWave (1) != orbitWave && readRaw (processor.parameters, "osc2_level", 0.0f) > 0.0f)
        setParameterValue ("osc2_level", 0.0f);

    setParameterValue ("uni_voices", 1.0f);
}

// The engine lock is held only for the copy.
void OrbitPanel::copySky()
{
    // The version is read before the state. If a new sky arrives between the two reads, the
    // recorded version is the older one and the next tick copies again; the other order could file
    // an old sky under the new version and leave it there.
    lastFeatureVersion = processor.astro.featureVersion.load();
    haveSky = true;
    const AstroState state = processor.astro.getState();
    computeBodyBrightness (brightness, state, magnitudes);
}

//==============================================================================
void OrbitPanel::timerCallback()
{
    // Kept apart from settings until a difference is found, because the marker positions and the
    // cached pictures belong to the old snapshot.
    const auto fresh = readOrbitSettings();
    bool changed = ! sameSettings (fresh, settings);

    if (! haveSky || processor.astro.featureVersion.load() != lastFeatureVersion)
    {
        copySky();
        // Positions are computed from the sky's own orbit phases plus this offset, so a new sky
        // starts the bodies where it puts them.
        animationPhase = 0.0;
        changed = true;
    }

    // Either oscillator on the orbit wave is enough. This also decides whether the engage button
    // or the footer occupies the bottom of the bodies card.
    const bool shown = oscillatorWave (0) == orbitWave || oscillatorWave (1) == orbitWave;
    engageButton.setVisible (! shown);
    changed = changed || shown != orbitShown;
    orbitShown = shown;

    if (changed)
    {
        settings = fresh;
        dirty = true;
    }

    float target = 0.0f;
    if (orbitShown)
    {
        // The small offset keeps the logarithm away from zero: silence gives -120 dB, which the
        // next line raises to -100.
        const float peak = juce::jmax (processor.outputPeaks[0].load(), processor.outputPeaks[1].load()) + 0.000001f;
        const float db = peak > 0.0f ? juce::jmax (20.0f * std::log10 (peak), -100.0f) : -100.0f;
        // Maps -54 dB to 0 and -6 dB to 1. A peak of 0.1 is -20 dB and gives 34 / 48, about 0.71.
        // When the orbit is not shown the target stays 0 and the markers coast to a stop.
        target = juce::jlimit (0.0f, 1.0f, (db + 54.0f) / 48.0f);
    }
    // Rises by half the distance each tick and falls by 8 percent of it, so the speed depends on
    // the timer's interval. A fall from 1 to below the 0.01 limit takes 56 ticks; without that
    // limit the decay would keep the animation going long after the sound.
    levelFollower += (target - levelFollower) * (target > levelFollower ? 0.5f : 0.08f);

    const bool moving = levelFollower > 0.01f;
    const bool showing = isOnScreen (*this);

    // A change redraws the whole panel, so there are no marker areas to work out. The phase still
    // advances, on screen or off, so the motion does not pause while a parameter is being moved.
    if (changed)
    {
        if (moving)
            animationPhase += levelFollower * 0.0125;

        if (showing)
            repaint();

        return;
    }

    if (! moving)
        return;

    // Only the markers move: where they were and where they are now.
    DirtyArea markers;

    // The old places must be collected before the phase moves on, or the markers would leave
    // traces behind. While dirty is set they are skipped: settings are already new but the path
    // scales are still old, so the areas would not fit what is on the screen.
    if (showing && ! dirty)
        for (int i = 0; i < numBodies; ++i)
            markers.add (markerArea (i, animationPhase));

    // At full level a body advances 0.0125 years a tick, which is one year in 80 ticks.
    animationPhase += levelFollower * 0.0125;

    if (! showing)
        return;

    // A change is still waiting for its paint, so the whole panel is asked for again instead of
    // the markers.
    if (dirty)
    {
        repaint();
        return;
    }

    for (int i = 0; i < numBodies; ++i)
        markers.add (markerArea (i, animationPhase));

    markers.repaint (*this);
}

//==============================================================================
void OrbitPanel::recompute()
{
    // Turns the snapshot into what the cards draw. The order matters: partials and clocks first,
    // then the band gains that need both, then the display gains, and last the paths, which skip
    // bodies without a band gain.
    dirty = false;
    // The chart generation makes paint redraw the cards; the path generation makes bodyOutline
    // stroke the paths again. A change of size or selection raises only the first.
    ++chartGeneration;
    ++pathGeneration;

    // A paint can come before the first tick, when there is neither a sky nor a settings snapshot
    // to work from.
    if (! haveSky)
    {
        copySky();
        settings = readOrbitSettings();
    }

    setupOrbitPartials (partials, settings.law, settings.soften, settings.frame);

    const int reference = pickReferenceBody (settings, brightness);
    // The extra last slot carries the index of the tonic body, returned as a float among the
    // rates.
    float rates[numBodies + 1];
    relativeClockRates (rates, clockBaseHz, settings, reference);
    for (int i = 0; i < numBodies; ++i)
        clockScale[i] = rates[i];
    // Clamped because it is used as an array index from here on.
    tonicBody = juce::jlimit (0, numBodies - 1, (int) rates[numBodies]);

    double a = 0.0, b = 0.0;
    for (int i = 0; i < numBodies; ++i)
    {
        // A body whose gain comes out as zero is left out of the level sums below, gets no display
        // gain and has no path.
        bandGain[i] = partialsNormGain (partials, i, clockScale[i], lowestHz, highestHz);
        // With sky at 0 each weight is 1. With sky at 1 and a brightness gain of 1, elevation 1
        // gives 1 and elevation 0 gives 0.25; sky at 0.5 halves the distance, so the latter
        // becomes 0.625.
        skyWeight[i] = ((brightness.elevation[i] * 0.75f + 0.25f) * brightness.brightnessGain[i] - 1.0f) * settings.sky + 1.0f;

        if (bandGain[i] > 0.0f)
        {
            const double level2 = (double) settings.levels[i] * settings.levels[i];
            a += level2;
            b += level2 * skyWeight[i] * skyWeight[i];
        }
    }

    // Keeps the sum of squared levels the same after weighting. Two bodies at level 1 with weights
    // 1 and 0.25 give a = 2 and b = 1.0625, so norm is about 1.37 and the gains 1.37 and 0.34,
    // whose squares again add up to 2. With all levels at zero both floors apply and norm is 1.
    const float norm = (float) std::sqrt (juce::jmax (a, 1.0e-9) / juce::jmax (b, 1.0e-9));
    for (int i = 0; i < numBodies; ++i)
    {
        const float product = skyWeight[i] * settings.levels[i] * norm;
        // The test for product >= 0 also turns a value that is not a number into 0, since it fails
        // that comparison.
        displayGain[i] = bandGain[i] > 0.0f && product >= 0.0f ? juce::jmin (product, 1.6f) : 0.0f;
    }

    for (int i = 0; i < numBodies; ++i)
    {
        auto& path = bodyPaths[i];
        path.clear();
        // A span of zero tells figureCaption to leave the body out, and the empty path tells
        // markerArea the same.
        pathSpan[i] = pathScale[i] = 0.0;

        if (bandGain[i] <= 0.0f)
            continue;

        // The time the body takes to gain or lose one turn on the Sun, in years. A rate of 1.5
        // gives 2 years and a span of 10; a rate of 4 gives a third of a year and a span of about
        // 1.67. The floor of 0.02 and the cap of 12 years hold back bodies that nearly keep pace
        // with the Sun.
        const double g = i == 0 ? 1.0 : 1.0 / juce::jmax (std::abs (rateOf (i) - 1.0), 0.02);
        const double span = juce::jmin (5.0 * g, 12.0);

        double xs[pathPoints], ys[pathPoints], largest = 0.0;
        // Dividing by pathPoints - 1 puts the last point exactly at the end of the span.
        for (int k = 0; k < pathPoints; ++k)
        {
            relativeBodyPosition (i, k * span / (pathPoints - 1), settings, brightness.orbitPhase, xs[k], ys[k]);
            largest = juce::jmax (largest, std::sqrt (xs[k] * xs[k] + ys[k] * ys[k]));
        }

        // Each body is scaled by its own farthest point, so each path fills the dial and sizes
        // cannot be compared between bodies. The floor covers a path that stays at the centre.
        const double scale = 1.0 / juce::jmax (1.0e-9, largest);
        pathSpan[i] = span;
        pathScale[i] = scale;

        // A juce::Path stores three floats for each point of a line: a marker, x and y.
        path.preallocateSpace (3 * pathPoints);
        // y is negated because screen coordinates grow downwards; markerPosition does the same.
        path.startNewSubPath ((float) (scale * xs[0]), (float) (-scale * ys[0]));
        for (int k = 1; k < pathPoints; ++k)
            path.lineTo ((float) (scale * xs[k]), (float) (-scale * ys[k]));
    }
}

//==============================================================================
void OrbitPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // The figure is a square of side c, and the bodies card beside it has the same height. At 900
    // by 600 c is 408, the bodies card starts at x = 414 and is 486 wide, and the lines card takes
    // the 186 left below y = 414.
    const int c = juce::jmin (62 * w / 100, 68 * h / 100, h);
    const int fw = juce::jmin (w, c);
    // In a very small panel the gaps shrink to what is left over, so the cards' widths and heights
    // do not go negative.
    const int gx = juce::jmin (6, w - fw);
    const int gy = juce::jmin (6, h - c);

    figureArea = { 0, 0, fw, c };
    bodiesArea = { fw + gx, 0, w - fw - gx, c };
    linesArea = { 0, c + gy, w, h - c - gy };

    engageButton.setBounds (bodiesArea.getRight() - 136, bodiesArea.getBottom() - 30, 128, 22);

    // Nothing the recompute makes depends on the size (the paths are
    // traced at unit radius): a new size draws the cards again, at their new
    // places, from what is there.
    ++chartGeneration;
}

void OrbitPanel::paint (juce::Graphics& g)
{
    // Recomputing waits until here, so several changes between two paints cost one recompute.
    if (dirty)
        recompute();

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    ChartKey key;
    key.generation = chartGeneration;
    key.shift = devicePixelShift (*this, scale); // drawn with it, blitted where drawing would land
    // Rounded up so that a partly covered last pixel has room: 333 units at scale 1.5 are 499.5
    // pixels and get 500. The minimum of 1 keeps the image valid for an empty panel.
    key.width = juce::jmax (1, (int) std::ceil ((float) getWidth() * scale + key.shift.x));
    key.height = juce::jmax (1, (int) std::ceil ((float) getHeight() * scale + key.shift.y));
    key.scale = scale;
    key.night = isNightTheme();

    if (! chart.isValid() || ! (key == chartKey))
    {
        // An image of the right size is wiped and used again rather than allocated anew. It has to
        // be emptied because the cards do not cover the gaps between them.
        if (chart.isValid() && chart.getWidth() == key.width && chart.getHeight() == key.height)
            chart.clear (chart.getBounds());
        else
            chart = juce::Image (juce::Image::ARGB, key.width, key.height, true, juce::SoftwareImageType());

        juce::Graphics cg (chart);
        cg.addTransform (juce::AffineTransform::scale (scale).translated (key.shift));
        paintCards (cg);
        chartKey = key;
    }

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.setOpacity (1.0f); // images are drawn at the opacity of the colour last set
        drawDeviceImage (g, chart, scale, scale, -key.shift);
    }

    // The markers and the caption stay out of the cached image, so a tick that only moves markers
    // draws no card again. The caption comes last and lies over a marker that reaches it.
    paintMarkers (g);
    paintFigureCaption (g);
}

void OrbitPanel::paintCards (juce::Graphics& g) const
{
    paintFigure (g);
    paintBodies (g);
    paintLines (g);
}

void OrbitPanel::drawCard (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title) const
{
    const auto& p = getPalette();
    const auto a = area.toFloat();
    // The size is clamped because resized can leave a card narrower or lower than the one unit
    // taken off here.
    drawInsetPanel (g, { a.getX() + 0.5f, a.getY() + 0.5f, juce::jmax (a.getWidth() - 1.0f, 0.0f), juce::jmax (a.getHeight() - 1.0f, 0.0f) }, 3.0f);

    const auto font = makeCapsFont (12.5f).withExtraKerningFactor (0.1f);
    const float tab = std::ceil (fontcompat::getStringWidth (font, title)) + 16.0f;

    // A strip in the background colour interrupts the card's top edge so that the title can sit on
    // it.
    g.setColour (p[0]);
    g.fillRect (a.getX() + 14.0f, a.getY() - 1.0f, tab, 12.0f);
    g.setColour (p[3]);
    g.setFont (font);
    g.drawText (title, juce::Rectangle<float> (a.getX() + 14.0f, a.getY() - 4.0f, tab, 16.0f), juce::Justification::centred, false);
}

//==============================================================================
juce::String OrbitPanel::framePhrase (float frame)
{
    // Between the two limits the share is given as a percentage: 0.42 reads as a frame turning 42%
    // with the Sun.
    if (frame > 0.99f)
        return "from the Sun's frame";
    if (frame < 0.01f)
        return "against the stars";
    return "from a frame turning " + juce::String (juce::roundToInt (frame * 100.0f)) + "% with the Sun";
}

juce::String OrbitPanel::lawWord (float law)
{
    const char* const words[] { "place", "bearing", "size", "pull", "tide" };
    // The law is continuous, so the nearest word is used: 2.4 reads as size, and values beyond the
    // ends take the first or the last word.
    return words[juce::jlimit (0, 4, juce::roundToInt (law))];
}

juce::String OrbitPanel::figureCaption() const
{
    auto text = framePhrase (settings.frame) + "  -  by its " + lawWord (settings.law);
    const double span = pathSpan[selectedBody];

    // Short spans get a second decimal: 1.67 years, but 10.0 years.
    if (span > 0.0)
        text << "  -  " << bodyNames[selectedBody] << ", " << juce::String (span, span < 2.0 ? 2 : 1) << " years";

    return text;
}

// The tonic's own motion in the frame against the fixed stars. A tonic that
// stands still in the frame (the Sun in the Sun's frame) has no motion to
// measure against: there the note is where the clocks put it, one turn per
// cycle for the Sun and the clocks' 0.05 floor for the others.
double OrbitPanel::tonicFrequency() const noexcept
{
    double motion = std::abs (rateOf (tonicBody) - settings.frame);
    if (motion <= 0.05)
        motion = tonicBody == 0 ? 1.0 : 0.05;
    // The floor keeps the result above zero, because lineText and paintLines divide by it.
    return juce::jmax (motion * clockScale[tonicBody], 1.0e-9);
}

juce::String OrbitPanel::lineText (int body) const
{
    if (isSilent (body))
        return "stands still";
    if (body == tonicBody)
        return "the note";

    // The body's own motion in the frame, scaled by its clock, over the tonic's. A ratio of 1.5
    // gives +702 ct and 0.5 gives -1200 ct; the floor keeps the logarithm finite for a body that
    // matches the frame.
    const double q = juce::jmax (std::abs (rateOf (body) - settings.frame) * clockScale[body] / tonicFrequency(), 1.0e-9);
    const int cents = juce::roundToInt (1200.0 * std::log2 (q));
    // Only the plus sign is added by hand; negative numbers bring their own, and zero has none.
    return (cents > 0 ? "+" : "") + juce::String (cents) + " ct";
}

juce::String OrbitPanel::magnitudeText (int body) const
{
    return juce::String (body == 0 ? (double) sunMagnitude : magnitudes[body], 1);
}

juce::String OrbitPanel::bodiesFooter() const
{
    // 9 is one past the last body index: with this setting the note's body is the one
    // relativeClockRates returned, so the footer names it.
    if (settings.tonic == 9)
        return juce::String ("tonight the note is ") + (tonicBody == 0 ? "the year" : bodyNames[tonicBody]);
    return "drag a level; twice on a row silences it";
}

juce::Rectangle<int> OrbitPanel::figureNoticeBox (juce::Rectangle<int> f)
{
    const int h = f.getHeight();
    // Ends 24 above the card's bottom, just where the caption box begins, so the two texts do not
    // overlap in a card of normal height.
    return nonNegative (f.getX() + 40, f.getBottom() - juce::jmin (h, 54), f.getWidth() - 80, juce::jmin (h, 30));
}

juce::Rectangle<int> OrbitPanel::figureCaptionBox (juce::Rectangle<int> f)
{
    const int h = f.getHeight();
    return nonNegative (f.getX() + 14, f.getBottom() - juce::jmin (h, 24), f.getWidth() - 28, juce::jmin (h, 24));
}

juce::Rectangle<int> OrbitPanel::bodiesFooterBox (juce::Rectangle<int> b)
{
    const int h = b.getHeight();
    return nonNegative (b.getX() + 12, b.getBottom() - juce::jmin (h, 30), b.getWidth() - 24, juce::jmin (h, 30));
}

juce::Rectangle<int> OrbitPanel::linesFooterBox (juce::Rectangle<int> l)
{
    // This box runs along the top edge of the card, to the right of the title, although it holds
    // the footer text.
    return nonNegative (l.getX() + 126, l.getY(), l.getWidth() - 142, juce::jmin (l.getHeight(), 22));
}

//==============================================================================
OrbitPanel::FigureGeometry OrbitPanel::figureGeometry() const noexcept
{
    const float x = (float) figureArea.getX(), y = (float) figureArea.getY();
    const float iw = (float) juce::jmax (figureArea.getWidth() - 32, 0);
    const float ih = (float) juce::jmax (figureArea.getHeight() - 32, 0);
    // The 14 taken off the radius leave room inside the margin for the outer ring and the long
    // ticks, which reach 5 beyond r. A card of 408 gives a radius of 174 around 204, 204.
    return { x + 16.0f + iw / 2.0f, y + 16.0f + ih / 2.0f, juce::jmax (juce::jmin (iw, ih) / 2.0f - 14.0f, 0.0f) };
}

void OrbitPanel::paintFigure (juce::Graphics& g) const
{
    const auto& p = getPalette();
    const auto area = figureArea;
    drawCard (g, area, "the figure");

    const auto [cx, cy, r] = figureGeometry();

    // The dial: two rings, ticks every 5 degrees, dashed diameters.
    g.setColour (p[5]);
    g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 0.6f);
    g.drawEllipse (cx - r - 5.0f, cy - r - 5.0f, 2.0f * (r + 5.0f), 2.0f * (r + 5.0f), 0.9f);

    // Ticks that stand apart (no two share a pixel, as on any dial but a
    // tiny one) draw the same in one fill as one by one.
    const float toDevice = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The distance between neighbouring ticks along the ring, in device pixels. A radius of 174
    // gives about 15 at scale 1; a radius of 30 gives 2.6, so those ticks are filled singly.
    const bool ticksApart = r * juce::degreesToRadians (5.0f) * toDevice > apartPixels;
    juce::Path ticks;
    for (int degrees = 0; degrees < 360; degrees += 5)
    {
        // Multiples of 30 are multiples of 10 as well, so major has to be tested first.
        const bool major = degrees % 30 == 0, minor = degrees % 10 == 0;
        const float length = major ? 5.0f : (minor ? 3.5f : 2.0f);
        const float a = juce::degreesToRadians ((float) degrees);
        const float c = std::cos (a), s = std::sin (a);
        ticks.addLineSegment ({ cx + r * c, cy - r * s, cx + (r + length) * c, cy - (r + length) * s }, major ? 0.9f : 0.5f);

        if (! ticksApart)
        {
            g.fillPath (ticks);
            ticks.clear();
        }
    }
    g.fillPath (ticks);

    const float dashes[] { 2.0f, 4.0f };
    fillDashedLine (g, { cx - r, cy, cx + r, cy }, dashes, 2, 0.5f);
    fillDashedLine (g, { cx, cy - r, cx, cy + r }, dashes, 2, 0.5f);

    g.setColour (p[4]);
    g.setFont (makeTextItalicFont (11.5f));
    g.drawText ("left + right", (int) (cx + r - 78.0f), (int) cy + 3, 74, 14, juce::Justification::centredRight, false);
    g.drawText ("left - right", (int) cx + 5, (int) (cy - r + 2.0f), 80, 14, juce::Justification::centredLeft, false);

    g.setColour (p[3]);
    g.drawEllipse (cx - 3.5f, cy - 3.5f, 7.0f, 7.0f, 0.9f);
    g.drawLine (cx - 3.5f, cy, cx + 3.5f, cy, 0.7f);
    g.drawLine (cx, cy - 3.5f, cx, cy + 3.5f, 0.7f);

    if (! orbitShown)
    {
        g.setColour (p[4]);
        g.setFont (makeTextItalicFont (13.0f));
        g.drawFittedText ("No oscillator is set to Orbit, so this is the figure the sky would draw.",
                          figureNoticeBox (area), juce::Justification::centred, 2);
    }

    // The paths are traced at unit radius, so placing them takes only this transform, and a new
    // size does not call for a new trace.
    const auto place = juce::AffineTransform::scale (r).translated (cx, cy);
    const auto drawn = [this] (int i) { return ! isMuted (i) && ! bodyPaths[i].isEmpty(); };

    // The selected body is left to the second pass so that it lies over the others.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = 0; i < numBodies; ++i)
        {
            if ((i == selectedBody) != (pass == 1) || ! drawn (i))
                continue;

            const float accuracy = g.getInternalContext().getPhysicalPixelScaleFactor();

            if (i == selectedBody)
            {
                g.setColour (p[6]);
                g.fillPath (bodyOutline (i, 1.25f, place, accuracy));
            }
            else
            {
                // Opacity runs from about 0.22 for the quietest body to 0.5 for a gain of 1 or
                // more, so a faint path stays visible.
                g.setColour (p[3].withAlpha (juce::jlimit (0.18f, 1.0f, displayGain[i]) * 0.34f + 0.16f));
                g.fillPath (bodyOutline (i, 0.65f, place, accuracy));
            }
        }
    }
}

// A body's path stroked as Graphics::strokePath strokes it, kept until the
// path, the width, the figure's place or the pixel density change: a new
// theme or another body selected fills the outlines it has again.
const juce::Path& OrbitPanel::bodyOutline (int body, float width, const juce::AffineTransform& place, float accuracy) const
{
    // One slot for each body. Selecting another body changes the stroke width of two of them, so
    // those two are stroked again and the rest are kept.
    auto& kept = outlines[(size_t) body];

    if (kept.generation != pathGeneration || kept.width != width || kept.accuracy != accuracy || ! (kept.place == place))
    {
        kept.outline.clear();
        // The transform is applied while stroking, so the width is in panel units rather than
        // scaled with the radius, and the outline is filled without a further transform.
        juce::PathStrokeType (width).createStrokedPath (kept.outline, bodyPaths[body], place, accuracy);
        kept.generation = pathGeneration;
        kept.width = width;
        kept.accuracy = accuracy;
        kept.place = place;
    }

    return kept.outline;
}

juce::Point<float> OrbitPanel::markerPosition (int body, double phase) const
{
    const auto [cx, cy, r] = figureGeometry();
    double bx, by;
    relativeBodyPosition (body, phase, settings, brightness.orbitPhase, bx, by);
    // Uses the same scale, centre and flipped y as the path, which is what keeps the marker on its
    // line.
    return { cx + (float) (pathScale[body] * bx) * r, cy - (float) (pathScale[body] * by) * r };
}

float OrbitPanel::markerRadius (int body) const noexcept
{
    return juce::jlimit (0.0f, 1.0f, displayGain[body]) * 4.0f + 3.0f;
}

// The area a marker covers, or an empty one for a body that shows none. The timer repaints by it
// and paintMarkers skips by it, so it must contain everything paintMarkers draws; the glyph box
// repeats the integer arithmetic used there and has to change with it.
juce::Rectangle<float> OrbitPanel::markerArea (int body, double phase) const
{
    if (isMuted (body) || bodyPaths[body].isEmpty())
        return {};

    const auto at = markerPosition (body, phase);
    const float m = markerRadius (body);
    const juce::Rectangle<float> glyph ((float) ((int) at.x + (int) m + 1), (float) ((int) at.y - 9), 18.0f, 16.0f);
    return juce::Rectangle<float> (2.0f * m + 1.0f, 2.0f * m + 1.0f).withCentre (at).getUnion (glyph);
}

// The markers where the bodies stand at the animation's moment.
void OrbitPanel::paintMarkers (juce::Graphics& g) const
{
    const auto& p = getPalette();
    const auto clip = g.getClipBounds().toFloat();
    g.setFont (makeTextFont (13.0f));

    for (int i = 0; i < numBodies; ++i)
    {
        const auto area = markerArea (i, animationPhase);

        // The extra unit allows for antialiased edges that reach past the computed area.
        if (area.isEmpty() || ! area.expanded (1.0f).intersects (clip))
            continue;

        const auto at = markerPosition (i, animationPhase);
        const float px = at.x, py = at.y;
        const float m = markerRadius (i);
        const auto disc = juce::Rectangle<float> (2.0f * m, 2.0f * m).withCentre ({ px, py });

        // The disc is first filled with the background, so that the path does not show through a
        // marker drawn hollow.
        g.setColour (p[0]);
        g.fillEllipse (disc);
        g.setColour (i == selectedBody ? p[6] : p[3]);

        // Hollow means below the horizon, and is used only while the sky has an effect on the
        // levels.
        if (brightness.elevation[i] < 0.5f && settings.sky > 0.01f)
            g.drawEllipse (disc, 0.9f);
        else
            g.fillEllipse (disc);

        g.drawText (glyphOf (i), (int) px + (int) m + 1, (int) py - 9, 18, 16, juce::Justification::centredLeft, false);
    }
}

void OrbitPanel::paintFigureCaption (juce::Graphics& g) const
{
    const auto box = figureCaptionBox (figureArea);

    // When only markers elsewhere have moved, this avoids building and laying out the text.
    if (! g.getClipBounds().intersects (box))
        return;

    g.setColour (getPalette()[4]);
    g.setFont (makeTextItalicFont (12.5f));
    g.drawText (figureCaption(), box, juce::Justification::centredLeft, true);
}

//==============================================================================
int OrbitPanel::rowHeight() const noexcept
{
    // The 62 are the 30 above the first row and 32 below the last. A card 408 high gives rows of
    // 38, which end at 372, above the footer that starts at 378.
    return juce::jmax ((bodiesArea.getHeight() - 62) / 9, 30);
}

int OrbitPanel::barWidth() const noexcept
{
    // The bar starts at 76 and the line column 116 before the right edge, so 198 leaves a gap of 6
    // between them. A card 486 wide has a bar of 288.
    return juce::jmax (bodiesArea.getWidth() - 198, 40);
}

float OrbitPanel::barTop (int body) const noexcept
{
    const int rh = rowHeight();
    // The 26 are the 30 above the first row less half the bar's height of 8, which centres the bar
    // in its row.
    return (float) (bodiesArea.getY() + body * rh) + (float) rh / 2.0f + 26.0f;
}

void OrbitPanel::paintBodies (juce::Graphics& g) const
{
    const auto& p = getPalette();
    const auto area = bodiesArea;
    drawCard (g, area, "the bodies");

    const int x = area.getX(), y = area.getY(), w = area.getWidth();
    const int bw = barWidth(), rh = rowHeight();
    const auto smallCaps = makeCapsFont (10.5f).withExtraKerningFactor (0.1f);

    g.setColour (p[4]);
    g.setFont (smallCaps);
    g.drawText ("level", x + 76, y + 12, bw, 16, juce::Justification::centredLeft, false);
    g.drawText ("line", x + w - 116, y + 12, 56, 16, juce::Justification::centredRight, false);
    g.drawText ("mag", x + w - 58, y + 12, 34, 16, juce::Justification::centredRight, false);

    for (int i = 0; i < numBodies; ++i)
    {
        // bodyRowAt uses the same row arithmetic; the two must change together, or clicks land on
        // the wrong body.
        const int top = y + 30 + i * rh;
        const bool muted = isMuted (i), silent = isSilent (i);
        const auto base = muted || silent ? p[5] : p[3];
        const bool selected = i == selectedBody;

        if (selected)
        {
            g.setColour (p[6]);
            g.fillRect ((float) x + 6.0f, (float) top + 6.0f, 2.0f, (float) juce::jmax (rh - 12, 0));
        }

        g.setColour (selected ? p[6] : base);
        g.setFont (makeTextFont (18.0f));
        g.drawText (glyphOf (i), x + 10, top, 20, rh, juce::Justification::centred, false);

        g.setColour (base);
        // The longer names are narrowed to the column rather than cut.
        const auto name = juce::String (bodyNames[i]).toLowerCase();
        g.setFont (narrowedToFit (smallCaps, name, 44.0f));
        g.drawText (name, x + 30, top, 44, rh, juce::Justification::centredLeft, false);

        const float barY = barTop (i);
        const float left = (float) x + 76.0f;
        g.setColour (p[5]);
        g.drawRect (juce::Rectangle<float> (left, barY, (float) bw, 8.0f), 0.7f);
        g.setColour (base.withAlpha (muted ? 0.3f : 0.85f));
        g.fillRect (left, barY + 1.5f, (float) bw * settings.levels[i], 5.0f);

        if (! muted && ! silent && settings.sky > 0.01f)
        {
            // displayGain can reach 1.6, so the mark is held at the end of the bar. The thin line
            // below joins it to the level that was set, showing how far the sky has moved it.
            const float s = left + (float) bw * juce::jlimit (0.0f, 1.0f, displayGain[i]);
            const float l = left + (float) bw * settings.levels[i];
            g.setColour (p[8]);
            g.fillRect (s - 1.0f, barY - 4.0f, 2.0f, 16.0f);
            g.fillRect (juce::jmin (s, l), barY + 10.0f, std::abs (s - l), 1.2f);
        }

        g.setColour (base);
        g.setFont (makeTextFont (12.5f));
        g.drawText (lineText (i), x + w - 116, top, 56, rh, juce::Justification::centredRight, false);
        g.drawText (magnitudeText (i), x + w - 58, top, 34, rh, juce::Justification::centredRight, false);

        // Above or below the horizon.
        const float mx = (float) (x + w - 22), my = (float) top + (float) (rh - 9) / 2.0f;
        if (brightness.elevation[i] >= 0.5f)
        {
            g.setColour (p[3]);
            fillTriangle (g, { mx, my + 9.0f }, { mx + 9.0f, my + 9.0f }, { mx + 4.5f, my });
        }
        else
        {
            juce::Path down;
            down.addTriangle (mx, my, mx + 9.0f, my, mx + 4.5f, my + 9.0f);
            g.setColour (p[5]);
            g.strokePath (down, juce::PathStrokeType (0.8f));
        }
    }

    // While the orbit is not shown, the engage button occupies this place.
    if (orbitShown)
    {
        g.setColour (p[4]);
        g.setFont (makeTextItalicFont (11.5f));
        g.drawText (bodiesFooter(), bodiesFooterBox (area), juce::Justification::centredLeft, true);
    }

}

//==============================================================================
void OrbitPanel::paintLines (juce::Graphics& g) const
{
    const auto& p = getPalette();
    const auto area = linesArea;
    drawCard (g, area, "the lines");

    const float x = (float) area.getX(), y = (float) area.getY();
    const float x0 = x + 16.0f, width = (float) juce::jmax (area.getWidth() - 32, 0);
    const float top = y + 26.0f, height = (float) juce::jmax (area.getHeight() - 48, 0);
    const float axis = top + height;
    // The axis covers 8.6 octaves, from an eighth of the note to 2 to the power 5.6 times it. The
    // note itself lies at 3 / 8.6, about 35 percent of the width.
    const auto xOf = [=] (double q) { return x0 + width * (float) (std::log2 (q) + 3.0) / 8.6f; };
    // 0 dB is at the top and -54 dB on the axis, so -18 dB lies a third of the way down.
    const auto yOf = [=] (double db) { return top - height * (float) db / 54.0f; };

    // The octaves around the note: the ticks (an octave apart, so in one
    // fill), then the note's mark and the labels, which none of them touch.
    const bool octavesApart = width / 8.6f * g.getInternalContext().getPhysicalPixelScaleFactor() > apartPixels;
    juce::Path octaveTicks;
    g.setColour (p[5]);
    for (int k = -3; k <= 5; ++k)
    {
        const float tx = xOf (std::exp2 ((double) k));
        octaveTicks.addLineSegment ({ tx, axis, tx, axis + 3.0f }, 0.5f);

        if (! octavesApart)
        {
            g.fillPath (octaveTicks);
            octaveTicks.clear();
        }
    }
    g.fillPath (octaveTicks);

    g.setFont (makeTextFont (11.0f));
    for (int k = -3; k <= 5; ++k)
    {
        const float tx = xOf (std::exp2 ((double) k));
        // For negative k the shift is by -k, so k = -3 gives 1/8 and k = 5 gives 32.
        const juce::String label = k < 0 ? "1/" + juce::String (1 << -k) : (k == 0 ? juce::String ("the note") : juce::String (1 << k));
        if (k == 0)
        {
            g.setColour (p[6]);
            fillTriangle (g, { tx - 4.0f, axis + 7.0f }, { tx + 4.0f, axis + 7.0f }, { tx, axis + 1.0f });
        }
        else
        {
            g.setColour (p[4]);
        }
        g.drawText (label, (int) tx - 30, (int) axis + 7, 60, 14, juce::Justification::centred, false);
    }

    g.setColour (p[3]);
    g.drawLine (x0, axis, x0 + width, axis, 0.9f);

    const float gridDashes[] { 1.5f, 3.5f };
    for (int db : { -18, -36 })
    {
        const float gy = yOf (db);
        g.setColour (p[5]);
        fillDashedLine (g, { x0, gy, x0 + width, gy }, gridDashes, 2, 0.4f);
        g.setColour (p[4]);
        g.drawText (juce::String (db), (int) (x0 + width) - 22, (int) gy - 12, 24, 12, juce::Justification::centredRight, false);
    }

    // The loudest partial on display becomes 0 dB. The tiny starting value keeps the division
    // below defined when each product is zero.
    double peak = 1.0e-9;
    for (int i = 0; i < numBodies; ++i)
        for (int k = 0; k < OrbitPartialTable::numPartials; ++k)
            peak = juce::jmax (peak, (double) partials.amplitude[i][k] * bandGain[i] * displayGain[i]);

    const double note = tonicFrequency();
    // These are the two ends of the axis in xOf, and both must follow if its offset or its 8.6
    // octaves change.
    const double lowest = 0.125, highest = std::exp2 (5.6);
    const float backDashes[] { 1.5f, 3.5f };
    PartialStrokes strokes (g);

    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = 0; i < numBodies; ++i)
        {
            const bool selected = i == selectedBody;
            if (selected != (pass == 1) || displayGain[i] <= 0.0f)
                continue;

            float strongest = -1.0f;
            juce::Point<float> glyphAt;

            for (int k = 0; k < OrbitPartialTable::numPartials; ++k)
            {
                // Relative to the loudest partial: 0.5 is about -6 dB and is drawn a ninth of the
                // height below the top.
                const double a = (double) partials.amplitude[i][k] * bandGain[i] * displayGain[i] / peak;
                if (a <= 0.0)
                    continue;

                const double db = juce::jmax (20.0 * std::log10 (a), -200.0);
                // The sign of a ratio tells the direction of turning and chooses solid or dashed;
                // the place on the axis needs the size alone.
                const double q = std::abs ((double) partials.ratio[i][k]) * clockScale[i] / note;
                if (db < -54.0 || q < lowest || q > highest)
                    continue;

                const float lx = xOf (q), ly = yOf (db);
                const bool forward = partials.ratio[i][k] >= 0.0f;

                const auto colour = selected ? p[6] : p[3].withAlpha (forward ? 0.85f : 0.45f);

                if (forward)
                    strokes.addSolid (colour, { lx, axis, lx, ly }, selected ? 1.4f : 1.0f);
                else
                    strokes.addDashed (colour, { lx, axis, lx, ly }, backDashes, 2, selected ? 1.1f : 0.8f);

                // Looks only at partials that passed the range test, so the glyph sits on a line
                // that is drawn. Of equal ones the first is kept.
                if ((float) a > strongest)
                {
                    strongest = (float) a;
                    glyphAt = { lx, ly };
                }
            }

            // The body's lines must be on the card before its glyph, or they would be drawn over
            // it later. The flush also changes the current colour, so the glyph's is set after it.
            strokes.flush();

            // Still -1 when none of the body's partials fell within the chart, and then there is
            // no glyph.
            if (strongest > 0.0f)
            {
                g.setColour (selected ? p[6] : p[3]);
                g.setFont (makeTextFont (13.0f));
                g.drawText (glyphOf (i), (int) glyphAt.x - 9, (int) glyphAt.y - 16, 18, 15, juce::Justification::centred, false);
            }
        }
    }

    g.setColour (p[4]);
    g.setFont (makeTextItalicFont (11.5f));
    g.drawText (settings.fold ? "each body folded by octaves to sit beside the note" : "true period ratios; dashed lines turn backwards",
                linesFooterBox (area), juce::Justification::centredRight, true);
}

//==============================================================================
int OrbitPanel::bodyRowAt (juce::Point<int> p) const
{
    const int x = bodiesArea.getX(), y = bodiesArea.getY(), w = bodiesArea.getWidth(), rh = rowHeight();
    if (p.x < x + 10 || p.x >= x + w - 10)
        return -1;

    for (int i = 0; i < numBodies; ++i)
    {
        const int top = y + 30 + i * rh;
        if (p.y >= top && p.y < top + rh)
            return i;
    }
    return -1;
}

void OrbitPanel::mouseDown (const juce::MouseEvent& e)
{
    draggedBody = -1;
    const auto pos = e.getPosition();
    const int row = bodyRowAt (pos);
    if (row < 0)
        return;

    // The area that takes hold of the bar reaches 6 past each end and 8 above and below, so that
    // the values 0 and 1 are easy to hit.
    const int left = bodiesArea.getX() + 70;
    const float barY = barTop (row);
    const bool onBar = pos.x >= left && pos.x < left + barWidth() + 12
                       && (float) pos.y >= barY - 8.0f && (float) pos.y < barY + 16.0f;

    if (onBar)
    {
        draggedBody = row;
        // The gesture opened here stays open for the whole drag and is closed by mouseUp, so the
        // host sees one change. The press already sets the level, without waiting for a movement.
        if (auto* parameter = processor.parameters.getParameter (levelParameter (row)))
            parameter->beginChangeGesture();
        setLevelFromX (row, pos.x);
    }
    else if (row != selectedBody)
    {
        selectedBody = row;
        // Nothing has to be recomputed for a new selection, but the chart's key does not hold the
        // selected body, so the generation must be raised for the cards to be drawn again.
        ++chartGeneration;
        repaint();
    }
}

void OrbitPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedBody >= 0)
        setLevelFromX (draggedBody, e.getPosition().x);
}

void OrbitPanel::mouseUp (const juce::MouseEvent&)
{
    // draggedBody still names the body whose gesture was opened, so it may be reset only after the
    // gesture has ended.
    if (draggedBody >= 0)
        if (auto* parameter = processor.parameters.getParameter (levelParameter (draggedBody)))
            parameter->endChangeGesture();

    draggedBody = -1;
}

void OrbitPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int row = bodyRowAt (e.getPosition());
    // Works on the whole row, not just the bar. The level compared is the one in the last
    // snapshot: above 0.001 it goes to 0, otherwise to 1.
    if (row >= 0)
        setParameterValue (levelParameter (row), settings.levels[row] > 0.001f ? 0.0f : 1.0f);
}

void OrbitPanel::setLevelFromX (int body, int x)
{
    // The inverse of how paintBodies draws the bar: with a bar of 288, 144 units from its left end
    // give 0.5. Positions beyond either end are held at 0 or 1, so a drag may leave the bar.
    const float value = juce::jlimit (0.0f, 1.0f, (float) (x - (bodiesArea.getX() + 76)) / (float) juce::jmax (barWidth(), 1));
    // No gesture is opened here, since mouseDown holds one, and nothing is repainted: the next
    // tick sees the new value and does that.
    processor.setParameterValue (levelParameter (body), value);
}

#pragma once

#include <array>
#include <atomic>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/OrbitPartialTable.h"
#include "engine/OrbitSettings.h"
#include "toolkit/FrameTimer.h"
#include "world/SkyModRecord.h"

class CorvaneProcessor;

// The ORBIT page's picture of the orbit wave: the figure the nine bodies
// trace for the current sky and orbit controls, with markers that move on
// it while the instrument sounds; the bodies with their levels, their lines
// (intervals to the note) and magnitudes; and the spectrum of their partials
// around the note. SOUND THE ORBIT turns the main oscillator into the orbit
// wave. The panel calls the same orbit functions the voices use, with the
// same controls, so what it draws is what the oscillator plays.
//
// A 50 ms timer takes a fresh snapshot of the controls, copies the sky when
// the engine publishes a new one and follows the output level; the heavy
// work (partials, clocks, nine traced paths) is redone only in the first
// paint after something changed. Everything but the moving markers (and the
// caption drawn over them) is drawn into an image at the screen's pixel
// density then, and blitted on every frame; a frame that only moves the
// markers repaints them where they were and where they are. Message thread
// only.
class OrbitPanel : public juce::Component,
                   public FrameTimer
{
public:
    static constexpr int timerMs = 50;
    static constexpr int numBodies = 9;
    static constexpr int pathPoints = 721;
    static constexpr int orbitWave = 5;    // the "Orbit" choice of osc1_wave and osc2_wave

    explicit OrbitPanel (CorvaneProcessor& processor);
    ~OrbitPanel() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void timerCallback() override;

    // SOUND THE ORBIT: the orbit wave on oscillator 1, oscillator 2 silenced
    // unless it plays the orbit too, one unison voice; each change one whole
    // gesture.
    void engageOrbit();

    // The partials, clocks, weights and paths for the stored controls and
    // sky; paint runs it first whenever something marked the panel dirty.
    void recompute();

    // Draws the three cards without the markers and the figure's caption,
    // as they go into the panel's image (paint blits that and draws the
    // markers and the caption over it).
    void paintCards (juce::Graphics&) const;
    bool isDirty() const noexcept { return dirty; }

    // The orbit controls as the voices read them (orbit_sky only while the
    // SKY feed is on, else 0); a parameter the tree lacks keeps its default.
    OrbitSettings readOrbitSettings() const;

    // The integer choice of osc1_wave (0) or osc2_wave (1); 0 when missing.
    int oscillatorWave (int oscillator) const;

    // What the panel shows, as the last tick and recompute left it.
    const OrbitSettings& getSettings() const noexcept { return settings; }
    const SkyModRecord& getBrightness() const noexcept { return brightness; }
    bool isOrbitShown() const noexcept { return orbitShown; }
    int getSelectedBody() const noexcept { return selectedBody; }
    int getTonicBody() const noexcept { return tonicBody; }
    double getAnimationPhase() const noexcept { return animationPhase; }
    float getLevelFollower() const noexcept { return levelFollower; }
    float getBandGain (int body) const noexcept { return bandGain[body]; }
    float getSkyWeight (int body) const noexcept { return skyWeight[body]; }
    float getDisplayGain (int body) const noexcept { return displayGain[body]; }
    double getPathSpan (int body) const noexcept { return pathSpan[body]; }
    const juce::Path& getBodyPath (int body) const noexcept { return bodyPaths[body]; }
    juce::TextButton& getEngageButton() noexcept { return engageButton; }

    juce::Rectangle<int> getFigureArea() const noexcept { return figureArea; }
    juce::Rectangle<int> getBodiesArea() const noexcept { return bodiesArea; }
    juce::Rectangle<int> getLinesArea() const noexcept { return linesArea; }

    // The texts the cards draw.
    static juce::String framePhrase (float frame);
    static juce::String lawWord (float law);
    juce::String figureCaption() const;
    juce::String lineText (int body) const;
    juce::String magnitudeText (int body) const;
    juce::String bodiesFooter() const;

    // Where the cards put their texts inside an area; never a negative width
    // or height, however small the area.
    static juce::Rectangle<int> figureNoticeBox (juce::Rectangle<int> figure);
    static juce::Rectangle<int> figureCaptionBox (juce::Rectangle<int> figure);
    static juce::Rectangle<int> bodiesFooterBox (juce::Rectangle<int> bodies);
    static juce::Rectangle<int> linesFooterBox (juce::Rectangle<int> lines);

    // The body row under a point of the bodies card, or -1.
    int bodyRowAt (juce::Point<int> p) const;

private:
    struct FigureGeometry
    {
        float cx, cy, r;
    };

    void copySky();
    juce::String levelParameter (int body) const;
    void setParameterValue (const juce::String& parameterId, float plainValue);
    void setLevelFromX (int body, int x);
    bool isMuted (int body) const noexcept { return settings.levels[body] <= 0.001f; }
    bool isSilent (int body) const noexcept { return bandGain[body] <= 0.0f; }
    int rowHeight() const noexcept;
    int barWidth() const noexcept;
    float barTop (int body) const noexcept;
    double tonicFrequency() const noexcept;

    void drawCard (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title) const;
    // The figure card without its markers and caption.
    void paintFigure (juce::Graphics&) const;
    void paintMarkers (juce::Graphics&) const;
    void paintFigureCaption (juce::Graphics&) const;
    // Where a body's marker (disc and glyph) stands at a phase, or an empty
    // rectangle when it is not drawn.
    juce::Rectangle<float> markerArea (int body, double phase) const;
    juce::Point<float> markerPosition (int body, double phase) const;
    float markerRadius (int body) const noexcept;
    void paintBodies (juce::Graphics&) const;
    void paintLines (juce::Graphics&) const;
    FigureGeometry figureGeometry() const noexcept;
    const juce::Path& bodyOutline (int body, float width, const juce::AffineTransform& place, float accuracy) const;

    CorvaneProcessor& processor;

    // The parameters each tick reads, found once (null where one is missing).
    struct RawValues
    {
        const std::atomic<float>* tonic = nullptr;
        const std::atomic<float>* frame = nullptr;
        const std::atomic<float>* law = nullptr;
        const std::atomic<float>* soften = nullptr;
        const std::atomic<float>* eccentricity = nullptr;
        const std::atomic<float>* fold = nullptr;
        const std::atomic<float>* width = nullptr;
        const std::atomic<float>* sky = nullptr;
        const std::atomic<float>* levels[numBodies] {};
        const std::atomic<float>* waves[2] {};
    };
    RawValues raw;

    juce::TextButton engageButton { "SOUND THE ORBIT" };
    juce::Rectangle<int> figureArea, bodiesArea, linesArea;

    OrbitSettings settings;
    SkyModRecord brightness;
    double magnitudes[2 * numBodies] {};
    OrbitPartialTable partials;
    float clockScale[numBodies] {};
    int tonicBody = 0;
    float bandGain[numBodies] {}, skyWeight[numBodies] {}, displayGain[numBodies] {};
    juce::Path bodyPaths[numBodies];
    double pathScale[numBodies] {}, pathSpan[numBodies] {};
    int pathGeneration = 0; // counts the recomputes of the paths

    // Each body's path stroked, and what for.
    struct Outline
    {
        int generation = -1;
        float width = 0.0f, accuracy = 0.0f;
        juce::AffineTransform place;
        juce::Path outline;
    };
    mutable std::array<Outline, numBodies> outlines;

    // The cards as they stand between recomputes, and what they were drawn
    // for.
    juce::Image chart;
    int chartGeneration = 0;   // counts the changes of what the cards show
    struct ChartKey
    {
        int generation = -1, width = 0, height = 0;
        float scale = 0.0f;
        juce::Point<float> shift; // of the device's grid under the panel, 0..1
        bool night = false;
        bool operator== (const ChartKey& o) const noexcept
        {
            return generation == o.generation && width == o.width && height == o.height && scale == o.scale
                && shift == o.shift && night == o.night;
        }
    } chartKey;

    int selectedBody = 3;    // Venus
    int draggedBody = -1;
    bool dirty = true;
    bool haveSky = false;
    bool orbitShown = false;
    int lastFeatureVersion = 0;
    double animationPhase = 0.0;    // years
    float levelFollower = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbitPanel)
};

#include "core/ParameterLayout.h"
#include "editor/OrbitPanel.h"
#include "tests/editor/EditorHarness.h"
#include "tests/support/HeadlessWindow.h"

using editorharness::EditorTest;
using editorharness::GestureCount;

namespace
{
const char* const names[] { "Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune" };

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    return juce::jmax (buffer.getMagnitude (0, 0, buffer.getNumSamples()), buffer.getMagnitude (1, 0, buffer.getNumSamples()));
}
} // namespace

class OrbitPanelTest : public EditorTest
{
protected:
    // The test decides when the panel's timer ticks, as for the editor's.
    void SetUp() override
    {
        EditorTest::SetUp();
        panel().stopTimer();
    }

    OrbitPanel& panel() { return *findOnCanvas<OrbitPanel>(); }

    float plain (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }
    void setPlain (const juce::String& id, float value) { automate (id, parameter (id).convertTo0to1 (value)); }

    // One tick of the panel's timer, then the paint that brings it up to date.
    void refresh()
    {
        panel().timerCallback();
        paintprobe::paint (panel());
    }

    // The middle of a body's row in the bodies card, over its name (left of
    // the level bar), or over its level bar at a share of the bar.
    juce::Point<float> onName (int body)
    {
        const auto b = panel().getBodiesArea();
        const int rh = juce::jmax ((b.getHeight() - 62) / 9, 30);
        return inEditor ({ (float) b.getX() + 40.0f, (float) (b.getY() + 30 + body * rh) + (float) rh / 2.0f });
    }

    juce::Point<float> onBar (int body, float share, float dy = 0.0f)
    {
        const auto b = panel().getBodiesArea();
        const int rh = juce::jmax ((b.getHeight() - 62) / 9, 30);
        const float barWidth = (float) juce::jmax (b.getWidth() - 198, 40);
        const float barY = (float) (b.getY() + body * rh) + (float) rh / 2.0f + 26.0f;
        return inEditor ({ (float) b.getX() + 76.0f + barWidth * share, barY + 4.0f + dy });
    }

    juce::Point<float> inEditor (juce::Point<float> p) { return editor->getLocalPoint (&panel(), p); }

    // Pixels of the palette colour (within a tolerance) in a card of a paint.
    int inkIn (const juce::Image& image, juce::Rectangle<int> area, int colour, int tolerance = 24)
    {
        return paintprobe::countNear (image, area, getPalette()[(size_t) colour], tolerance);
    }
};

TEST_F (OrbitPanelTest, OnTheOrbitPageWithItsCardsAndButton)
{
    auto& p = panel();
    EXPECT_EQ (p.getComponentID(), "orbit-panel");
    EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (8, 78, 718, 670));
    EXPECT_EQ (OrbitPanel (processor).getTimerInterval(), 50);

    auto& button = editorharness::childWithId<juce::TextButton> (p, "orbit-engage");
    EXPECT_EQ (button.getButtonText(), "SOUND THE ORBIT");
    EXPECT_EQ (&button, &p.getEngageButton());

    // The figure takes 62% of the width (less than 68% of the height).
    EXPECT_EQ (p.getFigureArea(), juce::Rectangle<int> (0, 0, 445, 445));
    EXPECT_EQ (p.getBodiesArea(), juce::Rectangle<int> (451, 0, 267, 445));
    EXPECT_EQ (p.getLinesArea(), juce::Rectangle<int> (0, 451, 718, 219));
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (582, 415, 128, 22));

    for (int page : { synthPage, drumsPage, orbitPage, matrixPage, orbitPage })
    {
        editor->showPage (page);
        EXPECT_EQ (p.isVisible(), page == orbitPage) << page;
    }
}

TEST_F (OrbitPanelTest, TheCaptionSpanDependsOnlyOnTheBody)
{
    editor->showPage (orbitPage);
    HeadlessWindow window (*editor);

    // The year on the note and the stars' frame: the Sun moves too, and every
    // body of the table sounds, so each draws its path.
    setPlain ("orbit_tonic", 0.0f);
    setPlain ("orbit_frame", 0.0f);
    refresh();
    EXPECT_EQ (panel().getSelectedBody(), 3) << "Venus at the start";
    EXPECT_TRUE (panel().figureCaption().endsWith ("  -  Venus, 8.0 years")) << panel().figureCaption();

    const struct { int body; const char* span; } cases[] {
        { 0, "Sun, 5.0 years" }, { 2, "Mercury, 1.59 years" }, { 1, "Moon, 0.40 years" },
        { 4, "Mars, 10.7 years" }, { 5, "Jupiter, 5.5 years" }, { 3, "Venus, 8.0 years" },
    };

    for (const auto& c : cases)
    {
        window.click (onName (c.body));
        window.pause (400);
        EXPECT_EQ (panel().getSelectedBody(), c.body) << names[c.body];
        paintprobe::paint (panel());
        EXPECT_EQ (panel().figureCaption(), "against the stars  -  by its size  -  " + juce::String (c.span));

        // Another law or frame draws another figure over the same years.
        setPlain ("orbit_law", 4.0f);
        setPlain ("orbit_frame", 0.5f);
        refresh();
        EXPECT_TRUE (panel().figureCaption().endsWith (c.span)) << panel().figureCaption();
        setPlain ("orbit_law", 2.0f);
        setPlain ("orbit_frame", 0.0f);
        refresh();
    }

    // A body whose partials all lie outside the audible band draws no path.
    for (int b = 0; b < OrbitPanel::numBodies; ++b)
    {
        const bool audible = panel().getBandGain (b) > 0.0f;
        EXPECT_EQ (panel().getPathSpan (b) > 0.0, audible) << names[b];
        EXPECT_LE (panel().getPathSpan (b), 12.0) << names[b];
        EXPECT_EQ (panel().getBodyPath (b).isEmpty(), ! audible) << names[b];
        EXPECT_EQ (panel().lineText (b) == "stands still", ! audible) << names[b];
    }

    // In the Sun's frame the Sun stands still: no path, no span, no line.
    setPlain ("orbit_frame", 1.0f);
    window.click (onName (0));
    refresh();
    EXPECT_EQ (panel().getSelectedBody(), 0);
    EXPECT_EQ (panel().figureCaption(), "from the Sun's frame  -  by its size");
    EXPECT_TRUE (panel().getBodyPath (0).isEmpty());
    EXPECT_EQ (panel().lineText (0), "stands still");
}

TEST_F (OrbitPanelTest, TheFramePhraseAndTheLawWord)
{
    const struct { float frame; const char* phrase; } frames[] {
        { 1.0f, "from the Sun's frame" }, { 0.0f, "against the stars" }, { 0.5f, "from a frame turning 50% with the Sun" },
        { 0.995f, "from the Sun's frame" }, { 0.005f, "against the stars" }, { 0.25f, "from a frame turning 25% with the Sun" },
    };

    for (const auto& f : frames)
    {
        setPlain ("orbit_frame", f.frame);
        refresh();
        EXPECT_TRUE (panel().figureCaption().startsWith (juce::String (f.phrase) + "  -  by its ")) << panel().figureCaption();
        EXPECT_EQ (OrbitPanel::framePhrase (f.frame), f.phrase);
    }

    const char* const words[] { "place", "bearing", "size", "pull", "tide" };
    for (int law = 0; law <= 4; ++law)
    {
        setPlain ("orbit_law", (float) law + 0.4f * (law < 4 ? 1.0f : 0.0f));
        refresh();
        EXPECT_TRUE (panel().figureCaption().contains (juce::String ("  -  by its ") + words[law])) << law;
    }
}

TEST_F (OrbitPanelTest, SoundTheOrbitSetsTheOrbitWaveAndTheButtonGoes)
{
    const struct { float osc2Wave, osc2Level, expectedLevel; } cases[] {
        { 1.0f, 0.6f, 0.0f },   // oscillator 2 plays a sine: silenced
        { 5.0f, 0.6f, 0.6f },   // it plays the orbit already: kept
        { 0.0f, 0.0f, 0.0f },   // silent already: not touched
    };

    for (const auto& c : cases)
    {
        setPlain ("osc1_wave", 0.0f);
        setPlain ("osc2_wave", 0.0f);
        setPlain ("uni_voices", 4.0f);
        setPlain ("osc2_level", c.osc2Level);
        panel().timerCallback();
        ASSERT_TRUE (panel().getEngageButton().isVisible());
        EXPECT_FALSE (panel().isOrbitShown());

        setPlain ("osc2_wave", c.osc2Wave);

        GestureCount wave (parameter ("osc1_wave")), level (parameter ("osc2_level")), voices (parameter ("uni_voices"));
        widgetharness::click (panel().getEngageButton());

        EXPECT_EQ (plain ("osc1_wave"), 5.0f);
        EXPECT_EQ (plain ("uni_voices"), 1.0f);
        EXPECT_NEAR (plain ("osc2_level"), c.expectedLevel, 1.0e-6f);
        EXPECT_EQ (wave.begun, 1);
        EXPECT_EQ (wave.ended, 1);
        EXPECT_EQ (voices.begun, 1);
        EXPECT_EQ (level.begun, c.osc2Level > 0.0f && c.osc2Wave != 5.0f ? 1 : 0);
        EXPECT_EQ (level.ended, level.begun);

        // The click alone leaves the button; the next tick takes it away.
        EXPECT_TRUE (panel().getEngageButton().isVisible());
        panel().timerCallback();
        EXPECT_FALSE (panel().getEngageButton().isVisible());
        EXPECT_TRUE (panel().isOrbitShown());
    }

    // Oscillator 2 alone on the orbit counts as shown too.
    setPlain ("osc1_wave", 2.0f);
    setPlain ("osc2_wave", 5.0f);
    panel().timerCallback();
    EXPECT_FALSE (panel().getEngageButton().isVisible());
}

TEST_F (OrbitPanelTest, WithoutTheOrbitTheFigureExplainsItselfAndTheBodiesHaveNoFooter)
{
    editor->showPage (orbitPage);
    auto& p = panel();
    const auto figure = p.getFigureArea();
    const auto notice = OrbitPanel::figureNoticeBox (figure);
    const auto footer = OrbitPanel::bodiesFooterBox (p.getBodiesArea());

    setPlain ("osc1_wave", 0.0f);
    setPlain ("osc2_wave", 1.0f);
    p.timerCallback();
    const auto without = paintprobe::paint (p);

    setPlain ("osc1_wave", 5.0f);
    p.timerCallback();
    const auto with = paintprobe::paint (p);

    EXPECT_GT (inkIn (without, notice, 4), inkIn (with, notice, 4) + 40) << "the sentence";

    // The footer sits left of the engage button, which goes with it.
    const auto footerText = footer.withWidth (120);
    EXPECT_LT (inkIn (without, footerText, 4), 5);
    EXPECT_GT (inkIn (with, footerText, 4), 20);

    // Brightest names the body the clocks tune to; another tonic shows the hint.
    EXPECT_EQ (p.bodiesFooter(), "tonight the note is " + juce::String (p.getTonicBody() == 0 ? "the year" : names[p.getTonicBody()]));
    EXPECT_EQ (p.lineText (p.getTonicBody()), "the note");

    setPlain ("orbit_tonic", 1.0f);
    refresh();
    EXPECT_EQ (p.getTonicBody(), 1);
    EXPECT_EQ (p.bodiesFooter(), "drag a level; twice on a row silences it");
    EXPECT_EQ (p.lineText (1), "the note");
    EXPECT_EQ (p.magnitudeText (0), "-26.7");

    // The Sun as the note in the Sun's frame, where it stands still: the
    // note is the year's clock, and the other lines are finite intervals.
    setPlain ("orbit_tonic", 0.0f);
    refresh();
    EXPECT_EQ (p.lineText (0), "stands still");
    for (int b = 1; b < OrbitPanel::numBodies; ++b)
    {
        const auto text = p.lineText (b);
        if (text != "stands still")
        {
            EXPECT_LT (std::abs (text.upToFirstOccurrenceOf (" ", false, false).removeCharacters ("+").getIntValue()), 12000) << names[b] << " " << text;
        }
    }
}

TEST_F (OrbitPanelTest, WithTheSkyFeedOffEverySkyWeightIsOneAndNoSkyMarkShows)
{
    editor->showPage (orbitPage);
    auto& p = panel();
    setPlain ("osc1_wave", 5.0f);
    setPlain ("orbit_sky", 1.0f);

    refresh();
    ASSERT_EQ (p.getSettings().sky, 1.0f);
    int weighed = 0;
    for (int b = 0; b < OrbitPanel::numBodies; ++b)
        weighed += p.getSkyWeight (b) != 1.0f ? 1 : 0;
    EXPECT_GT (weighed, 0) << "the sky weighs the bodies";
    EXPECT_GT (inkIn (paintprobe::paint (p), p.getBodiesArea(), 8, 4), 30) << "sky marks";

    processor.setSkyFeedMask (31 & ~2);
    refresh();
    EXPECT_EQ (p.getSettings().sky, 0.0f);
    for (int b = 0; b < OrbitPanel::numBodies; ++b)
        EXPECT_EQ (p.getSkyWeight (b), 1.0f) << names[b];
    EXPECT_EQ (inkIn (paintprobe::paint (p), p.getBodiesArea(), 8, 4), 0);

    processor.setSkyFeedMask (31);
    refresh();
    EXPECT_EQ (p.getSettings().sky, 1.0f);
}

TEST_F (OrbitPanelTest, ATinyPanelClampsItsTextBoxesAtZero)
{
    OrbitPanel tiny (processor);
    tiny.setSize (60, 40);

    // A figure of 27 x 27, the bodies card beside it and a strip of 7 below.
    EXPECT_EQ (tiny.getFigureArea(), juce::Rectangle<int> (0, 0, 27, 27));
    EXPECT_EQ (tiny.getBodiesArea(), juce::Rectangle<int> (33, 0, 27, 27));
    EXPECT_EQ (tiny.getLinesArea(), juce::Rectangle<int> (0, 33, 60, 7));
    EXPECT_EQ (OrbitPanel::figureNoticeBox (tiny.getFigureArea()), juce::Rectangle<int> (40, 0, 0, 27));
    EXPECT_EQ (OrbitPanel::figureCaptionBox (tiny.getFigureArea()), juce::Rectangle<int> (14, 3, 0, 24));
    EXPECT_EQ (OrbitPanel::bodiesFooterBox (tiny.getBodiesArea()), juce::Rectangle<int> (45, 0, 3, 27));
    EXPECT_EQ (OrbitPanel::linesFooterBox (tiny.getLinesArea()), juce::Rectangle<int> (126, 33, 0, 7));

    const std::initializer_list<juce::Point<int>> sizes { { 0, 0 }, { 1, 1 }, { 10, 10 }, { 300, 4 }, { 4, 300 }, { 60, 40 } };
    for (const auto size : sizes)
    {
        tiny.setSize (size.x, size.y);
        for (const auto area : { tiny.getFigureArea(), tiny.getBodiesArea(), tiny.getLinesArea(),
                                 OrbitPanel::figureNoticeBox (tiny.getFigureArea()), OrbitPanel::figureCaptionBox (tiny.getFigureArea()),
                                 OrbitPanel::bodiesFooterBox (tiny.getBodiesArea()), OrbitPanel::linesFooterBox (tiny.getLinesArea()) })
        {
            EXPECT_GE (area.getWidth(), 0) << size.toString() << " " << area.toString();
            EXPECT_GE (area.getHeight(), 0) << size.toString() << " " << area.toString();
        }

        tiny.timerCallback();
        paintprobe::paint (tiny);
        EXPECT_FALSE (tiny.isDirty());
    }
}

// A new size draws the cards again at their new places from what the last
// recompute left: the same picture as a panel made at that size, at every
// density, small dials (whose ticks crowd) and large.
TEST_F (OrbitPanelTest, AResizedPanelDrawsWhatAPanelMadeAtThatSizeDraws)
{
    processor.setParameterValue ("osc1_wave", (float) OrbitPanel::orbitWave);

    // A fixed moment: the present sky moves on while the panels are made,
    // and a panel made later would show the bodies further on.
    processor.astro.setSkyTime (processor.astro.getSkyTime());
    OrbitPanel resized (processor);
    resized.stopTimer();
    resized.setSize (718, 670);
    resized.timerCallback();
    paintprobe::paint (resized);

    const juce::Path before = resized.getBodyPath (4);
    for (const auto size : { juce::Point<int> (523, 401), juce::Point<int> (160, 120), juce::Point<int> (900, 700) })
    {
        resized.setSize (size.x, size.y);
        EXPECT_FALSE (resized.isDirty()) << size.toString();

        OrbitPanel made (processor);
        made.stopTimer();
        made.setSize (size.x, size.y);
        made.timerCallback();

        for (float scale : { 1.0f, 1.5f, 2.0f })
            EXPECT_TRUE (paintprobe::samePicture (paintprobe::paintScaled (resized, scale), paintprobe::paintScaled (made, scale), 0))
                << size.toString() << " x" << scale;
    }

    EXPECT_TRUE (resized.getBodyPath (4) == before) << "the paths stay as they were traced";
}

TEST_F (OrbitPanelTest, DraggingALevelBarSetsTheLevelAsOneGesture)
{
    editor->showPage (orbitPage);
    HeadlessWindow window (*editor);
    refresh();

    const auto mars = makeOrbitLevelParamId (4);
    GestureCount gestures (parameter (mars));

    window.press (onBar (4, 0.25f));
    EXPECT_NEAR (plain (mars), 0.25f, 0.01f);
    window.moveTo (onBar (4, 0.75f));
    EXPECT_NEAR (plain (mars), 0.75f, 0.01f);
    window.moveTo (onBar (4, 2.0f));
    EXPECT_EQ (plain (mars), 1.0f) << "held at the bar's end";
    window.moveTo (onBar (4, -1.0f));
    EXPECT_EQ (plain (mars), 0.0f);
    window.moveTo (onBar (4, 0.5f, 60.0f));
    EXPECT_NEAR (plain (mars), 0.5f, 0.01f) << "the drag follows x wherever the pointer goes";
    window.release (onBar (4, 0.5f, 60.0f));

    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
    EXPECT_EQ (panel().getSelectedBody(), 3) << "a drag selects nothing";

    // The level shows at the next tick, and only the dragged one changed.
    refresh();
    EXPECT_NEAR (panel().getSettings().levels[4], 0.5f, 0.01f);
    EXPECT_EQ (panel().getSettings().levels[3], 1.0f);

    // Beside the bar, outside its margins: the row is selected instead.
    window.pause (400);
    window.click (onBar (5, 0.5f, -14.0f));
    EXPECT_EQ (panel().getSelectedBody(), 5);
    EXPECT_EQ (plain (makeOrbitLevelParamId (5)), 1.0f);
    EXPECT_EQ (gestures.begun, 1);
}

TEST_F (OrbitPanelTest, ADoubleClickOnARowSilencesItAndASecondBringsItBack)
{
    editor->showPage (orbitPage);
    HeadlessWindow window (*editor);
    refresh();

    const auto jupiter = makeOrbitLevelParamId (5);
    GestureCount gestures (parameter (jupiter));
    ASSERT_FALSE (panel().getBodyPath (5).isEmpty());

    window.doubleClick (onName (5));
    EXPECT_EQ (plain (jupiter), 0.0f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    // Muted: no path, no marker, no spectrum.
    refresh();
    EXPECT_TRUE (panel().getSettings().levels[5] <= 0.001f);
    EXPECT_EQ (panel().getDisplayGain (5), 0.0f);

    window.pause (400);
    window.doubleClick (onName (5));
    EXPECT_EQ (plain (jupiter), 1.0f);
    refresh();
    EXPECT_GT (panel().getDisplayGain (5), 0.0f);

    // A level just above the mute line counts as sounding.
    setPlain (jupiter, 0.002f);
    refresh();
    window.pause (400);
    window.doubleClick (onName (5));
    EXPECT_EQ (plain (jupiter), 0.0f);
}

// The markers move on their paths while the instrument sounds, as fast as it
// is loud, and stand still in silence; a new sky starts them again.
TEST_F (OrbitPanelTest, TheBodiesMoveInTimeWithTheSound)
{
    editor->showPage (orbitPage);
    HeadlessWindow window (*editor);
    auto& p = panel();

    const double rate = 48000.0;
    const int block = 512;
    processor.prepareToPlay (rate, block);
    widgetharness::click (p.getEngageButton());

    // A fixed moment: the present sky's own samples would start the bodies
    // again in the middle of the test.
    processor.astro.setSkyTime (processor.astro.getSkyTime());
    p.timerCallback();

    // 50 ms of sound per tick of the panel.
    auto play = [&] (int ticks, bool noteOn, bool noteOff)
    {
        juce::AudioBuffer<float> buffer (2, block);
        float peak = 0.0f;
        for (int t = 0; t < ticks; ++t)
        {
            for (int i = 0; i < 5; ++i)
            {
                juce::MidiBuffer midi;
                if (noteOn && t == 0 && i == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
                if (noteOff && t == 0 && i == 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 57), 0);
                buffer.clear();
                processor.processBlock (buffer, midi);
                peak = juce::jmax (peak, peakOf (buffer));
            }
            p.timerCallback();
        }
        return peak;
    };

    play (4, false, false);
    EXPECT_EQ (p.getAnimationPhase(), 0.0) << "silence: the bodies stand";
    const auto still = paintprobe::paint (p);

    const float loud = play (10, true, false);
    ASSERT_GT (loud, 0.01f) << "the orbit note sounds";
    const double moved = p.getAnimationPhase();
    EXPECT_GT (moved, 0.02);
    EXPECT_LE (moved, 10 * 0.0125 + 1.0e-9) << "at most 0.0125 years per tick";
    EXPECT_GT (p.getLevelFollower(), 0.3f);
    const auto moving = paintprobe::paint (p);
    EXPECT_GT (paintprobe::countChanged (moving, still, p.getFigureArea()), 50) << "the markers moved";
    EXPECT_EQ (paintprobe::countChanged (moving, still, p.getLinesArea()), 0) << "the spectrum stays";

    // After the release and its tail the follower falls and the bodies stop.
    play (120, false, true);
    const double settled = p.getAnimationPhase();
    const auto skyBefore = processor.astro.featureVersion.load();
    play (10, false, false);
    // (A sky the engine published meanwhile starts them again, standing.)
    EXPECT_EQ (p.getAnimationPhase(), processor.astro.featureVersion.load() == skyBefore ? settled : 0.0);
    EXPECT_LT (p.getLevelFollower(), 0.01f);

    // A new sky from the engine restarts them at its moment.
    processor.astro.setSkyTime (processor.astro.getSkyTime() + 86400000);
    p.timerCallback();
    EXPECT_EQ (p.getAnimationPhase(), 0.0);
    EXPECT_TRUE (p.isDirty());
}

// The panel on its page in both themes, for a person to look at: the orbit
// wave engaged, Uranus silenced, the markers at the sky's moment.
TEST_F (OrbitPanelTest, SnapshotsInBothThemes)
{
    editor->showPage (orbitPage);
    auto& p = panel();
    widgetharness::click (p.getEngageButton());
    setPlain (makeOrbitLevelParamId (7), 0.0f);
    p.timerCallback();

    for (bool night : { true, false })
    {
        editor->applyTheme (night);
        const juce::String themeName (night ? "night" : "day");

        const auto image = paintprobe::paintScaled (p, 2.0f);
        EXPECT_GT (inkIn (image, p.getFigureArea() * 2, 6), 200) << "the selected path " << themeName;
        EXPECT_GT (inkIn (image, p.getLinesArea() * 2, 3), 400) << "the spectrum " << themeName;
        EXPECT_TRUE (paintprobe::saveArtifact (image, "panel-orbit-" + themeName + ".png").existsAsFile());
        EXPECT_TRUE (paintprobe::saveArtifact (paintprobe::paint (*editor), "editor-orbit-panel-" + themeName + ".png").existsAsFile());
    }
}

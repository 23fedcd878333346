#include "tests/editor/EditorHarness.h"

#include "editor/SliderValueText.h"

using editorharness::EditorTest;

namespace
{
// The plate the canvas starts from: its ground under the paper grain.
juce::Image plainPlate (int width, int height)
{
    return paintprobe::paintWith (width, height, [&] (juce::Graphics& g)
    {
        g.fillAll (getPalette()[0]);
        drawGrainTexture (g, { 0, 0, width, height });
    });
}

// How much darker the canvas is than the plain plate at a point, summed over
// the three channels.
int darkening (const juce::Image& canvas, const juce::Image& plate, int x, int y)
{
    const auto a = canvas.getPixelAt (x, y), b = plate.getPixelAt (x, y);
    return ((int) b.getRed() - (int) a.getRed()) + ((int) b.getGreen() - (int) a.getGreen())
         + ((int) b.getBlue() - (int) a.getBlue());
}
} // namespace

class CanvasTest : public EditorTest
{
protected:
    CorvaneEditor::Backdrop& backdrop() { return dynamic_cast<CorvaneEditor::Backdrop&> (canvas()); }

    // The canvas's own paint, without the children.
    juce::Image paintBackdrop() { return paintprobe::paintScaled (backdrop(), 1.0f, false); }
};

TEST_F (CanvasTest, TheDayThemeLaysAWarmHazeOverThePlateAndTheNightNone)
{
    editor->applyTheme (true);
    {
        const auto image = paintBackdrop();
        const auto plate = plainPlate (1300, 960);
        EXPECT_EQ (paintprobe::countChanged (image, plate, { 20, 60, 1260, 880 }, 1), 0)
            << "at night the plate inside the frame is the ground and its grain alone";
    }

    editor->applyTheme (false);
    const auto image = paintBackdrop();
    const auto plate = plainPlate (1300, 960);

    // 0x24 of a dark brown over the day ground: about 25 levels a channel at
    // the centre of the haze, fading out towards the corners.
    const int centre = darkening (image, plate, 650, 461);
    EXPECT_GT (centre, 50);
    EXPECT_LT (centre, 100);
    EXPECT_GT (centre, darkening (image, plate, 650, 200));
    EXPECT_GT (centre, darkening (image, plate, 650, 760));
    EXPECT_GT (centre, darkening (image, plate, 300, 461));
    EXPECT_GT (darkening (image, plate, 650, 200), darkening (image, plate, 120, 120));
    EXPECT_LE (darkening (image, plate, 1285, 945), 3) << "the far corner is past the haze";

    paintprobe::saveArtifact (image, "canvas-backdrop-day.png");
}

TEST_F (CanvasTest, TheSubtitleGivesWayToTheUpdateNotice)
{
    const auto plate = plainPlate (1300, 960);
    const juce::Rectangle<int> title (52, 12, 150, 26), subtitle (250, 12, 180, 26);

    auto image = paintBackdrop();
    EXPECT_GT (paintprobe::countChanged (image, plate, title, 24), 100) << "MERIDANE";
    EXPECT_GT (paintprobe::countChanged (image, plate, subtitle, 24), 60) << "attuned to the sky";
    EXPECT_GT (paintprobe::countNear (image, subtitle, getPalette()[4], 40), 10) << "the subtitle is in the secondary ink";

    backdrop().setUpdateShown();
    image = paintBackdrop();
    EXPECT_EQ (paintprobe::countChanged (image, plate, subtitle, 1), 0) << "the subtitle is gone";
    EXPECT_GT (paintprobe::countChanged (image, plate, title, 24), 100) << "the title stays";
}

TEST_F (CanvasTest, TheFrameTheEmblemAndTheRulesUnderTheTopBar)
{
    const auto image = paintBackdrop();
    const auto& p = getPalette();

    // The two rules under the top bar: ink at 42.5, the faint rule at 45.5.
    EXPECT_GT (paintprobe::countNear (image, { 100, 42, 1000, 1 }, p[3], 90), 900);
    EXPECT_GT (paintprobe::countChanged (image, plainPlate (1300, 960), { 100, 45, 1000, 1 }, 12), 900);

    // The frame's outer rule down the left side at x 6.
    EXPECT_GT (paintprobe::countNear (image, { 6, 100, 1, 800 }, p[3], 90), 700);

    // The sun: its accent rays round the gold disc at (29, 24).
    EXPECT_GT (paintprobe::countNear (image, { 19, 14, 20, 20 }, p[6], 30), 80);
    EXPECT_TRUE (paintprobe::pixelIs (image, 29, 24, p[7], 30));
}

TEST_F (CanvasTest, TheOrreryRingsShowOnlyWhileTheOrreryDoes)
{
    const auto plate = plainPlate (1300, 960);

    // Where the three circles cross the horizontal through the centre
    // (650, 466): the dashed rings at 252 and 346 and the outer one at 410.
    const juce::Rectangle<int> crossings[] { { 396, 440, 5, 52 }, { 302, 440, 5, 52 }, { 238, 440, 5, 52 } };

    for (const auto& area : crossings)
        EXPECT_EQ (paintprobe::countChanged (paintBackdrop(), plate, area, 8), 0) << "no rings in the normal layout";

    editor->setOrreryView (true);
    ASSERT_TRUE (backdrop().isOrreryActive());
    const auto image = paintBackdrop();

    for (const auto& area : crossings)
    {
        const int marked = paintprobe::countChanged (image, plate, area, 8);
        EXPECT_GT (marked, 10) << area.getX();
        EXPECT_LT (marked, 200) << area.getX();
    }

    // Dashed: along the inner ring's left side some rows carry ink, some not.
    int inked = 0;
    for (int y = 440; y < 492; ++y)
        inked += paintprobe::countChanged (image, plate, { 396, y, 5, 1 }, 8) > 0 ? 1 : 0;
    EXPECT_GT (inked, 10);
    EXPECT_LT (inked, 45);

    paintprobe::saveArtifact (image, "canvas-backdrop-orrery-night.png");
}

TEST_F (CanvasTest, ApplyingAThemeSetsThePaletteTheStateTheButtonAndTheKeysLabel)
{
    for (bool night : { false, true, false })
    {
        editor->applyTheme (night);
        const auto& p = getPalette();

        EXPECT_EQ (isNightTheme(), night);
        EXPECT_EQ (&p, night ? &nightPalette() : &dayPalette());
        EXPECT_EQ ((bool) processor.parameters.state.getProperty ("nightTheme"), night);
        EXPECT_EQ (dynamic_cast<juce::Button&> (*canvas().findChildWithID ("theme")).getButtonText(), night ? "DAY" : "NIGHT");

        juce::Label* keys = nullptr;
        for (auto* label : widgetharness::childrenOfType<juce::Label> (canvas()))
            if (label->getParentComponent() == &canvas())
                keys = label;
        ASSERT_NE (keys, nullptr);
        EXPECT_EQ (keys->findColour (juce::Label::textColourId), p[3]);
        EXPECT_EQ (keys->findColour (juce::Label::backgroundColourId), p[0]);
        EXPECT_EQ (keys->findColour (juce::Label::outlineColourId), p[3]);
    }

    EXPECT_FALSE (processor.undoManager.canUndo());
}

//==============================================================================
namespace
{
// A slider whose own text has the given number of decimals and the suffix.
struct DecimalSlider : juce::Slider
{
    DecimalSlider (int decimals, double value, juce::String suffix = {})
    {
        setRange (-100000.0, 100000.0);
        setValue (value, juce::dontSendNotification);
        textFromValueFunction = [decimals, suffix] (double v) { return juce::String (v, decimals) + suffix; };
    }
};
} // namespace

TEST (SliderValueText, SlidersWithLongFractionsGetTheCompactTextDepthFirst)
{
    juce::Component root, middle;
    // A unit after the point counts as well: "1.5 Hz" carries four characters.
    DecimalSlider topLevel (4, 1100.0), nested (5, -99.999), threeDecimals (3, 0.125), whole (0, 440.0, " Hz"),
                  negative (4, -1500.0), rounding (6, 999.6), withUnit (1, 1.5, " Hz"), shortUnit (1, 0.5, " s");

    root.addChildComponent (topLevel);
    root.addChildComponent (middle);
    middle.addChildComponent (nested);
    middle.addChildComponent (threeDecimals);
    middle.addChildComponent (whole);
    middle.addChildComponent (negative);
    middle.addChildComponent (withUnit);
    middle.addChildComponent (shortUnit);
    nested.addChildComponent (rounding);

    compactLongSliderTexts (root);

    const struct { juce::Slider& slider; const char* text; } expected[] {
        { topLevel, "1.10k" }, { nested, "-100.00" }, { rounding, "1000" }, { negative, "-1.50k" },
        { withUnit, "1.50" }, { threeDecimals, "0.125" }, { whole, "440 Hz" }, { shortUnit, "0.5 s" },
    };

    for (int pass = 0; pass < 2; ++pass)
    {
        for (const auto& e : expected)
            EXPECT_EQ (e.slider.getTextFromValue (e.slider.getValue()), juce::String (e.text)) << "pass " << pass;

        // A second pass (the next theme switch) finds the texts compact already.
        compactLongSliderTexts (root);
    }

    // The value itself is untouched, and the slider reads typed text as before.
    EXPECT_EQ (topLevel.getValue(), 1100.0);
    EXPECT_EQ (topLevel.getValueFromText ("2500"), 2500.0);
}

TEST_F (EditorTest, NoSliderOfTheEditorShowsMoreThanThreeCharactersAfterItsPoint)
{
    int sliders = 0;
    for (bool night : { false, true })
    {
        editor->applyTheme (night);

        for (auto* slider : editorharness::descendantsOfType<juce::Slider> (*editor))
        {
            ++sliders;
            const auto text = slider->getTextFromValue (slider->getValue());
            const int point = text.indexOfChar ('.');
            EXPECT_TRUE (point < 0 || text.length() - point - 1 <= 3) << slider->getComponentID() << ": " << text;
        }
    }

    EXPECT_GT (sliders, 100);
}

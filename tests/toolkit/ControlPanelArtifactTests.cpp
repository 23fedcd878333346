/*
 * Paints one sheet of controls in each theme, checks that they draw, and saves each picture as a
 * PNG. The panel builds and places its children in its constructor at fixed design coordinates;
 * one child is a sheet that calls the look and feel's menu and tooltip routines directly, with no
 * menu or tooltip window open. The fixture puts the theme in place before the test body creates
 * the look and feel and the panel. The test then attaches the one to the other, paints, checks,
 * detaches and saves.
 */
#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "tests/toolkit/PaintProbe.h"
#include "toolkit/CorvaneLookAndFeel.h"
#include "toolkit/Theme.h"

using namespace paintprobe;

namespace
{

// Things the look and feel draws outside a component of their own (menus,
// tooltips) and the drawing helpers, painted by hand.
struct HelperSheet : public juce::Component
{
    explicit HelperSheet (CorvaneLookAndFeel& l) : lf (l) {}

    void paint (juce::Graphics& g) override
    {
        const auto& p = getPalette();

        // A popup menu with a highlighted and a ticked row.
        {
            // The clip ends with this block. Four rows of 24 from y = 6 end at 102, inside the
            // menu's 110.
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (0, 0, 170, 110);
            lf.drawPopupMenuBackground (g, 170, 110);
            const char* rows[] = { "Sine", "Orbit", "Helio", "Noise" };

            for (int i = 0; i < 4; ++i)
                lf.drawPopupMenuItem (g, { 4, 6 + i * 24, 162, 24 }, false, true, i == 1, i == 2, false,
                                      rows[i], {}, nullptr, nullptr);
        }

        // A tooltip.
        {
            const juce::String tip ("Cutoff follows the Moon's altitude.");
            // Only the size of these bounds is used; the origin moves to x = 190 instead, past the
            // menu's 170, so the tooltip draws from its own 0, 0.
            const auto bounds = lf.getTooltipBounds (tip, { 0, 0 }, { 0, 0, 1300, 960 });
            juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (190, 0);
            g.reduceClipRegion (0, 0, bounds.getWidth(), bounds.getHeight());
            lf.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
        }

        // Frame, hatching and the palette's ten entries.
        drawInsetPanel (g, { 190.5f, 60.5f, 160.0f, 50.0f }, 2.5f);
        g.setColour (p[3].withAlpha ((juce::uint8) 0x80));
        fillHatched (g, { 196.0f, 66.0f, 60.0f, 39.0f }, 3.0f, 35.0f, 0.5f);

        for (int i = 0; i < 10; ++i)
        {
            const juce::Rectangle<float> swatch (266.0f + (float) (i % 5) * 16.0f, 68.0f + (float) (i / 5) * 18.0f, 13.0f, 13.0f);
            g.setColour (p[(size_t) i]);
            g.fillRect (swatch);
            g.setColour (p[3]);
            g.drawRect (swatch, 0.5f);
        }

        // The five faces, with every sign the views draw in the text face.
        const juce::String signs = juce::String::fromUTF8 ("\xe2\x98\x89 \xe2\x98\xbd \xe2\x98\xbf \xe2\x99\x80 \xe2\x99\x82 "
                                                           "\xe2\x99\x83 \xe2\x99\x84 \xe2\x99\x85 \xe2\x99\x86 \xe2\x84\x9e "
                                                           "\xe2\x8c\xa5  12\xe2\x80\xb2 \xc2\xb7 \xe2\x80\xa6 51\xc2\xb0");
        // The fourth line's string is split before its E because a hex escape takes in every hex
        // digit that follows, and E is one. Joined, the degree sign's last byte would swallow the
        // letter.
        const struct { juce::Font font; juce::String text; } lines[] = {
            { makeRomanFont (22.0f), "Meridane, the sky at Greenwich" },
            { makeItalicFont (20.0f), "Saturn rising in the ninth house" },
            { makeCapsFont (15.0f), "world mix - strike - orbit - night" },
            { makeTextFont (15.0f), juce::String::fromUTF8 ("Text face: 51.48\xc2\xb0N 0.00\xc2\xb0" "E, tide 0.72") },
            { makeTextFont (17.0f), signs },
            { makeTextItalicFont (15.0f), "Text italic: the quiet hours before the dawn" },
        };

        float y = 120.0f;

        for (const auto& line : lines)
        {
            g.setColour (p[3]);
            g.setFont (line.font);
            g.drawText (line.text, juce::Rectangle<float> (0.0f, y, 420.0f, 26.0f),
                        juce::Justification::centredLeft, false);
            y += 26.0f;
        }

        g.setColour (p[4]);
        g.setFont (makeCapsFont (11.5f).withExtraKerningFactor (0.06f));
        g.drawText ("captions in the secondary ink", juce::Rectangle<float> (0.0f, y, 420.0f, 18.0f),
                    juce::Justification::centredLeft, false);
    }

    // Not owned: the look and feel must outlive this sheet, so the test declares it before the
    // panel.
    CorvaneLookAndFeel& lf;
};

// One of every control the look and feel styles, laid out as a sheet.
struct ControlPanel : public juce::Component
{
    explicit ControlPanel (CorvaneLookAndFeel& l) : helpers (l)
    {
        const char* tabNames[] = { "SKY", "SYNTH", "DRUMS", "SEQ", "LOOP" };

        for (int i = 0; i < 5; ++i)
        {
            auto* tab = tabs.add (new juce::TextButton (tabNames[i]));
            tab->setComponentID (CorvaneLookAndFeel::tabId);
            tab->setToggleState (i == 0, juce::dontSendNotification);
            tab->setBounds (16 + i * 76, 12, 72, 26);
            addAndMakeVisible (tab);
        }

        struct ButtonSpec { const char* text; const char* id; bool on, enabled; int width; };
        const ButtonSpec buttonSpecs[] = {
            { "SAVE", "", false, true, 70 }, { "HOLD", "", true, true, 70 }, { "UPDATE 1.1", CorvaneLookAndFeel::updateNoticeId, false, true, 110 },
            { "STRIKE", CorvaneLookAndFeel::strikeId, false, true, 100 }, { "LOAD", "", false, false, 70 }, { "+", "", false, true, 28 },
        };

        // Starts run 16, 96, 176, 296, 406 and 486; the last button ends at 514, short of the
        // helper sheet at 540. Widen or add buttons with that limit in mind.
        int x = 16;

        for (const auto& spec : buttonSpecs)
        {
            auto* b = buttons.add (new juce::TextButton (spec.text));
            b->setComponentID (spec.id);
            b->setToggleState (spec.on, juce::dontSendNotification);
            b->setEnabled (spec.enabled);
            b->setBounds (x, 52, spec.width, 26);
            addAndMakeVisible (b);
            x += spec.width + 10;
        }

        const struct { const char* text; bool on; int w, h; } toggleSpecs[] = {
            { "", false, 60, 30 }, { "", true, 60, 30 }, { "Live", false, 120, 24 }, { "Sky lock", true, 130, 24 },
        };
        x = 16;

        for (const auto& spec : toggleSpecs)
        {
            auto* t = toggles.add (new juce::ToggleButton (spec.text));
            t->setToggleState (spec.on, juce::dontSendNotification);
            t->setBounds (x, 92, spec.w, spec.h);
            addAndMakeVisible (t);
            x += spec.w + 12;
        }

        // Item IDs count up from 1, since ComboBox keeps 0 for nothing selected, so ID 2 is the
        // second item: Orbit here, the long Cavity name below.
        shortBox.addItemList ({ "Sine", "Orbit", "Helio", "Saw" }, 1);
        shortBox.setSelectedId (2, juce::dontSendNotification);
        shortBox.setBounds (16, 136, 120, 20);
        longBox.addItemList ({ "Plate", "Cavity (long bloom, dark)" }, 1);
        longBox.setSelectedId (2, juce::dontSendNotification);
        longBox.setBounds (150, 132, 150, 30);
        field.setText ("Greenwich, United Kingdom");
        field.setBounds (316, 134, 200, 24);

        // The element type is spelled out because the pointers differ in type, and auto cannot
        // deduce a list from mixed types.
        for (auto* c : std::initializer_list<juce::Component*> { &shortBox, &longBox, &field })
            addAndMakeVisible (c);

        const double values[] = { 0.0, 0.35, 0.7, 1.0 };
        x = 16;

        for (double v : values)
        {
            auto* k = knobs.add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow));
            // Angles run clockwise from the top, so the sweep is 270 degrees, from lower left to
            // lower right. Value 0.35 lands at 1.25 + 0.35 * 1.5 = 1.775 pi, about 40 degrees
            // short of the top.
            k->setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
            k->setRange (0.0, 1.0);
            k->setValue (v, juce::dontSendNotification);
            k->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 58, 16);
            k->setNumDecimalPlacesToDisplay (2);
            k->setBounds (x, 176, 58, 76);
            addAndMakeVisible (k);
            x += 66;
        }

        // The smallest knobs: 18 px draws nothing, 20 px draws the whole dial.
        for (int size : { 18, 20 })
        {
            // These join the large knobs in the same array. The 18 px one meets the test's
            // exemption for children under 20 both ways; the 20 px one does not, so it must draw.
            auto* k = knobs.add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox));
            k->setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
            k->setValue (0.5, juce::dontSendNotification);
            k->setBounds (x, 190, size, size);
            addAndMakeVisible (k);
            x += 30;
        }

        vertical.setSliderStyle (juce::Slider::LinearVertical);
        vertical.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 44, 13);
        vertical.setRange (0.0, 1.0);
        vertical.setValue (0.6, juce::dontSendNotification);
        vertical.setNumDecimalPlacesToDisplay (2);
        // Here x is 340, after four steps of 66 and two of 30 from 16, so this slider spans 350 to
        // 394 and the horizontal one beside it ends at 530.
        vertical.setBounds (x + 10, 160, 44, 110);
        horizontal.setSliderStyle (juce::Slider::LinearHorizontal);
        horizontal.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        horizontal.setValue (0.3, juce::dontSendNotification);
        horizontal.setBounds (x + 70, 176, 120, 30);
        disabledKnobBox.setComponentID (CorvaneLookAndFeel::valueBoxId);
        disabledKnobBox.setText ("0.50", juce::dontSendNotification);
        disabledKnobBox.setEnabled (false);
        disabledKnobBox.setBounds (x + 70, 222, 58, 16);

        for (auto* c : std::initializer_list<juce::Component*> { &vertical, &horizontal, &disabledKnobBox })
            addAndMakeVisible (c);

        // Set before the width is asked for, since the total width depends on the range: 48 to 72
        // is 25 keys, 15 of them white.
        keyboard.setAvailableRange (48, 72);
        keyboard.setBounds (16, 280, (int) keyboard.getTotalKeyboardWidth(), 56);
        addAndMakeVisible (keyboard);
        keyboardState.noteOn (1, 60, 1.0f);

        helpers.setBounds (540, 12, 420, 330);
        addAndMakeVisible (helpers);

        setSize (980, 350);
    }

    // Text already in an editor keeps the colour it was typed in; the
    // editor's owner recolours it when the look and feel changes.
    void lookAndFeelChanged() override
    {
        // Runs when the test attaches the look and feel, after the constructor has set the text.
        // The field has none of its own, so findColour looks up through this panel to the one just
        // set.
        field.applyColourToAllText (field.findColour (juce::TextEditor::textColourId));
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getPalette()[0]);
        drawGrainTexture (g, getLocalBounds());
    }

    juce::OwnedArray<juce::TextButton> tabs, buttons;
    juce::OwnedArray<juce::ToggleButton> toggles;
    juce::ComboBox shortBox, longBox;
    juce::TextEditor field;
    juce::OwnedArray<juce::Slider> knobs;
    juce::Slider vertical, horizontal;
    juce::Label disabledKnobBox;
    // Must stay above the keyboard, which takes a reference to it when built and unregisters from
    // it when destroyed.
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard { keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard };
    HelperSheet helpers;
};

class ControlPanelArtifact : public ::testing::TestWithParam<bool>
{
protected:
    // Declared first so that the framework is up before the theme and the test body, and is shut
    // down after them.
    juce::ScopedJuceInitialiser_GUI gui;
    ScopedTheme theme { GetParam() };
};

// Paints the sheet at twice the design scale, as on a high-density screen,
// and keeps it for a person to look at.
TEST_P (ControlPanelArtifact, EveryControlUnderThePaletteIsSavedForReview)
{
    CorvaneLookAndFeel lf;
    ControlPanel panel (lf);
    panel.setLookAndFeel (&lf);

    constexpr float scale = 2.0f;
    const auto image = paintScaled (panel, scale);
    const auto ground = paintScaled (panel, scale, false);

    // Every control shows on the ground (the smallest knob draws nothing by
    // design), and the accent colour is there.
    EXPECT_TRUE (everyChildDraws (image, ground, panel, scale,
                                  [] (const juce::Component& c) { return c.getWidth() < 20 && c.getHeight() < 20; }));
    EXPECT_GT (countNear (image, image.getBounds(), getPalette()[6], 6), 200);
    // Taken off before the look and feel goes out of scope. The checks above are EXPECTs, which do
    // not end the test, so this line and the save below run after a failed check too.
    panel.setLookAndFeel (nullptr);

    // The theme in the name keeps the two runs from overwriting each other: false gives
    // toolkit-controls-day.png.
    const auto name = juce::String ("toolkit-controls-") + (GetParam() ? "night" : "day") + ".png";
    EXPECT_TRUE (saveArtifact (image, name).existsAsFile()) << name;
}

// The name function makes the cases end in /Day and /Night instead of /0 and /1; GoogleTest needs
// these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (BothThemes, ControlPanelArtifact, ::testing::Values (false, true),
                          [] (const ::testing::TestParamInfo<bool>& theme) { return theme.param ? "Night" : "Day"; });

} // namespace

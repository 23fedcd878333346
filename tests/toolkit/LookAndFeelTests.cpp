/*
 * Draws JUCE widgets through CorvaneLookAndFeel into images and compares pixels, fonts, colours
 * and bounds with the palette in force. A typical test builds a component, hands it to `adopt`,
 * renders it with `paint` or calls a draw method directly inside `paintWith`, detaches the look
 * and feel and then probes the image. Direct calls let a test pass hover and press flags without a
 * mouse. Expected colours are palette entries read through `p()`, blended with `over` where a
 * shape covers a pixel only partly. Because the theme is state shared by the whole program, the
 * fixture selects it before the look and feel is built.
 */
#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "tests/toolkit/PaintProbe.h"
#include "toolkit/CorvaneLookAndFeel.h"
#include "toolkit/FontCompat.h"
#include "toolkit/Theme.h"

using namespace paintprobe;

namespace
{

// Every drawing test runs under both themes.
class LookAndFeelTest : public ::testing::TestWithParam<bool>
{
protected:
    // Members are built in this order and destroyed in reverse: JUCE's GUI side has to be up
    // before the look and feel exists and stay up until it is gone, and the theme has to be chosen
    // before `lf` is constructed.
    juce::ScopedJuceInitialiser_GUI gui;
    ScopedTheme theme { GetParam() };
    CorvaneLookAndFeel lf;

    // Asks for the palette again on each call instead of keeping a reference from set-up, so a
    // test that switches the theme midway reads the new colours.
    const Palette& p() const { return getPalette(); }

    // Attaches `lf` and then sizes the component, so that the layout triggered by the size change
    // already uses it. The component doesn't own `lf`; each caller detaches it with
    // `setLookAndFeel (nullptr)` once it has drawn or measured.
    template <typename ComponentType>
    void adopt (ComponentType& c, int w, int h)
    {
        c.setLookAndFeel (&lf);
        c.setSize (w, h);
    }
};

// How far along the way from `ground` to `ink` a pixel lies (1 = pure ink),
// for the pixel of the area that is furthest from the ground; the residual
// says how far off that line it lies.
struct InkProbe
{
    // Starting at 0 means that pixels equal to the ground, or lying on the side away from the ink,
    // are never picked.
    float reach = 0.0f;
    // Distance in RGB space with channels from 0 to 1, taken from the same pixel as `reach`. It
    // also stays 0 when no pixel was picked, so a small residual says nothing unless `reach` is
    // checked as well.
    float residual = 0.0f;
};

// Projects each pixel's RGB offset from the ground onto the line from ground to ink. Alpha is
// ignored and a fully transparent pixel reads as black, so the area should be painted throughout.
// Ground and ink must differ: equal colours make `len2` zero and every `t` NaN, which fails the
// comparison below and leaves both results at 0.
InkProbe strongestInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ground, juce::Colour ink)
{
    InkProbe best;
    const float dr = ink.getFloatRed() - ground.getFloatRed();
    const float dg = ink.getFloatGreen() - ground.getFloatGreen();
    const float db = ink.getFloatBlue() - ground.getFloatBlue();
    const float len2 = dr * dr + dg * dg + db * db;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const float er = c.getFloatRed() - ground.getFloatRed();
            const float eg = c.getFloatGreen() - ground.getFloatGreen();
            const float eb = c.getFloatBlue() - ground.getFloatBlue();
            // With a black ground and white ink, mid grey (0.5, 0.5, 0.5) gives t = 1.5 / 3 = 0.5
            // and residual 0, as an antialiased edge would. Pure red gives t = 1/3 with a residual
            // of about 0.82, which exposes the wrong hue.
            const float t = (er * dr + eg * dg + eb * db) / len2;

            // Strictly greater, so among equal pixels the first one in row order supplies the
            // residual.
            if (t > best.reach)
            {
                const float rr = er - t * dr, rg = eg - t * dg, rb = eb - t * db;
                best.reach = t;
                best.residual = std::sqrt (rr * rr + rg * rg + rb * rb);
            }
        }
    }

    return best;
}

//==============================================================================
TEST_P (LookAndFeelTest, ApplyPaletteFillsTheFrameworkColoursFromThePaletteInForce)
{
    // Constructed under the other theme, then switched: only applyPalette
    // brings the colour table along.
    setNightTheme (! GetParam());
    CorvaneLookAndFeel other;
    // The theme under test has to be back before the table below is built, since its expected
    // colours come from `p()` at that moment.
    setNightTheme (GetParam());
    other.applyPalette();

    const juce::Colour none = juce::Colours::transparentBlack;
    // The entries with an explicit alpha are laid over something else that must stay visible: 0x40
    // is about 25 % for selected text, 0x8c about 55 % for a held key and 0x2e about 18 % for a
    // key under the mouse.
    const struct { int id; juce::Colour expected; } cases[] = {
        { juce::ResizableWindow::backgroundColourId, p()[0] },
        { juce::Label::textColourId, p()[3] },
        { juce::Slider::textBoxTextColourId, p()[3] },
        { juce::Slider::textBoxOutlineColourId, none },
        { juce::Slider::textBoxBackgroundColourId, none },
        { juce::Slider::thumbColourId, p()[6] },
        { juce::Slider::trackColourId, p()[3] },
        { juce::ComboBox::backgroundColourId, p()[0] },
        { juce::ComboBox::textColourId, p()[3] },
        { juce::ComboBox::outlineColourId, p()[3] },
        { juce::ComboBox::arrowColourId, p()[3] },
        { juce::PopupMenu::backgroundColourId, p()[0] },
        { juce::PopupMenu::textColourId, p()[3] },
        { juce::PopupMenu::headerTextColourId, p()[6] },
        { juce::PopupMenu::highlightedBackgroundColourId, p()[1] },
        { juce::PopupMenu::highlightedTextColourId, p()[3] },
        { juce::TextButton::buttonColourId, p()[0] },
        { juce::TextButton::buttonOnColourId, p()[3] },
        { juce::TextButton::textColourOffId, p()[3] },
        { juce::TextButton::textColourOnId, p()[0] },
        { juce::ToggleButton::textColourId, p()[3] },
        { juce::ToggleButton::tickColourId, p()[6] },
        { juce::TextEditor::backgroundColourId, p()[0] },
        { juce::TextEditor::textColourId, p()[3] },
        { juce::TextEditor::outlineColourId, p()[3] },
        { juce::TextEditor::focusedOutlineColourId, p()[6] },
        { juce::TextEditor::highlightColourId, p()[6].withAlpha ((juce::uint8) 0x40) },
        { juce::TextEditor::highlightedTextColourId, p()[3] },
        { juce::CaretComponent::caretColourId, p()[6] },
        { juce::MidiKeyboardComponent::whiteNoteColourId, p()[0] },
        { juce::MidiKeyboardComponent::blackNoteColourId, p()[3] },
        { juce::MidiKeyboardComponent::keySeparatorLineColourId, p()[3] },
        { juce::MidiKeyboardComponent::shadowColourId, none },
        { juce::MidiKeyboardComponent::textLabelColourId, p()[4] },
        { juce::MidiKeyboardComponent::keyDownOverlayColourId, p()[6].withAlpha ((juce::uint8) 0x8c) },
        { juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, p()[6].withAlpha ((juce::uint8) 0x2e) },
        { juce::TooltipWindow::backgroundColourId, p()[0] },
        { juce::TooltipWindow::textColourId, p()[3] },
        { juce::TooltipWindow::outlineColourId, p()[3] },
        { juce::ScrollBar::thumbColourId, p()[5] },
        { juce::BubbleComponent::backgroundColourId, p()[0] },
        { juce::BubbleComponent::outlineColourId, p()[3] },
        { juce::AlertWindow::backgroundColourId, p()[0] },
        { juce::AlertWindow::textColourId, p()[3] },
        { juce::AlertWindow::outlineColourId, p()[3] },
    };

    // Comparing ARGB values includes the alpha, so a right hue with a wrong transparency fails
    // too. The ID is printed in hex to find the failing row of the table.
    for (const auto& c : cases)
        EXPECT_EQ (other.findColour (c.id).getARGB(), c.expected.getARGB()) << "colour ID 0x" << juce::String::toHexString (c.id);
}

//==============================================================================
TEST_P (LookAndFeelTest, SelectedTabShowsOnlyItsAccentBarAndInkText)
{
    // Both states run through the same checks, so whatever the selected tab shows has a
    // counterpart that must be missing or different in the unselected one.
    for (bool selected : { true, false })
    {
        SCOPED_TRACE (selected ? "selected" : "unselected");
        juce::TextButton tab ("SKY");
        tab.setComponentID (CorvaneLookAndFeel::tabId);
        tab.setToggleState (selected, juce::dontSendNotification);
        adopt (tab, 80, 24);
        const auto image = paint (tab);
        tab.setLookAndFeel (nullptr);

        // The bar: 1.6 px along the bottom, 2 px in from each side.
        if (selected)
            EXPECT_TRUE (pixelIs (image, 40, 23, p()[6]));
        else
            EXPECT_EQ (image.getPixelAt (40, 23).getAlpha(), 0);

        // In a tab 24 px high the bar covers y = 22.4 to 24, so row 23 is filled completely and
        // can be compared without blending. It covers x = 2 to 78, which makes columns 1 and 78
        // the first ones outside it.
        EXPECT_EQ (image.getPixelAt (1, 23).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (78, 23).getAlpha(), 0);

        // No ground at all: only the text is drawn above the bar, in ink when
        // selected and in the faint colour when not.
        EXPECT_EQ (image.getPixelAt (4, 4).getAlpha(), 0);
        const auto text = selected ? p()[3] : p()[5];
        // Only nearly solid pixels count as text, which leaves out antialiased edges. The area
        // ends at row 20, clear of the bar that starts at 22.4.
        const int strong = countPixels (image, { 0, 0, 80, 21 }, [] (juce::Colour c) { return c.getAlpha() > 200; });
        // Without this minimum the next check would also pass on a tab with no text at all.
        EXPECT_GT (strong, 5);
        EXPECT_EQ (countPixels (image, { 0, 0, 80, 21 }, [&] (juce::Colour c)
                   { return c.getAlpha() > 200 && ! near (c.withAlpha ((juce::uint8) 255), text, 12); }), 0);
    }

    // Hovering an unselected tab still draws no ground.
    juce::TextButton tab ("SKY");
    tab.setComponentID (CorvaneLookAndFeel::tabId);
    adopt (tab, 80, 24);
    // The background is drawn alone with the highlighted flag set, so any opaque pixel would have
    // to come from a hover ground and not from the text.
    const auto hovered = paintWith (80, 24, [&] (juce::Graphics& g) { lf.drawButtonBackground (g, tab, {}, true, false); });
    tab.setLookAndFeel (nullptr);
    EXPECT_EQ (countOpaque (hovered), 0);
}

// Compares the full word with one that lacks its last two letters. If the text were cut off at the
// edge instead of squeezed, its right end would not show those letters.
TEST_P (LookAndFeelTest, ATabTextTooLongForItsTabIsNarrowedNotCut)
{
    auto paintTab = [this] (const char* text)
    {
        juce::TextButton tab (text);
        tab.setComponentID (CorvaneLookAndFeel::tabId);
        adopt (tab, 66, 28);
        const auto image = paint (tab);
        tab.setLookAndFeel (nullptr);
        return image;
    };

    // The editor's tabs are 66 wide; "sequencer" in the tab face is wider.
    const auto whole = paintTab ("SEQUENCER");
    const auto cut = paintTab ("SEQUENC");
    // Lower than the 200 used for solid text, so that thin strokes covering only part of a pixel
    // are counted as well.
    const auto opaque = [] (juce::Colour c) { return c.getAlpha() > 60; };

    // Two clear columns on each side, 0 to 1 and 64 to 65, show that the narrowed word stays
    // within the 66 px and isn't clipped by the image edge.
    EXPECT_EQ (countPixels (whole, { 0, 0, 2, 28 }, opaque), 0);
    EXPECT_EQ (countPixels (whole, { 64, 0, 2, 28 }, opaque), 0);
    EXPECT_GT (countPixels (whole, { 54, 0, 10, 28 }, opaque), 5) << "the last letters reach the right of the tab";
    EXPECT_GT (countChanged (whole, cut, { 44, 0, 22, 28 }, 40), 10) << "the word ends in its own last letters";
}

// Press and toggle lead to the same look, and toggle wins over hover: the last row expects the ink
// ground although the mouse is over the button.
TEST_P (LookAndFeelTest, ButtonGroundFollowsHoverPressAndToggle)
{
    // `ground` and `inner` are palette indices. The inner rule changes from 5 to 1 together with
    // the ground, as it has to stand out against ink once the button is pressed or on.
    const struct { bool on, hover, down; int ground, inner; } cases[] = {
        { false, false, false, 0, 5 },
        { false, true, false, 1, 5 },
        { false, false, true, 3, 1 },
        { true, false, false, 3, 1 },
        { true, true, false, 3, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.on ? "on " : "off ") + (c.hover ? "hover " : "") + (c.down ? "down" : ""));
        juce::TextButton button;
        button.setToggleState (c.on, juce::dontSendNotification);
        adopt (button, 60, 24);
        const auto image = paintWith (60, 24, [&] (juce::Graphics& g)
        {
            // Hot pink stands in for the colour a button would pass along. The checks expect
            // palette colours only, so drawing with this argument would fail them.
            lf.drawButtonBackground (g, button, juce::Colours::hotpink, c.hover, c.down);
        });
        button.setLookAndFeel (nullptr);

        // The outline and the inner rule cover their rows only partly, so coverage becomes alpha:
        // 0.9 px of row 0 gives 0.9, and the rule from y = 2.2 to 2.7 covers half of row 2 and
        // gives 0.5.
        const auto ground = p()[(size_t) c.ground];
        EXPECT_TRUE (pixelIs (image, 30, 12, ground));
        // Outline: 0.9 px of ink on the outermost row.
        EXPECT_TRUE (pixelIs (image, 30, 0, over (ground, p()[3].withAlpha (0.9f)), 4));
        // Inner rule: 0.5 px from 2.2 px in.
        EXPECT_TRUE (pixelIs (image, 30, 2, over (ground, p()[(size_t) c.inner].withAlpha (0.5f)), 6));
    }
}

TEST_P (LookAndFeelTest, UpdateNoticeIsOutlinedAndLetteredInTheAccentUntilPressed)
{
    for (bool down : { false, true })
    {
        SCOPED_TRACE (down ? "pressed" : "not pressed");
        juce::TextButton notice ("UPDATE");
        notice.setComponentID (CorvaneLookAndFeel::updateNoticeId);
        adopt (notice, 120, 26);
        // Background first, then the text on top of it, as a button paints itself. Calling both
        // directly lets the test pass `down` without a mouse press.
        const auto image = paintWith (120, 26, [&] (juce::Graphics& g)
        {
            lf.drawButtonBackground (g, notice, {}, false, down);
            lf.drawButtonText (g, notice, false, down);
        });
        notice.setLookAndFeel (nullptr);

        // Pressing inverts the notice: the ground becomes ink, the letters take the ground colour,
        // and the outline has the same colour as the ground it lies on.
        const auto ground = down ? p()[3] : p()[0];
        const auto outline = down ? p()[3] : p()[6];
        EXPECT_TRUE (pixelIs (image, 60, 0, over (ground, outline.withAlpha (0.9f)), 4));

        // The area keeps clear of the outline. Thin letters may never cover a whole pixel, so a
        // reach of 0.8 is enough, while the small residual shows that the strokes are a blend of
        // exactly these two colours.
        const auto ink = strongestInk (image, { 10, 5, 100, 16 }, ground, down ? p()[0] : p()[6]);
        EXPECT_GT (ink.reach, 0.8f);
        EXPECT_LT (ink.residual, 0.06f);
    }
}

// The strike button's bolt is filled in the text colour and is large enough
// to cover whole pixels, so it shows the text colour and its alpha exactly.
TEST_P (LookAndFeelTest, StrikeBoltIsDrawnInTheTextColourAndDimmedWhenDisabled)
{
    const struct { bool enabled, on; } cases[] = { { true, false }, { false, false }, { true, true }, { false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.enabled ? "enabled " : "disabled ") + (c.on ? "on" : "off"));
        juce::Component parent;
        juce::TextButton strike ("STRIKE");
        strike.setComponentID (CorvaneLookAndFeel::strikeId);
        strike.setToggleState (c.on, juce::dontSendNotification);
        parent.addAndMakeVisible (strike);
        // Set on the parent only; the button has none of its own and takes it from there.
        parent.setLookAndFeel (&lf);
        parent.setSize (120, 30);
        strike.setBounds (0, 0, 120, 30);
        // A component counts as disabled when its parent is, though its own flag is unchanged. The
        // drawing must therefore follow the effective state.
        parent.setEnabled (c.enabled); // disabled through its parent
        const auto image = paint (parent);
        parent.setLookAndFeel (nullptr);

        const auto ground = c.on ? p()[3] : p()[0];
        const auto text = c.on ? p()[0] : p()[3];
        // 0x73 is 115 of 255, about 45 %. The button's ground is opaque, so the dimmed bolt
        // appears as a blend with it and not as a translucent pixel.
        const auto expected = c.enabled ? text : over (ground, text.withAlpha ((juce::uint8) 0x73));
        EXPECT_TRUE (pixelIs (image, 12, 15, expected));
        EXPECT_TRUE (pixelIs (image, 13, 14, expected));

        // The label starts right of the bolt: nothing of the text left of x = 22.
        EXPECT_TRUE (pixelIs (image, 20, 15, ground));
    }
}

// Compares rendered images, so it covers the text as drawn and not the string kept in the button.
TEST_P (LookAndFeelTest, ButtonTextIsLowercasedUnlessItIsASingleCharacter)
{
    // A `juce::Image` is a reference-counted handle, so the picture outlives the button that was
    // painted into it.
    auto render = [&] (const juce::String& text)
    {
        juce::TextButton button (text);
        adopt (button, 80, 24);
        auto image = paint (button);
        button.setLookAndFeel (nullptr);
        return image;
    };

    // Exact comparison with no tolerance. It loops over the size of `a` only, so both images must
    // be equally large, as the 80 x 24 renders are.
    auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    EXPECT_TRUE (same (render ("OK"), render ("ok")));
    EXPECT_TRUE (same (render ("Loop"), render ("LOOP")));
    // A single character keeps its case, so the two pictures have to differ. This also shows that
    // `same` can tell images apart.
    EXPECT_FALSE (same (render ("A"), render ("a")));
}

TEST_P (LookAndFeelTest, ButtonFontsAreSmallCapitalsSizedByTheButton)
{
    juce::TextButton tab, plain;
    tab.setComponentID (CorvaneLookAndFeel::tabId);

    // A tab's font ignores the height passed in: 40 px still gives 12.5.
    const auto tabFont = lf.getTextButtonFont (tab, 40);
    EXPECT_FLOAT_EQ (tabFont.getHeight(), 12.5f);
    EXPECT_FLOAT_EQ (tabFont.getExtraKerningFactor(), 0.12f);
    // Compares typeface pointers, so the font has to use the shared typeface itself and not
    // another one that merely looks alike.
    EXPECT_EQ (tabFont.getTypefacePtr(), getFonts().caps);

    // The expected sizes equal half the height held between 10.5 and 12.5: 16 gives 8, raised to
    // 10.5; 24 gives 12; 30 gives 15, lowered to 12.5.
    const struct { int height; float font; } cases[] = { { 16, 10.5f }, { 24, 12.0f }, { 30, 12.5f } };

    for (const auto& c : cases)
    {
        const auto font = lf.getTextButtonFont (plain, c.height);
        EXPECT_FLOAT_EQ (font.getHeight(), c.font) << c.height;
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.09f);
    }
}

//==============================================================================
TEST_P (LookAndFeelTest, ThirtyPixelSwitchShowsTrackAccentAndThumb)
{
    // 60 x 30, no text: H = 28, track 53.3 x 26 centred at x = 3.35, y = 2;
    // thumb 20.8 across, centred on the track's end cap.
    for (bool on : { false, true })
    {
        SCOPED_TRACE (on ? "on" : "off");
        juce::ToggleButton toggle;
        toggle.setToggleState (on, juce::dontSendNotification);
        adopt (toggle, 60, 30);
        const auto image = paint (toggle);
        toggle.setLookAndFeel (nullptr);

        // 0xcc is 204 of 255, so the accent is laid over the ground at 80 %.
        const auto accentFill = over (p()[0], p()[6].withAlpha ((juce::uint8) 0xcc));
        // The thumb's centre lies half the track height, 13 px, in from the track's end: 3.35 + 13
        // = 16.35 when off and 56.65 - 13 = 43.65 when on. The whole parts serve as pixel columns.
        const int thumbX = on ? 43 : 16;
        const int freeX = on ? 20 : 44;

        // The track away from the thumb: plain ground when off, the accent up
        // to the thumb's centre when on.
        EXPECT_TRUE (pixelIs (image, freeX, 15, on ? accentFill : p()[0]));

        // Beyond the thumb, in the track's end cap, the ground shows again:
        // the accent stops at the thumb's centre.
        if (on)
        {
            // When on, the thumb ends at 43.65 + 10.4 = 54.05 and the track at 56.65, so column 55
            // lies between the two.
            EXPECT_TRUE (pixelIs (image, 55, 15, p()[0]));
        }

        // Outside the track nothing is drawn.
        EXPECT_EQ (image.getPixelAt (1, 15).getAlpha(), 0);
        // Column 1 is left of the track, which starts at 3.35, and row 0 is above its top at y =
        // 2.
        EXPECT_EQ (image.getPixelAt (30, 0).getAlpha(), 0);

        // The thumb: raised ground crossed by ink hatching, inside an ink rim.
        const juce::Rectangle<int> core (thumbX - 5, 10, 10, 10);
        // Of the 100 pixels in the core, a good part must be plain raised ground and some must
        // differ from it, which is the hatching.
        EXPECT_GT (countNear (image, core, p()[1], 4), 25);
        EXPECT_GT (countPixels (image, core, [&] (juce::Colour c)
                   { return ! near (c, p()[1], 8); }), 10);
        // The thumb is opaque: neither the track's ground nor the accent, which reaches its centre
        // when on, may show through.
        EXPECT_EQ (countNear (image, core, p()[0], 4), 0);
        EXPECT_EQ (countNear (image, core, accentFill, 4), 0);

        // Rim at the thumb's edge, 10.4 px from its centre.
        const auto rim = strongestInk (image, { thumbX - 12, 14, 4, 3 }, on ? accentFill : p()[0], p()[3]);
        // The four columns searched hold the thumb's left edge, at 5.95 when off (columns 4 to 7)
        // and 33.25 when on (31 to 34). The accent lies on that side when on, hence the change of
        // ground for the probe.
        EXPECT_GT (rim.reach, 0.5f);
    }
}

TEST_P (LookAndFeelTest, SwitchWithTextSitsAtTheLeftInAtMostHalfTheWidth)
{
    juce::ToggleButton toggle ("Live");
    adopt (toggle, 100, 30);
    const auto image = paint (toggle);
    toggle.setLookAndFeel (nullptr);

    // Track from x = 1 to 50 (half of 98), then a gap, then the text from 57.
    // The outline is stroked on the track's edge, so it spills less than half
    // a pixel to the left.
    EXPECT_LT (image.getPixelAt (0, 15).getAlpha(), 128);
    EXPECT_GT (image.getPixelAt (1, 15).getAlpha(), 128);
    EXPECT_TRUE (pixelIs (image, 40, 15, p()[0]));
    // Columns 51 to 55 are the gap between track and text and must stay empty.
    EXPECT_EQ (countOpaque (image.getClippedImage ({ 51, 0, 5, 30 })), 0);
    EXPECT_GT (countOpaque (image.getClippedImage ({ 57, 0, 43, 30 })), 20);

    // Hover lifts the track to the raised ground.
    const auto hovered = paintWith (100, 30, [&] (juce::Graphics& g)
    {
        // The toggle was detached above, so `lf` is attached again for this drawing and removed
        // right after it.
        toggle.setLookAndFeel (&lf);
        lf.drawToggleButton (g, toggle, true, false);
        toggle.setLookAndFeel (nullptr);
    });
    EXPECT_TRUE (pixelIs (hovered, 40, 15, p()[1]));
}

// Works like the tab test: "Live" and "Liv" must differ at the right end, which they wouldn't if
// the last letter were lost.
TEST_P (LookAndFeelTest, ASwitchCaptionTooWideForItsRoomIsNarrowedNotCut)
{
    // The sky page's Live switch is 52 x 22: 18 px for its caption.
    auto paintSwitch = [this] (const char* text)
    {
        juce::ToggleButton toggle (text);
        adopt (toggle, 52, 22);
        const auto image = paint (toggle);
        toggle.setLookAndFeel (nullptr);
        return image;
    };

    const auto whole = paintSwitch ("Live");
    const auto cut = paintSwitch ("Liv");
    const auto opaque = [] (juce::Colour c) { return c.getAlpha() > 60; };

    // The last column stays clear, so the caption ends inside the switch.
    EXPECT_EQ (countPixels (whole, { 51, 0, 1, 22 }, opaque), 0);
    EXPECT_GT (countChanged (whole, cut, { 40, 0, 12, 22 }, 40), 5) << "the word ends in its own last letter";
}

// Draws the same label twice, once as a readout and once with another ID. The second picture
// proves that the long line really is too long for 150 px; otherwise the empty rows in the first
// would mean nothing.
TEST_P (LookAndFeelTest, ReadoutLinesKeepToTheirRows)
{
    auto paintLabel = [this] (const char* id)
    {
        juce::Label label;
        label.setComponentID (id);
        label.setFont (makeTextFont (12.5f));
        label.setJustificationType (juce::Justification::topLeft);
        label.setText ("wind 412.5  Kp 3.3  SSN 120  sun alt 23.4568\nshort", juce::dontSendNotification);
        adopt (label, 150, 60);
        const auto image = paint (label);
        label.setLookAndFeel (nullptr);
        return image;
    };

    const auto readout = paintLabel (CorvaneLookAndFeel::readoutId);
    const auto wrapped = paintLabel ("");
    const auto opaque = [] (juce::Colour c) { return c.getAlpha() > 60; };

    // Two rows of 12.5 px from the top border: nothing below them, the long
    // line reaches the right edge and the short one stays short.
    EXPECT_EQ (countPixels (readout, { 0, 31, 150, 29 }, opaque), 0);
    EXPECT_GT (countPixels (readout, { 110, 0, 40, 15 }, opaque), 5);
    EXPECT_EQ (countPixels (readout, { 60, 16, 90, 15 }, opaque), 0);
    EXPECT_GT (countPixels (wrapped, { 0, 31, 150, 29 }, opaque), 5) << "the plain label wraps the long line";
}

//==============================================================================
TEST_P (LookAndFeelTest, KnobsBelowAnEightPixelRadiusDrawNothing)
{
    // Sizes 18 and 20 lie on either side of the limit below which a knob stays blank.
    const struct { int size; bool draws; } cases[] = { { 18, false }, { 20, true }, { 58, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        // The sweep is 1.5 pi, or 270 degrees. The value 0.6 then puts the pointer at 1.25 pi +
        // 0.9 pi = 2.15 pi, 27 degrees clockwise past the top, so the accent arc has a visible
        // length.
        knob.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
        knob.setRange (0.0, 1.0);
        knob.setValue (0.6, juce::dontSendNotification);
        adopt (knob, c.size, c.size);
        const auto image = paint (knob);
        knob.setLookAndFeel (nullptr);

        if (! c.draws)
        {
            EXPECT_EQ (countOpaque (image), 0);
            continue;
        }

        // The full dial: ticks, accent arc, body, cap and centre dot.
        EXPECT_GT (countOpaque (image), c.size * c.size / 3);
        EXPECT_GT (countPixels (image, image.getBounds(), [&] (juce::Colour col)
                   { return col.getAlpha() > 100 && near (col.withAlpha ((juce::uint8) 255), p()[6], 40); }), 3);
        // The dial sits 1 px inside the component: for size 20 the centre is 1 + 9 = 10, for 58 it
        // is 1 + 28 = 29.
        const float centre = 1.0f + (float) (c.size - 2) * 0.5f;
        EXPECT_TRUE (pixelIs (image, (int) centre, (int) centre, p()[3], 40));
    }
}

// The draw method is called directly for each style, so an empty image shows that it returns
// without drawing and doesn't fall back on some other look for the remaining styles.
TEST_P (LookAndFeelTest, LinearSlidersDrawOnlyTheirThreeStyles)
{
    const struct { juce::Slider::SliderStyle style; bool draws; } cases[] = {
        { juce::Slider::LinearVertical, true },
        { juce::Slider::LinearHorizontal, true },
        { juce::Slider::LinearBar, true },
        { juce::Slider::LinearBarVertical, false },
        { juce::Slider::TwoValueHorizontal, false },
    };

    for (const auto& c : cases)
    {
        juce::Slider slider (c.style, juce::Slider::NoTextBox);
        adopt (slider, 60, 60);
        const auto image = paintWith (60, 60, [&] (juce::Graphics& g)
        {
            lf.drawLinearSlider (g, 0, 0, 60, 60, 30.0f, 0.0f, 60.0f, c.style, slider);
        });
        slider.setLookAndFeel (nullptr);
        EXPECT_EQ (countOpaque (image) > 0, c.draws) << (int) c.style;
    }

    // Vertical: the accent value line runs from the thumb down to the bottom.
    juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    adopt (vertical, 44, 100);
    const auto image = paintWith (44, 100, [&] (juce::Graphics& g)
    {
        // The last three numbers are pixel positions of the value, the minimum and the maximum. As
        // y grows downwards, the minimum is at the bottom (94) and the maximum at the top (6).
        lf.drawLinearSlider (g, 0, 0, 44, 100, 40.0f, 94.0f, 6.0f, juce::Slider::LinearVertical, vertical);
    });
    vertical.setLookAndFeel (nullptr);
    // The centre line x = 22 is the border between columns 21 and 22, so both must show the
    // accent. Row 70 lies between the thumb at 40 and the bottom at 94, row 20 above the thumb.
    EXPECT_TRUE (pixelIs (image, 22, 70, p()[6], 6));
    EXPECT_TRUE (pixelIs (image, 21, 70, p()[6], 6));
    EXPECT_FALSE (near (image.getPixelAt (22, 20), p()[6], 40));
    // Diamond thumb filled with the ground at the value.
    EXPECT_TRUE (pixelIs (image, 22, 40, p()[0], 6));
}

//==============================================================================
TEST_P (LookAndFeelTest, ComboFontFitsTheLongestItemButNeverDropsBelowEightAndAHalf)
{
    const juce::String longItem = "Constellation drift (slow)";

    const struct { int height; float ratio; } cases[] = {
        { 20, 0.0f },   // short items: 11 px (0.52 x 20 is raised to 11)
        { 30, 1.25f },  // longest item 1.25 x the room: shrunk to fit
        { 30, 2.0f },   // twice the room: half of 15.6, held at 8.5
        { 20, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.height) + " px, ratio " + juce::String (c.ratio));
        juce::ComboBox box;
        adopt (box, 100, c.height);

        // Font size before any shrinking: 0.52 x 30 = 15.6, while 0.52 x 20 = 10.4 is raised to
        // 11.
        const float f = juce::jlimit (11.0f, 16.0f, 0.52f * (float) c.height);
        // Width of the arrow zone: 0.92 x 30 = 27.6 rounds to 28, while 0.92 x 20 = 18.4 rounds to
        // 18 and is raised to 20.
        const int b = juce::jlimit (20, 38, juce::roundToInt (0.92f * (float) c.height));
        float expected = f;

        if (c.ratio > 0.0f)
        {
            box.addItem (longItem, 1);
            box.addItem ("Short", 2);
            const float widest = fontcompat::getStringWidth (makeTextFont (f), longItem);
            // Works backwards from the ratio to a box width: the arrow zone, 12 px of margin and
            // the room left for the text. Rounding up makes the room slightly larger than asked
            // for, so the expected size is computed from the final width.
            const int width = b + 12 + (int) std::ceil (widest / c.ratio);
            box.setSize (width, c.height);
            // Text width is taken to grow in proportion to font size. Ratio 1.25 gives about 15.6
            // / 1.25 = 12.5; ratio 2 gives about 7.8 or 5.5, both held at 8.5.
            expected = juce::jmax (f * (float) (width - b - 12) / widest, 8.5f);
        }
        else
        {
            box.addItem ("Sine", 1);
            box.addItem ("Orbit", 2);
        }

        EXPECT_NEAR (lf.getComboBoxFont (box).getHeight(), expected, 0.01f);
        if (c.ratio == 2.0f)
        {
            EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 8.5f);
        }

        juce::Label label;
        lf.positionComboBoxText (box, label);
        // The label ends 2 px before the arrow zone: for a 100 x 20 box it is 70 wide and reaches
        // x = 78, with the zone starting at 80.
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (8, 1, box.getWidth() - b - 10, c.height - 2));
        EXPECT_NEAR (label.getFont().getHeight(), expected, 0.01f);
        box.setLookAndFeel (nullptr);
    }

    // With no room left of the arrow zone nothing is shrunk.
    juce::ComboBox narrow;
    narrow.addItem (longItem, 1);
    adopt (narrow, 30, 20);
    // The room here is 30 - 20 - 12 = -2. Scaling by it would give a negative size, so the base
    // size of 11 must come back unchanged.
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (narrow).getHeight(), 11.0f);
    narrow.setLookAndFeel (nullptr);
}

TEST_P (LookAndFeelTest, ComboBoxIsFramedWithAHatchedArrowZone)
{
    juce::ComboBox box;
    box.addItem ("Orbit", 1);
    adopt (box, 120, 20);
    // The button rectangle is passed as zeros, so the arrow zone has to follow from the box size:
    // for a height of 20 it covers x = 100 to 120. The item text is a separate label and isn't
    // drawn here, which leaves the ground on the left plain.
    const auto image = paintWith (120, 20, [&] (juce::Graphics& g) { lf.drawComboBox (g, 120, 20, false, 0, 0, 0, 0, box); });
    box.setLookAndFeel (nullptr);

    // Ground at the left, ink outline, and hatching only inside the 20-px zone.
    EXPECT_TRUE (pixelIs (image, 40, 10, p()[0]));
    EXPECT_GT (countPixels (image, { 103, 3, 14, 14 }, [&] (juce::Colour c) { return ! near (c, p()[0], 6); }), 20);
    EXPECT_EQ (countPixels (image, { 4, 4, 90, 12 }, [&] (juce::Colour c) { return ! near (c, p()[0], 2); }), 0);
}

//==============================================================================
TEST_P (LookAndFeelTest, SliderValueBoxIsAnUnderlinedCentredLabel)
{
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    adopt (knob, 58, 80);
    // The caller owns the returned label. No slider takes it over here, so the smart pointer
    // deletes it.
    std::unique_ptr<juce::Label> box (lf.createSliderTextBox (knob));
    knob.setLookAndFeel (nullptr);

    EXPECT_EQ (box->getComponentID(), juce::String (CorvaneLookAndFeel::valueBoxId));
    EXPECT_EQ (box->getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_FLOAT_EQ (box->getFont().getHeight(), 12.5f);
    // `findColour` prefers a colour set on the component itself to one from a look and feel, so
    // the box can carry its own colours.
    EXPECT_EQ (box->findColour (juce::Label::textColourId).getARGB(), p()[3].getARGB());
    EXPECT_EQ (box->findColour (juce::Label::outlineColourId).getAlpha(), 0);
}

TEST_P (LookAndFeelTest, DisabledValueBoxDrawsItsTextAtHalfAlpha)
{
    // A full block covers whole pixels, so the text colour shows unblended.
    const juce::String block = juce::String::charToString ((juce::juce_wchar) 0x2588);

    for (bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        juce::Label box;
        box.setComponentID (CorvaneLookAndFeel::valueBoxId);
        box.setText (block, juce::dontSendNotification);
        box.setEnabled (enabled);
        adopt (box, 58, 16);
        const auto image = paint (box);
        box.setLookAndFeel (nullptr);

        // 0x80 is 128 of 255, about half. Nothing opaque lies behind the text, so the image keeps
        // this alpha and no blend with a ground is expected.
        const auto expected = enabled ? p()[3] : p()[3].withAlpha ((juce::uint8) 0x80);
        EXPECT_GT (countNear (image, { 0, 0, 58, 14 }, expected, 2), 10);

        // The underline: 30 px (the minimum), 0.7 px thick centred on y = 15,
        // in the secondary ink.
        EXPECT_GT (image.getPixelAt (29, 15).getAlpha(), 60);
        // The line covers y = 14.65 to 15.35, so row 15 gets only 0.35 of it, an alpha of about
        // 89. Raising the alpha to 255 compares the hue alone.
        EXPECT_TRUE (near (image.getPixelAt (29, 15).withAlpha ((juce::uint8) 255), p()[4], 12));
        // 30 px centred in 58 run from x = 14 to 44, so column 12 lies outside the line.
        EXPECT_EQ (image.getPixelAt (12, 15).getAlpha(), 0);
    }
}

//==============================================================================
TEST_P (LookAndFeelTest, TooltipSitsAwayFromThePointerInsideTheParent)
{
    const juce::Rectangle<int> parent (0, 0, 1300, 960);
    // The tip goes to the side with more space. The first pointer is in the upper left, so the tip
    // starts 24 px right of it and 6 px below; the second is in the lower right, so the tip ends
    // 12 px left of it and 6 px above.
    const auto left = lf.getTooltipBounds ("Cutoff", { 200, 200 }, parent);
    const auto right = lf.getTooltipBounds ("Cutoff", { 1000, 800 }, parent);

    EXPECT_EQ (left.getX(), 224);
    EXPECT_EQ (left.getY(), 206);
    EXPECT_EQ (right.getRight(), 1000 - 12);
    EXPECT_EQ (right.getBottom(), 800 - 6);
    EXPECT_EQ (left.getWidth(), right.getWidth());

    // Long tips wrap at 360 px plus the margin and stay on screen.
    const auto longTip = lf.getTooltipBounds (juce::String::repeatedString ("The filter's cutoff follows the Moon's altitude. ", 6),
                                              { 1290, 950 }, parent);
    EXPECT_LE (longTip.getWidth(), 360 + 22);
    EXPECT_GT (longTip.getHeight(), 40);
    // The pointer is 10 px from the parent's right and bottom edges, so the bounds have to be kept
    // inside.
    EXPECT_TRUE (parent.contains (longTip));

    // The image has exactly the measured size, so measuring and drawing are tested together.
    const auto image = paintWith (left.getWidth(), left.getHeight(), [&] (juce::Graphics& g)
    {
        lf.drawTooltip (g, "Cutoff", left.getWidth(), left.getHeight());
    });
    // 5 px from the right edge is still within the margin beside the text, so only the ground may
    // show there.
    EXPECT_TRUE (pixelIs (image, left.getWidth() - 5, left.getHeight() / 2, p()[0]));
    const auto ink = strongestInk (image, { 8, 4, left.getWidth() - 16, left.getHeight() - 8 }, p()[0], p()[4]);
    EXPECT_GT (ink.reach, 0.6f);
}

TEST_P (LookAndFeelTest, PopupMenuAndTextEditorGroundsAreThePaletteGround)
{
    const auto menu = paintWith (100, 60, [&] (juce::Graphics& g) { lf.drawPopupMenuBackground (g, 100, 60); });
    EXPECT_TRUE (pixelIs (menu, 50, 30, p()[0], 0));
    EXPECT_FALSE (near (menu.getPixelAt (0, 30), p()[0], 10)); // ink frame

    juce::TextEditor editor;
    adopt (editor, 100, 24);
    // The order matters: the outline method draws the underline on top of the ground, and filling
    // afterwards would cover it.
    const auto field = paintWith (100, 24, [&] (juce::Graphics& g)
    {
        lf.fillTextEditorBackground (g, 100, 24, editor);
        lf.drawTextEditorOutline (g, 100, 24, editor);
    });
    editor.setLookAndFeel (nullptr);
    EXPECT_TRUE (pixelIs (field, 50, 12, p()[0], 0));
    // Underline in ink when not focused, no side lines.
    EXPECT_TRUE (pixelIs (field, 50, 23, over (p()[0], p()[3].withAlpha (0.8f)), 6));
    EXPECT_TRUE (pixelIs (field, 0, 12, p()[0], 0));
}

// Without this the parameterised tests would have no values to run with. The generator turns the
// flag into the name suffix, so a failure shows which theme it belongs to.
INSTANTIATE_TEST_SUITE_P (BothThemes, LookAndFeelTest, ::testing::Values (false, true),
                          [] (const ::testing::TestParamInfo<bool>& theme) { return theme.param ? "Night" : "Day"; });

} // namespace

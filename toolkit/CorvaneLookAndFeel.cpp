/*
 * Paints the framework's buttons, toggles, boxes, labels, sliders and tooltips as ink lines and
 * hatching on a plain ground, with all colours taken by index from the current palette. The
 * constructor sets the default typeface and calls applyPalette, which copies palette colours into
 * the framework's colour table; the drawing methods mostly read the palette afresh at each paint.
 * After a palette change applyPalette therefore has to run again, or the copied colours stay
 * behind. Component IDs pick out special cases such as tabs, the strike button, slider value boxes
 * and readouts. Methods that measure and methods that draw share fonts and widths, so they must
 * change together.
 */
#include "toolkit/CorvaneLookAndFeel.h"

#include <cmath>

#include <juce_audio_utils/juce_audio_utils.h>

#include "toolkit/FontCompat.h"
#include "toolkit/TextCaret.h"
#include "toolkit/Theme.h"

namespace
{

const juce::Colour transparent = juce::Colours::transparentBlack;

// Width of a combo box's hatched arrow zone for a box of height h.
int comboArrowZoneWidth (int h)
{
    // A box 24 high gets round (22.08) = 22 pixels. Heights up to 22 give the floor of 20, and
    // from 41 up the zone stays at 38. Drawing, font fitting and label placement all call this,
    // which keeps the text clear of the hatching.
    return juce::jlimit (20, 38, juce::roundToInt (0.92f * (float) h));
}

// A point at angle a (radians, 0 at twelve o'clock, clockwise) and radius rho.
juce::Point<float> polar (float cx, float cy, float a, float rho)
{
    // Screen y grows downwards, so the cosine is subtracted: a = 0 gives (cx, cy - rho), straight
    // up, and a = pi / 2 gives (cx + rho, cy), to the right.
    return { cx + rho * std::sin (a), cy - rho * std::cos (a) };
}

// s is half the diagonal, so the diamond is 2s wide and high. It is filled with the ground colour
// before it is outlined, which hides the slider line beneath it; callers must draw the line first.
void drawDiamondThumb (juce::Graphics& g, float cx, float cy, float s)
{
    const auto& p = getPalette();
    juce::Path diamond;
    diamond.startNewSubPath (cx, cy - s);
    diamond.lineTo (cx + s, cy);
    diamond.lineTo (cx, cy + s);
    diamond.lineTo (cx - s, cy);
    diamond.closeSubPath();

    g.setColour (p[0]);
    g.fillPath (diamond);
    g.setColour (p[3]);
    g.strokePath (diamond, juce::PathStrokeType (0.9f));
}

// The clip stays reduced until the graphics state is restored, so callers open a ScopedSaveState
// first. Without one, whatever is drawn afterwards would be cut to the ellipse too.
void clipToEllipse (juce::Graphics& g, juce::Rectangle<float> ellipse)
{
    juce::Path path;
    path.addEllipse (ellipse);
    g.reduceClipRegion (path);
}

// Draws in whatever colour the caller has set. The 4.4 is the 2.2 inset on both sides; a box
// narrower or lower than that gets a size of 0 instead of a negative one.
void drawInnerRule (juce::Graphics& g, float w, float h)
{
    g.drawRect (juce::Rectangle<float> (2.2f, 2.2f, juce::jmax (w - 4.4f, 0.0f), juce::jmax (h - 4.4f, 0.0f)), 0.5f);
}

} // namespace

CorvaneLookAndFeel::CorvaneLookAndFeel()
{
    // Without a loaded text face the framework's own default sans serif stays in place.
    if (auto face = getFonts().text)
        setDefaultSansSerifTypeface (face);

    applyPalette();
}

// The scheme has to be set before the single colours: setting it makes the framework initialise
// its whole colour table again, which would overwrite any setColour made earlier.
void CorvaneLookAndFeel::applyPalette()
{
    const auto& p = getPalette();

    // Every colour the framework's own windows take from the scheme (file
    // dialogs, alert boxes, lists, trees) in the palette's ground and ink;
    // the controls the instrument shows get theirs below.
    setColourScheme ({ p[0], p[0], p[0], p[3], p[3], p[6], p[0], p[6], p[3] });

    setColour (juce::ResizableWindow::backgroundColourId, p[0]);

    setColour (juce::Label::textColourId, p[3]);

    setColour (juce::Slider::textBoxTextColourId, p[3]);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);
    setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    setColour (juce::Slider::thumbColourId, p[6]);
    setColour (juce::Slider::trackColourId, p[3]);

    setColour (juce::ComboBox::backgroundColourId, p[0]);
    setColour (juce::ComboBox::textColourId, p[3]);
    setColour (juce::ComboBox::outlineColourId, p[3]);
    setColour (juce::ComboBox::arrowColourId, p[3]);

    setColour (juce::PopupMenu::backgroundColourId, p[0]);
    setColour (juce::PopupMenu::textColourId, p[3]);
    setColour (juce::PopupMenu::headerTextColourId, p[6]);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, p[1]);
    setColour (juce::PopupMenu::highlightedTextColourId, p[3]);

    // Ground and ink change places when a button is on. drawButtonBackground and drawButtonText
    // take the same pairs straight from the palette, so a change here alone does not alter how
    // buttons look.
    setColour (juce::TextButton::buttonColourId, p[0]);
    setColour (juce::TextButton::buttonOnColourId, p[3]);
    setColour (juce::TextButton::textColourOffId, p[3]);
    setColour (juce::TextButton::textColourOnId, p[0]);

    setColour (juce::ToggleButton::textColourId, p[3]);
    setColour (juce::ToggleButton::tickColourId, p[6]);

    setColour (juce::TextEditor::backgroundColourId, p[0]);
    setColour (juce::TextEditor::textColourId, p[3]);
    setColour (juce::TextEditor::outlineColourId, p[3]);
    setColour (juce::TextEditor::focusedOutlineColourId, p[6]);
    // The cast selects the overload that takes alpha as 0 to 255; a plain int would be ambiguous
    // between that and the 0 to 1 float one. 0x40 is 64 of 255, about a quarter.
    setColour (juce::TextEditor::highlightColourId, p[6].withAlpha ((juce::uint8) 0x40));
    // Selected text stays in ink on its faint highlight (the framework's
    // white would vanish on the day ground).
    setColour (juce::TextEditor::highlightedTextColourId, p[3]);

    setColour (juce::CaretComponent::caretColourId, p[6]);

    setColour (juce::MidiKeyboardComponent::whiteNoteColourId, p[0]);
    setColour (juce::MidiKeyboardComponent::blackNoteColourId, p[3]);
    setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, p[3]);
    setColour (juce::MidiKeyboardComponent::shadowColourId, transparent);
    setColour (juce::MidiKeyboardComponent::textLabelColourId, p[4]);
    // Both overlays are translucent, about 55% for a held key and 18% under the mouse, so the
    // white or black of the key still shows through.
    setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, p[6].withAlpha ((juce::uint8) 0x8c));
    setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, p[6].withAlpha ((juce::uint8) 0x2e));

    setColour (juce::TooltipWindow::backgroundColourId, p[0]);
    setColour (juce::TooltipWindow::textColourId, p[3]);
    setColour (juce::TooltipWindow::outlineColourId, p[3]);

    setColour (juce::ScrollBar::thumbColourId, p[5]);

    // The value pop-ups of knobs on the orrery's rings: ground and ink like
    // a tooltip (the pop-up's text takes the tooltip's text colour).
    setColour (juce::BubbleComponent::backgroundColourId, p[0]);
    setColour (juce::BubbleComponent::outlineColourId, p[3]);

    setColour (juce::AlertWindow::backgroundColourId, p[0]);
    setColour (juce::AlertWindow::textColourId, p[3]);
    setColour (juce::AlertWindow::outlineColourId, p[3]);
}

//==============================================================================
void CorvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The background colour passed in is ignored, so setting a button's own buttonColourId has no
    // effect here.
    const auto& p = getPalette();
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const auto id = button.getComponentID();
    const bool on = button.getToggleState();

    // A tab has no ground or frame of its own: it shows a thin bar along its bottom edge while on,
    // and nothing otherwise. Hover and press leave it unchanged.
    if (id == tabId)
    {
        if (on)
        {
            const auto barHeight = juce::jmin (h, 1.6f);
            g.setColour (p[6]);
            g.fillRect (juce::Rectangle<float> (2.0f, h - barHeight, juce::jmax (w - 4.0f, 0.0f), barHeight));
        }

        return;
    }

    // A pressed button looks the same as one that is on, and either state wins over the hover
    // tint. The update notice has its accent outline only while it is not active, as the filled
    // ground already marks it then.
    const bool active = on || shouldDrawButtonAsDown;
    const bool attention = id == updateNoticeId;

    g.setColour (active ? p[3] : (shouldDrawButtonAsHighlighted ? p[1] : p[0]));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, h));

    g.setColour (attention && ! active ? p[6] : p[3]);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), 0.9f);

    // The inner rule switches to a ground-side colour on the filled button, where the usual p[5]
    // is meant for the plain ground.
    g.setColour (active ? p[1] : p[5]);
    drawInnerRule (g, w, h);
}

juce::Font CorvaneLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // Tabs keep one size whatever their height. Other buttons take half their height between 10.5
    // and 12.5, so a button 24 high gets 12. drawButtonText asks for its font here as well.
    if (button.getComponentID() == tabId)
        return makeCapsFont (12.5f).withExtraKerningFactor (0.12f);

    return makeCapsFont (juce::jlimit (10.5f, 12.5f, (float) buttonHeight * 0.5f)).withExtraKerningFactor (0.09f);
}

void CorvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                         bool, bool shouldDrawButtonAsDown)
{
    const auto& p = getPalette();
    const auto id = button.getComponentID();
    const bool on = button.getToggleState();
    const int w = button.getWidth();
    const int h = button.getHeight();

    juce::Colour colour;

    // Tabs are tested first because their ground is never filled: with the inverted p[0] text of
    // the next case, a tab that is on would vanish into the ground.
    if (id == tabId)
        colour = on ? p[3] : p[5];
    else if (on || shouldDrawButtonAsDown)
        colour = p[0];
    else
        colour = id == updateNoticeId ? p[6] : p[3];

    // Fading comes after the colour is chosen, so a disabled button keeps its state's colour at
    // about 45% (0x73 of 255).
    if (! button.isEnabled())
        colour = colour.withAlpha ((juce::uint8) 0x73);

    g.setColour (colour);
    g.setFont (getTextButtonFont (button, h));

    const int fullWidth = juce::jmax (w - 4, 0);
    juce::Rectangle<int> area (2, 0, fullWidth, h);

    if (id == strikeId)
    {
        // The bolt grows with the button up to 17 high. For h = 24, u is 15.36 and v, its width,
        // is 7.99, so it spans x from 9 to about 17. k is then 19 and the caption's area starts at
        // 21, four pixels further on.
        const float u = juce::jmin (17.0f, 0.64f * (float) h);
        const float v = 0.52f * u;
        const float cy = (float) h * 0.5f;

        juce::Path bolt;
        bolt.startNewSubPath (9.0f + 0.78f * v, cy - u * 0.5f);
        bolt.lineTo (9.0f, cy + 0.08f * u);
        bolt.lineTo (9.0f + 0.52f * v, cy + 0.08f * u);
        bolt.lineTo (9.0f + 0.24f * v, cy + u * 0.5f);
        bolt.lineTo (9.0f + v, cy - 0.14f * u);
        bolt.lineTo (9.0f + 0.46f * v, cy - 0.14f * u);
        bolt.closeSubPath();
        g.fillPath (bolt);

        // Limiting k to fullWidth keeps the caption's width from going negative on a very narrow
        // button. The caption is centred in what remains, not in the whole button.
        const int k = juce::jmin ((int) (v + 12.0f), fullWidth);
        area = { 2 + k, 0, fullWidth - k, h };
    }

    // Lower case shows as small capitals in the caps face; a lone symbol
    // such as "+" or "<" is drawn as it is.
    auto text = button.getButtonText();

    if (text.length() > 1)
        text = text.toLowerCase();

    // Starts from the font set on the graphics context above, so that setFont call has to stay
    // ahead of this one.
    g.setFont (narrowedToFit (g.getCurrentFont(), text, (float) area.getWidth()));
    g.drawText (text, area, juce::Justification::centred, false);
}

void CorvaneLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                           bool shouldDrawButtonAsHighlighted, bool)
{
    const auto& p = getPalette();
    const int w = button.getWidth();
    const int h = button.getHeight();
    const bool on = button.getToggleState();
    const auto text = button.getButtonText();
    const bool hasText = text.isNotEmpty();

    // One pixel is kept free on each side. The track's height th is H - 2 held between 13 and 36,
    // and its width about twice that, but at most half of W beside a caption. A captioned button
    // of 100 by 24 gives W = 98, H = 22, th = 20, tw = 41 and r = 10. Without a caption the track
    // is centred.
    const float W = (float) juce::jmax (w - 2, 0);
    const float H = (float) juce::jmax (h - 2, 0);
    const float th = H - 2.0f < 13.0f ? 13.0f : juce::jmin (36.0f, H - 2.0f);
    const float tw = juce::jmin (2.05f * th, hasText ? W * 0.5f : W);
    const float r = th * 0.5f;
    const float tx = hasText ? 1.0f : W * 0.5f + 1.0f - tw * 0.5f;
    const float ty = H * 0.5f + 1.0f - r;
    const juce::Rectangle<float> track (tx, ty, tw, th);

    g.setColour (shouldDrawButtonAsHighlighted ? p[1] : p[0]);
    g.fillRoundedRectangle (track, r);

    if (on)
    {
        // The fill is a plain rectangle clipped to the track, which rounds its left end. Its
        // straight right edge lies at tx + tw - r, exactly the centre of the thumb when on, so the
        // thumb drawn later covers it. In the 100 by 24 example both are at x = 32.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path outline;
        outline.addRoundedRectangle (track, r);
        g.reduceClipRegion (outline);
        g.setColour (p[6].withAlpha ((juce::uint8) 0xcc));
        g.fillRect (juce::Rectangle<float> (tx, ty, juce::jmax (tw - r, 0.0f), th));
    }

    g.setColour (p[3]);
    g.drawRoundedRectangle (track, r, 0.9f);
    g.setColour (on ? p[0].withAlpha ((juce::uint8) 0xb2) : p[5]);
    g.drawRoundedRectangle (track.reduced (2.2f), juce::jmax (r - 2.2f, 0.5f), 0.5f);

    const float d = 2.0f * juce::jmax (r - 2.6f, 3.0f);
    const float thumbX = on ? tx + tw - r : tx + r;
    const auto thumb = juce::Rectangle<float> (d, d).withCentre ({ thumbX, ty + r });

    g.setColour (p[1]);
    g.fillEllipse (thumb);

    {
        // The saved state ends with this block, so the outline and ring that follow are drawn
        // unclipped.
        juce::Graphics::ScopedSaveState saved (g);
        clipToEllipse (g, thumb.reduced (0.6f));
        g.setColour (p[3].withAlpha ((juce::uint8) 0x80));
        fillHatched (g, thumb, 2.6f, 35.0f, 0.5f);
    }

    g.setColour (p[3]);
    g.drawEllipse (thumb, 1.0f);

    const float ring = juce::jmax (d - 3.6f, 0.0f);
    g.setColour (p[5]);
    g.drawEllipse (juce::Rectangle<float> (ring, ring).withCentre (thumb.getCentre()), 0.5f);

    if (hasText)
    {
        g.setColour (p[3].withAlpha (on ? 1.0f : 0.8f));
        // In the 100 by 24 example the track ends at x = 42, the caption starts at 49 and has 100
        // - 42 - 8 = 50 pixels, which leaves one pixel at the right edge.
        const int textX = (int) (tx + tw + 7.0f);
        const juce::Rectangle<int> area (textX, 0, w - (int) (tx + tw) - 8, h);
        const auto caption = text.toLowerCase();
        // The caption is narrowed first; the final true in drawText lets an ellipsis stand in for
        // whatever still does not fit.
        g.setFont (narrowedToFit (makeCapsFont (juce::jlimit (11.0f, 14.5f, 0.54f * th)).withExtraKerningFactor (0.06f),
                                  caption, (float) area.getWidth()));
        g.drawText (caption, area, juce::Justification::centredLeft, true);
    }
}

//==============================================================================
void CorvaneLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (getPalette()[0]);
    g.fillRect (0, 0, width, height);
}

void CorvaneLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto& p = getPalette();
    const auto w = (float) width;
    const auto h = (float) height;

    // The true also counts focus held by a child component. Only the bottom line changes colour;
    // the fainter top line stays the same.
    g.setColour (editor.hasKeyboardFocus (true) ? p[6] : p[3]);
    g.drawLine (0.0f, h - 0.5f, w, h - 0.5f, 0.8f);
    g.setColour (p[5]);
    g.drawLine (0.0f, 0.5f, w, 0.5f, 0.5f);
}

juce::CaretComponent* CorvaneLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    // The raw pointer passes to the caller, which owns and deletes the caret.
    return new TextCaret (keyFocusOwner);
}

//==============================================================================
void CorvaneLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (getPalette()[0]);
    drawInsetPanel (g, { 0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f }, 2.5f);
}

juce::Font CorvaneLookAndFeel::getPopupMenuFont()
{
    return makeTextFont (13.5f);
}

//==============================================================================
void CorvaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                       int, int, int, int, juce::ComboBox& box)
{
    // The arrow button's bounds passed in are ignored; the zone comes from comboArrowZoneWidth, as
    // it does for the label.
    const auto& p = getPalette();
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (p[0]);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, h));
    g.setColour (box.hasKeyboardFocus (true) ? p[6] : p[3]);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), 0.8f);
    g.setColour (p[5]);
    drawInnerRule (g, w, h);

    const auto b = (float) comboArrowZoneWidth (height);
    // The zone is inset by 2.6 on every side. A box of 120 by 24 has b = 22, so x0 = 100.6 and the
    // zone is 16.8 wide, ending at 117.4.
    const float x0 = w - b + 2.6f;
    const juce::Rectangle<float> zone (x0, 2.6f, juce::jmax (b - 5.2f, 0.0f), juce::jmax (h - 5.2f, 0.0f));

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (zone.getSmallestIntegerContainer());
        g.setColour (p[3].withAlpha ((juce::uint8) 0x61));
        fillHatched (g, zone, 3.0f, 35.0f, 0.5f);
    }

    g.setColour (p[5]);
    // The zone's height is h - 5.2, so this lower end is h - 3.6 and the divider stops equally far
    // from top and bottom.
    g.drawLine (x0, 3.6f, x0, zone.getHeight() + 1.6f, 0.6f);

    const float s = juce::jlimit (3.6f, 6.4f, 0.17f * h);
    const float cx = x0 + zone.getWidth() * 0.5f;
    const float cy = h * 0.5f;

    // The path is left open so that stroking it gives a V and not a triangle.
    juce::Path chevron;
    chevron.startNewSubPath (cx - s, cy - 0.55f * s);
    chevron.lineTo (cx, cy + 0.6f * s);
    chevron.lineTo (cx + s, cy - 0.55f * s);

    g.setColour (p[3]);
    g.strokePath (chevron, juce::PathStrokeType (juce::jmax (0.26f * s, 1.0f)));
}

juce::Font CorvaneLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    const int b = comboArrowZoneWidth (box.getHeight());
    const float f = juce::jlimit (11.0f, 16.0f, 0.52f * (float) box.getHeight());
    auto font = makeTextFont (f);
    const float room = (float) (box.getWidth() - b - 12);

    // Every entry is measured, not just the chosen one, so the font keeps its size as the
    // selection changes. The shown text is measured separately, since it need not match an entry.
    // A box of 120 by 24 has f = 12.48 and room = 86; a widest entry of 100 gives 10.73. Below 8.5
    // it shrinks no further, so a very long entry can exceed the room. With no room at all, f is
    // kept.
    if (room > 0.0f)
    {
        float widest = fontcompat::getStringWidth (font, box.getText());

        for (int i = 0; i < box.getNumItems(); ++i)
            widest = juce::jmax (widest, fontcompat::getStringWidth (font, box.getItemText (i)));

        // Shrink so that the longest entry fits, but keep it readable.
        if (widest > room)
            font = font.withHeight (juce::jlimit (0.1f, 10000.0f, juce::jmax (f * room / widest, 8.5f)));
    }

    return font;
}

void CorvaneLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label runs from x = 8 to two pixels short of the arrow zone: 88 wide in a box 120 by 24.
    // Its font is fitted to the entries the box holds at this call.
    const int b = comboArrowZoneWidth (box.getHeight());
    label.setBounds (8, 1, box.getWidth() - b - 10, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void CorvaneLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Readouts and slider value boxes have their own drawing; any other label goes to the
    // framework's. createSliderTextBox gives value boxes the ID tested below.
    if (label.getComponentID() == readoutId)
    {
        drawReadout (g, label);
        return;
    }

    if (label.getComponentID() != valueBoxId)
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    // While the value is being typed, the text editor draws it.
    if (label.isBeingEdited())
        return;

    const auto& p = getPalette();
    const auto w = (float) label.getWidth();
    const auto h = (float) label.getHeight();
    const auto font = makeTextFont (juce::jlimit (10.0f, 12.5f, 0.8f * h));
    const auto text = label.getText();

    g.setFont (font);
    g.setColour (label.isEnabled() ? p[3] : p[3].withAlpha ((juce::uint8) 0x80));
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, w, juce::jmax (h - 2.0f, 0.0f)),
                juce::Justification::centred, false);

    // The underline is 10 wider than the text, at least 30, but stays within the box: text 18 wide
    // gets 30, text 50 wide gets 60, or 54 in a box 56 wide.
    const float length = juce::jmin (juce::jmax (fontcompat::getStringWidth (font, text) + 10.0f, 30.0f), w - 2.0f);
    g.setColour (p[4]);
    g.drawLine (w * 0.5f - length * 0.5f, h - 1.0f, w * 0.5f + length * 0.5f, h - 1.0f, 0.7f);
}

// Draws several lines from the top down, each narrowed on its own, so one long line does not
// squeeze the others. Only the horizontal part of the label's justification counts. The colour is
// the label's own, which lets its owner set it.
void CorvaneLookAndFeel::drawReadout (juce::Graphics& g, juce::Label& label)
{
    const auto font = label.getFont();
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()).toFloat();
    const auto horizontal = label.getJustificationType().getOnlyHorizontalFlags();
    const float lineHeight = font.getHeight();

    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));

    float y = area.getY();

    for (const auto& line : juce::StringArray::fromLines (label.getText()))
    {
        // Only whole lines are drawn; the half pixel forgives rounding. In an area 30 high, two
        // lines of 15 fit, while a third line of 14 would end at 42 and the loop stops.
        if (y + lineHeight > area.getBottom() + 0.5f)
            break;

        g.setFont (narrowedToFit (font, line, area.getWidth(), 0.6f));
        g.drawText (line, juce::Rectangle<float> (area.getX(), y, area.getWidth(), lineHeight),
                    horizontal | juce::Justification::verticallyCentred, true);
        y += lineHeight;
    }
}

//==============================================================================
void CorvaneLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float, float,
                                           juce::Slider::SliderStyle style, juce::Slider&)
{
    // sliderPos is already a pixel position along the track, so it is used directly as y or x.
    // Styles other than these three draw nothing.
    const auto& p = getPalette();

    if (style == juce::Slider::LinearVertical)
    {
        const float cx = (float) x + (float) width * 0.5f;
        // The inset of 6 is more than the thumb's half height of 5.5, so a thumb at either end of
        // the line stays inside the area.
        const float top = (float) (y + 6);
        const float bottom = (float) (y + height - 6);

        g.setColour (p[3]);
        g.drawLine (cx, top, cx, bottom, 0.7f);
        g.setColour (p[5]);
        g.drawLine (cx + 2.5f, top, cx + 2.5f, bottom, 0.5f);

        g.setColour (p[3]);

        for (int i = 0; i <= 10; ++i)
        {
            // Eleven ticks divide the track into ten equal steps, with long ones at both ends and
            // the middle. A track from 6 to 106 has long ticks at 6, 56 and 106.
            const float ty = top + (bottom - top) * (float) i / 10.0f;
            const bool major = i % 5 == 0;
            g.drawLine (cx + 8.0f, ty, major ? cx + 14.0f : cx + 11.0f, ty, 0.5f);
        }

        // The value grows upwards, so the accent line runs from the thumb down to the bottom. It
        // goes over the thin line and under the thumb.
        g.setColour (p[6]);
        g.drawLine (cx, sliderPos, cx, bottom, 2.0f);
        drawDiamondThumb (g, cx, sliderPos, 5.5f);
    }
    else if (style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar)
    {
        const float cy = (float) y + (float) height * 0.5f;
        const float left = (float) (x + 4);
        const float right = (float) (x + width - 4);

        g.setColour (p[3]);
        g.drawLine (left, cy, right, cy, 0.7f);
        g.setColour (p[5]);
        g.drawLine (left, cy + 2.5f, right, cy + 2.5f, 0.5f);

        g.setColour (p[3]);

        for (int i = 0; i <= 10; ++i)
        {
            const float tx = left + (right - left) * (float) i / 10.0f;
            const bool major = i % 5 == 0;
            g.drawLine (tx, cy + 3.5f, tx, major ? cy + 6.5f : cy + 5.0f, 0.5f);
        }

        g.setColour (p[6]);
        g.drawLine (left, cy, sliderPos, cy, 2.0f);
        drawDiamondThumb (g, sliderPos, cy, 4.5f);
    }
}

void CorvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float pos, float startAngle, float endAngle, juce::Slider&)
{
    const auto& p = getPalette();
    const float Wd = (float) juce::jmax (width - 2, 0);
    const float Hd = (float) juce::jmax (height - 2, 0);
    // The smaller side sets the radius: 50 by 50 gives R = 23. A side under 20 gives less than 8,
    // and the knob is then not drawn at all.
    const float R = juce::jmin (Wd, Hd) * 0.5f - 1.0f;

    if (R < 8.0f)
        return;

    const float cx = (float) x + 1.0f + Wd * 0.5f;
    const float cy = (float) y + 1.0f + Hd * 0.5f;
    // pos is the value's share of the travel, 0 to 1. The arc and the pointer both use A, so they
    // agree.
    const float A = startAngle + pos * (endAngle - startAngle);

    // Scale: 28 ticks, every third one long and heavy.
    g.setColour (p[3]);

    for (int i = 0; i < 28; ++i)
    {
        // Dividing by 27 puts the last of the 28 ticks exactly on endAngle. As 27 is a multiple of
        // 3, both ends of the scale get a long tick.
        const float a = startAngle + (endAngle - startAngle) * (float) i / 27.0f;
        const bool major = i % 3 == 0;
        const auto outer = polar (cx, cy, a, R);
        const auto inner = polar (cx, cy, a, R - (major ? 0.18f : 0.09f) * R);
        g.drawLine ({ outer, inner }, major ? 0.9f : 0.5f);
    }

    // Value arc.
    juce::Path arc;
    // The arc lies over the ticks, about 0.87 R to 0.95 R from the centre, and stays at least 1.6
    // thick on small knobs.
    arc.addCentredArc (cx, cy, 0.91f * R, 0.91f * R, 0.0f, startAngle, A, true);
    g.setColour (p[6]);
    g.strokePath (arc, juce::PathStrokeType (juce::jmax (0.08f * R, 1.6f),
                                             juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Body: hatched and shaded inside its rim.
    const float Rb = 0.66f * R;
    // For R = 23 the body's radius is 15.2 and the cap's 10.9, so the hatching shows as a ring
    // about 4 wide between cap and rim.
    const auto body = juce::Rectangle<float> (2.0f * Rb, 2.0f * Rb).withCentre ({ cx, cy });

    g.setColour (p[1]);
    g.fillEllipse (body);

    {
        juce::Graphics::ScopedSaveState saved (g);
        clipToEllipse (g, body.reduced (1.0f));
        g.setColour (p[3].withAlpha ((juce::uint8) 0x8c));
        fillHatched (g, body, 3.0f, 35.0f, 0.5f);

        // A linear gradient over the hatching, from ink at about 38% in the upper left to nothing
        // at the lower right. It falls under the same clip, so the rim stays clean.
        g.setGradientFill (juce::ColourGradient (p[3].withAlpha ((juce::uint8) 0x61), cx - 0.4f * Rb, cy - 0.4f * Rb,
                                                 p[3].withAlpha ((juce::uint8) 0), cx + Rb, cy + Rb, false));
        g.fillEllipse (body);
    }

    g.setColour (p[3]);
    g.drawEllipse (body, 1.0f);

    // Cap.
    const float capRadius = 0.72f * Rb;
    const auto cap = juce::Rectangle<float> (2.0f * capRadius, 2.0f * capRadius).withCentre ({ cx, cy });
    g.setColour (p[0]);
    g.fillEllipse (cap);
    // This colour stays set for the pointer and the centre dot too.
    g.setColour (p[3]);
    g.drawEllipse (cap, 0.6f);

    // Pointer and centre dot.
    g.drawLine ({ polar (cx, cy, A + juce::MathConstants<float>::pi, 0.18f * Rb), polar (cx, cy, A, Rb - 2.0f) }, 1.6f);
    g.fillEllipse (juce::Rectangle<float> (4.4f, 4.4f).withCentre ({ cx, cy }));
}

juce::Label* CorvaneLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (makeTextFont (12.5f));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::outlineColourId, transparent);
    label->setColour (juce::Label::textColourId, getPalette()[3]);
    // drawLabel recognises the value box by this ID; without it the framework would draw the label
    // and the underline would be missing.
    label->setComponentID (valueBoxId);
    return label;
}

//==============================================================================
juce::Rectangle<int> CorvaneLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    // Font and size must match drawTooltip, or the measured window will not fit the drawn text.
    juce::AttributedString text;
    text.setJustification (juce::Justification::centredLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (tipText, makeTextItalicFont (13.0f), getPalette()[4]);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (text, 360.0f);

    // drawTooltip leaves margins of 20 across and 12 down in total, so two spare pixels remain
    // each way. Text of 200 by 32 makes a window of 222 by 46.
    const int w = (int) (layout.getWidth() + 22.0f);
    const int h = (int) (layout.getHeight() + 14.0f);

    // The tip opens towards the middle of the area. With the area 1000 by 800 from the origin and
    // the pointer at (700, 100), a tip 222 wide starts at x = 466 and y = 106. The last step moves
    // it inside the area if it would still stick out.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - h - 6 : screenPos.y + 6,
                                 w, h)
        .constrainedWithin (parentArea);
}

void CorvaneLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto& p = getPalette();

    g.fillAll (p[0]);
    drawInsetPanel (g, { 0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f }, 2.5f);

    g.setColour (p[4]);
    g.setFont (makeTextItalicFont (13.0f));
    // The sizes stop at 0 for a window smaller than its margins, and the text is fitted into at
    // most six lines.
    g.drawFittedText (text, juce::Rectangle<int> (10, 6, juce::jmax (width - 20, 0), juce::jmax (height - 12, 0)),
                      juce::Justification::centredLeft, 6);
}

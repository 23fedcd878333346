/*
 * Shows a card with one switch per network feed and, in the same space, a second view with the
 * credits. netAllowMask is the state behind the switches: bit i belongs to row i of FeedTable. It
 * is read when the card is built and again in toggleShown, and a click on a switch sends a whole
 * new mask to the processor. The visibility of credits is the only record of the current view:
 * switchView flips it, and paint chooses its texts by it.
 */
#include "editor/NetPanel.h"

#include "core/CorvaneProcessor.h"
#include "editor/PanelHelpers.h"
#include "toolkit/FontCompat.h"
#include "toolkit/Theme.h"

namespace
{
const char* const privacyNote =
    "All feeds are keyless, read-only, and send nothing about you but the approximate place the weather is for. "
    "No telemetry, no accounts, no other hosts - requests to anything not on this list are refused inside the app. "
    "A disabled feed simply behaves like being offline: the sky falls back to its deterministic models.";

// paint places the note with its own 58, measured from the panel's bottom edge, while resized
// reserves this height above a 12 px margin. Change both together, or the rows can run into the
// note.
constexpr int privacyHeight = 58;
constexpr int titleStrip = 26;
constexpr int maxRowHeight = 34;
} // namespace

NetPanel::NetPanel (CorvaneProcessor& p) : processor (p)
{
    const int mask = netAllowMask.load();

    for (int i = 0; i < numRows; ++i)
    {
        const auto feed = FeedTable::row (i);
        auto& row = rows[i];

        // A row without a host says what became of it, already in brackets.
        const juce::String host (feed.host);
        row.toggle.setButtonText (juce::String (feed.name) + "   " + (host.startsWithChar ('(') ? host : "(" + host + ")"));
        row.toggle.setTooltip (feed.description);
        // A mask of 5 (binary 101) switches on rows 0 and 2.
        row.toggle.setToggleState ((mask & (1 << i)) != 0, juce::dontSendNotification);
        row.toggle.onClick = [this] { applyFeedToggles(); };

        row.label.setText (feed.description, juce::dontSendNotification);
        row.label.setFont (makeTextFont (11.5f));
        row.label.setInterceptsMouseClicks (false, false);

        addAndMakeVisible (row.toggle);
        addAndMakeVisible (row.label);
    }

    closeButton.onClick = [this] { setVisible (false); };
    viewButton.onClick = [this] { switchView(); };
    addAndMakeVisible (closeButton);
    addAndMakeVisible (viewButton);

    credits.setMultiLine (true, true);
    credits.setReadOnly (true);
    credits.setScrollbarsShown (true);
    credits.setCaretVisible (false);
    credits.setFont (makeTextFont (12.0f));
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId })
        credits.setColour (id, juce::Colours::transparentBlack);
    applyInk();
    // Added without being made visible, so the card starts in the network view.
    addChildComponent (credits);
}

void NetPanel::applyInk()
{
    const auto& p = getPalette();

    for (auto& row : rows)
        row.label.setColour (juce::Label::textColourId, p[4]);

    credits.setColour (juce::TextEditor::textColourId, p[3]);
    // A text editor's text colour applies only to text inserted later, so text already there has
    // to be recoloured as well.
    credits.applyColourToAllText (p[3]);
    // paint compares this with the current palette to notice a change of theme.
    inkApplied = p[3];
}

void NetPanel::showAllowMask()
{
    const int mask = netAllowMask.load();

    // The toggles are set without notification. Otherwise a changed toggle would run
    // applyFeedToggles while later rows still showed old values, and that mixed mask would go to
    // the processor.
    for (int i = 0; i < numRows; ++i)
        rows[i].toggle.setToggleState ((mask & (1 << i)) != 0, juce::dontSendNotification);
}

void NetPanel::toggleShown()
{
    // The mask may have changed since the card was last open, so the toggles are brought up to
    // date before it appears.
    showAllowMask();
    setVisible (! isVisible());
    toFront (false);
}

void NetPanel::applyFeedToggles()
{
    // The mask is rebuilt from all rows rather than by flipping one bit: rows 0 and 3 on give 1 +
    // 8 = 9. Bits beyond the last row are sent as 0.
    int mask = 0;

    for (int i = 0; i < numRows; ++i)
        if (rows[i].toggle.getToggleState())
            mask |= 1 << i;

    processor.setNetAllowMask (mask);
}

void NetPanel::switchView()
{
    const bool toCredits = ! credits.isVisible();

    // The text is laid out the first time it is shown, at the width it is
    // shown at: laid out at construction, before the card has a size, every
    // word of it was broken a character at a time, which took most of the
    // time the whole editor took to open.
    if (toCredits && credits.isEmpty())
        credits.setText (getCreditsText(), false);

    credits.setVisible (toCredits);
    if (toCredits)
        credits.moveCaretToTop (false);

    for (auto& row : rows)
    {
        row.toggle.setVisible (! toCredits);
        row.label.setVisible (! toCredits);
    }

    // The button names the other view.
    viewButton.setButtonText (toCredits ? "network" : "credits");
    // The title, the line under it and the privacy note are painted, not components, so they
    // change only with a repaint.
    repaint();
}

void NetPanel::resized()
{
    const int w = getWidth(), h = getHeight();

    closeButton.setBounds (nonNegative (w - 26, 5, 20, 18));
    viewButton.setBounds (nonNegative (w - 96, 5, 66, 18));

    const int cw = juce::jmax (0, w - 24), ch = juce::jmax (0, h - 24);
    const int t = juce::jmin (titleStrip, ch);
    credits.setBounds (nonNegative (12, 12 + t, cw, ch - t));

    // The privacy note keeps the bottom; the rows share what is left.
    const int below = ch - t;
    const int rowsSpace = below - juce::jmin (privacyHeight, below);
    const int r = juce::jmin (rowsSpace / numRows, maxRowHeight);
    // The switch gets the row height less 13 px for the description, but at least 16 while the row
    // has that much. A row of 34 splits into 21 and 13, one of 20 into 16 and 4, and one of 10
    // leaves the description nothing.
    const int toggleHeight = juce::jmin (juce::jmax (r - 13, 16), r);
    const int rowsBottom = 12 + t + rowsSpace;

    int y = 12 + t;
    for (auto& row : rows)
    {
        const int height = juce::jmax (0, juce::jmin (r, rowsBottom - y));
        const int th = juce::jmin (toggleHeight, height);
        row.toggle.setBounds (nonNegative (12, y, cw, th));
        row.label.setBounds (nonNegative (38, y + th, cw, height - th));
        y += r;
    }
}

void NetPanel::paint (juce::Graphics& g)
{
    const auto& p = getPalette();
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool creditsShown = credits.isVisible();

    const juce::Rectangle<int> card (5, 6, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight() - 12));
    juce::DropShadow (p[3].withAlpha ((juce::uint8) 64), 18, { 0, 4 }).drawForRectangle (g, card);
    g.setColour (p[0]);
    g.fillRect (card);

    // Checked here so that a new palette reaches the labels and the credits at the next paint.
    // applyInk records the colour, so the repaint it causes does not apply it again.
    if (inkApplied != p[3])
        applyInk();

    drawInsetPanel (g, card.toFloat(), 3.0f);

    // The title in a tab cut into the card's top edge.
    const juce::String title (creditsShown ? "credits" : "network");
    const auto titleFont = makeCapsFont (13.0f).withExtraKerningFactor (0.14f);
    // The tab is 7 px wider than the title on each side and reaches from 6 px above the card's
    // edge to 6 px below it.
    const juce::Rectangle<float> tab (17.0f, 0.0f, fontcompat::getStringWidth (titleFont, title) + 14.0f, 12.0f);
    g.setColour (p[0]);
    g.fillRect (tab);
    g.setColour (p[3]);
    g.setFont (titleFont);
    g.drawText (title, tab, juce::Justification::centred, false);

    // This line ends at w - 103, just short of the view button, which starts at w - 96.
    g.setColour (p[4]);
    g.setFont (makeItalicFont (11.5f));
    g.drawText (creditsShown ? "the data, type and code this instrument is made from"
                             : "everything this instrument can ever contact",
                juce::Rectangle<float> (17.0f, 15.0f, juce::jmax (0.0f, w - 120.0f), 13.0f),
                juce::Justification::centredLeft, true);

    // The credits reach down over the note's place, so the note is drawn in the network view only.
    if (! creditsShown)
    {
        g.setFont (makeItalicFont (12.0f));
        g.drawFittedText (privacyNote, juce::Rectangle<float> (14.0f, h - 58.0f, juce::jmax (0.0f, w - 28.0f), 48.0f).toNearestInt(),
                          juce::Justification::topLeft, 4, 1.0f);
    }
}

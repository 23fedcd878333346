/*
 * Builds, lays out and runs the page of sky controls: the wheel, the date, place and preset
 * entries, the feed and lock buttons and the read-outs. A gesture or an entry changes the
 * processor's sky engine or masks, and updateReadouts() then copies the engine's state back into
 * the controls. A timer does the same, so changes made elsewhere show up too. Actions that move
 * the sky to another moment turn the live parameter off first. The status line is shared: a
 * message from the page is held for a time, then the engine's own status text returns.
 */
#include "views/AstroPanel.h"

#include <cmath>
#include <limits>
#include <utility>

#include "core/CorvaneProcessor.h"
#include "engine/SkyMasks.h"
#include "engine/SkyPartial.h"
#include "toolkit/CorvaneLookAndFeel.h"
#include "toolkit/FontCompat.h"
#include "toolkit/Theme.h"
#include "toolkit/ViewClock.h"
#include "views/SkyPresetStore.h"
#include "views/SkyReadouts.h"
#include "views/TypedSkyEntry.h"
#include "world/CivilDate.h"
#include "world/PlaceSearch.h"

namespace
{

// What each lock keeps from the sky, by lock bit.
const char* const lockTargets[AstroPanel::numLockButtons] {
    "filter cutoff", "resonance", "filter env amount", "drift depth", "osc2 detune",
    "osc2 blend", "pulse width", "delay", "reverb", "drum kit (punch, wobble, crush, tuning)"
};

// What each feed brings to the sound, by feed bit.
const char* const feedTooltips[AstroPanel::numFeedButtons] {
    "solar wind, flares, Kp, sunspots -> cutoff, resonance, delay feedback",
    "moon phase, aspects, sun/moon altitude -> daylight filter, detune, PW",
    "clouds, rain, storm energy -> rain sound, static, reverb wash",
    "tide, geomagnetics, seismicity -> delay breathing, drift, PULSE drive",
    "earthquake events -> thumps, ground shake, standing rumble"
};

const char* const monthNames[12] {
    "January", "February", "March", "April", "May", "June",
    "July", "August", "September", "October", "November", "December"
};

// Kept here because lookAndFeelChanged() has to set the placeholders again in the new palette's
// colour.
const char* const datePlaceholder = "YYYY-MM-DD HH:MM (UTC)";
const char* const placePlaceholder = "city  or  lat, lon";

constexpr int firstYear = TypedSkyEntry::firstYear, lastYear = TypedSkyEntry::lastYear;
// Added to a year to make its menu item ID, as JUCE reports 0 for a menu closed without a choice.
// 1969 becomes 11969, and applyPickedDate() takes the offset off again.
constexpr int yearItemOffset = 10000;
constexpr double msPerDay = 86400000.0;

// In a row of n slots, each slot is c / n wide (no more than is left of the
// row), taken from the left, and the button is its slot less 1 px on either
// side.
void placeButtonRow (juce::Rectangle<int> row, std::initializer_list<juce::Component*> buttons, int c)
{
    // Whole pixels only: 200 px for three buttons gives 66 each and leaves 2 px free at the right.
    // The list must not be empty, as its size is the divisor.
    const int slotWidth = c / (int) buttons.size();

    for (auto* button : buttons)
    {
        auto slot = row.removeFromLeft (slotWidth);
        button->setBounds (slot.getX() + 1, slot.getY(), juce::jmax (0, slot.getWidth() - 2), slot.getHeight());
    }
}

} // namespace

//==============================================================================
AstroPanel::AstroPanel (CorvaneProcessor& p)
    : processor (p)
{
    const auto& palette = getPalette();

    addAndMakeVisible (wheel);
    wheel.onScrub = [this] (double days) { scrubDays (days); };
    wheel.onBodyDragged = [this] (int body, double longitude, bool bend) { dragBody (body, longitude, bend); };
    wheel.onBodyReset = [this] (int body) { restoreBody (body); };
    // A click on the wheel's own time label acts like one on the date plate. The plate's handler
    // is looked up at the click, so it may be set further down.
    wheel.onTimeLabelClick = [this] { if (dateFlip.onClick) dateFlip.onClick(); };
    // The louder of the two output peaks.
    wheel.getLevel = [this] { return juce::jmax (processor.outputPeaks[0].load(), processor.outputPeaks[1].load()); };

    sampleNowButton.onClick = [this]
    {
        endStatusMessage();
        processor.astro.goLive();
    };
    addAndMakeVisible (sampleNowButton);
    // Keeps the toggle and the parameter in step both ways. An attachment refers to its control
    // and must be destroyed before it; the same goes for the slider's below.
    liveAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.parameters, "astro_live", liveToggle);
    addAndMakeVisible (liveToggle);

    influenceSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    influenceSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 16);
    influenceAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, "astro_influence", influenceSlider);
    addAndMakeVisible (influenceSlider);
    influenceLabel.setJustificationType (juce::Justification::centred);
    influenceLabel.setFont (makeCapsFont (10.5f));
    influenceLabel.setText (influenceLabel.getText().toLowerCase(), juce::dontSendNotification);
    addAndMakeVisible (influenceLabel);

    const auto closeDateEditor = [this] { setDateEditing (false); };
    // The text is read before the editor closes, and the editor closes whether or not the text
    // could be used; parseMomentText() puts any complaint on the status line.
    const auto applyDate = [this] { parseMomentText(); setDateEditing (false); };
    dateEditor.setTextToShowWhenEmpty (datePlaceholder, palette[5]);
    dateEditor.setText (formatSkyMoment (processor.astro.getSkyTime()), false);
    dateEditor.onReturnKey = applyDate;
    dateEditor.onEscapeKey = closeDateEditor;
    goButton.onClick = applyDate;
    // A press keeps the focus in the editor: the refresh rewrites an editor
    // without it, and a press held past one would apply the sky's own moment.
    goButton.setMouseClickGrabsKeyboardFocus (false);
    // Added without being shown: the plate is what the page opens with, and setDateEditing() swaps
    // the two.
    addChildComponent (dateEditor);
    addChildComponent (goButton);

    dateFlip.onClick = [this] { setDateEditing (! dateEditing); };
    dateFlip.onPartClicked = [this] (int part)
    {
        if (part == DateFlip::timePart)
            setDateEditing (true);
        else
            showDatePicker (part);
    };
    dateFlip.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    dateFlip.setTooltip ("The sky's moment (UTC). Click the day, month or year to pick from a list, the time to type it; drag the wheel to scrub.");
    addAndMakeVisible (dateFlip);

    const auto closePlaceEditor = [this] { setPlaceEditing (false); };
    const auto applyPlace = [this] { applyPlaceText(); setPlaceEditing (false); };
    placeEditor.setTextToShowWhenEmpty (placePlaceholder, palette[5]);
    placeEditor.setText (processor.astro.getPlaceName(), false);
    placeEditor.onReturnKey = applyPlace;
    placeEditor.onEscapeKey = closePlaceEditor;
    setButton.onClick = applyPlace;
    setButton.setMouseClickGrabsKeyboardFocus (false);
    addChildComponent (placeEditor);
    addChildComponent (setButton);

    locationPlate.onClick = [this] { setPlaceEditing (! placeEditing); };
    locationPlate.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    locationPlate.setTooltip ("Where the sky is computed. Click to type a city or lat, lon; click the map to move.");
    addAndMakeVisible (locationPlate);

    skyPresetBox.setTextWhenNothingSelected ("sky presets...");
    skyPresetBox.onChange = [this] { loadSelectedSkyPreset(); };
    addAndMakeVisible (skyPresetBox);
    saveSkyButton.onClick = [this] { saveCurrentSky(); };
    deletePresetButton.onClick = [this] { deleteSelectedSkyPreset(); };
    deletePresetButton.setTooltip ("Delete the chosen sky preset (asks first)");
    addAndMakeVisible (saveSkyButton);
    addAndMakeVisible (deletePresetButton);
    refreshSkyPresetList();

    for (auto* label : { &locksLabel, &feedsLabel })
    {
        label->setFont (makeCapsFont (11.0f).withExtraKerningFactor (0.14f));
        label->setText (label->getText().toLowerCase(), juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, palette[6]);
    }

    addAndMakeVisible (locksLabel);

    // The order of adding is the bit order: button i stands for bit i in maskOf() and showMasks(),
    // and lockTargets[i] has to describe the same lock. The array owns the buttons.
    for (int i = 0; i < numLockButtons; ++i)
    {
        auto* button = lockButtons.add (new juce::TextButton (skyLockName (i)));
        // JUCE flips the toggle before it calls onClick, so the handler already reads the new
        // state from the buttons.
        button->setClickingTogglesState (true);
        button->setTooltip (juce::String ("lock ") + lockTargets[i] + " (lit = the sky keeps its hands off)");
        button->onClick = [this] { lockClicked(); };
        addAndMakeVisible (button);
    }

    allLocksButton.onClick = [this] { allLocksClicked(); };
    addAndMakeVisible (allLocksButton);

    addAndMakeVisible (feedsLabel);

    for (int i = 0; i < numFeedButtons; ++i)
    {
        auto* button = feedButtons.add (new juce::TextButton (skyFeedName (i)));
        button->setClickingTogglesState (true);
        button->setTooltip (feedTooltips[i]);
        // The bit is captured by value, since the loop's counter is gone by the time of a click.
        button->onClick = [this, i] { feedClicked (i); };
        addAndMakeVisible (button);
    }

    // Brings the new buttons, all unlit so far, to the processor's masks without waiting for the
    // first tick.
    showMasks();

    for (auto* label : { &skyReadout, &chartReadout, &statusLabel })
    {
        // Lines of figures keep to their rows: a long one is narrowed, not
        // wrapped into the next.
        label->setComponentID (CorvaneLookAndFeel::readoutId);
        label->setFont (makeTextFont (12.5f));
        label->setColour (juce::Label::textColourId, palette[3]);
        label->setJustificationType (juce::Justification::topLeft);
        addAndMakeVisible (label);
    }

    // The loop above has just given this label the look of the read-outs, so its own font and
    // colour must be set after it.
    statusLabel.setFont (makeItalicFont (11.5f));
    statusLabel.setColour (juce::Label::textColourId, palette[6]);

    // Answers to requestGeocode() arrive here. The handler holds a bare pointer to the page, which
    // is why the destructor clears it.
    processor.astro.onPlaceName = [this] (bool found, const juce::String& name) { handlePlaceName (found, name); };

    // Fills the page once now, so that it does not stand empty until the timer first fires.
    updateReadouts();
    startTimer (refreshIntervalMs);
}

AstroPanel::~AstroPanel()
{
    // No answer of the engine may reach a page that is going.
    processor.astro.onPlaceName = nullptr;
    stopTimer();
}

//==============================================================================
void AstroPanel::updateReadouts()
{
    // One copy of the state serves the whole refresh, so the wheel, the editors, the plates and
    // the read-outs agree on the moment and the place.
    const auto sky = processor.astro.getState();

    wheel.setSkyState (sky, skyToPartials (sky), SkyWheel::skyWaveform (processor.skyWavetable));
    wheel.setSunImage (processor.astro.getSunImage());

    // Text being typed is left alone. The argument true also counts focus held by a component
    // inside the editor.
    if (! dateEditor.hasKeyboardFocus (true))
        dateEditor.setText (formatSkyMoment (sky.skyTimeUtcMs), false);

    if (! placeEditor.hasKeyboardFocus (true))
        placeEditor.setText (sky.locationName, false);

    // The plates draw from their own copies of the values and are repainted only when one differs,
    // so a refresh that changes nothing costs no plate repaint.
    if (sky.skyTimeUtcMs != dateFlip.skyTimeUtcMs)
    {
        dateFlip.skyTimeUtcMs = sky.skyTimeUtcMs;
        dateFlip.repaint();
    }

    // Written so that a coordinate that is not a number counts as changed.
    if (sky.locationName != locationPlate.placeName || ! (sky.latitude == locationPlate.latitude)
        || ! (sky.longitude == locationPlate.longitude))
    {
        locationPlate.placeName = sky.locationName;
        locationPlate.latitude = sky.latitude;
        locationPlate.longitude = sky.longitude;
        locationPlate.repaint();
    }

    const float influence = processor.parameters.getRawParameterValue ("astro_influence")->load();

    skyReadout.setText (skyReadoutText (sky, copySkyMask (processor.skyFeedMask), influence), juce::dontSendNotification);
    chartReadout.setText (chartReadoutText (sky), juce::dontSendNotification);
    // While a message from showStatus() is held, the engine's text waits. A hold ended by
    // endStatusMessage() is zero, so the next refresh gets past this test.
    if (ViewClock::nowMs() >= statusMessageUntilMs)
        statusLabel.setText (processor.astro.getStatusText(), juce::dontSendNotification);
}

void AstroPanel::setLiveOff()
{
    auto* live = processor.parameters.getParameter ("astro_live");

    // With live already off nothing is sent. A scrub comes through here at each step and must not
    // send the host a gesture every time.
    if (live == nullptr || ! (live->getValue() > 0.5f))
        return;

    // The change is bracketed as a gesture, so that a host recording automation takes it as one
    // made by the user. Begin and end must stay paired.
    live->beginChangeGesture();
    live->setValueNotifyingHost (0.0f);
    live->endChangeGesture();
}

void AstroPanel::showStatus (const juce::String& message)
{
    statusLabel.setText (message, juce::dontSendNotification);
    // The hold counts from this message, so a later one replaces the text and starts the time
    // afresh.
    statusMessageUntilMs = ViewClock::nowMs() + messageHoldMs;
}

void AstroPanel::endStatusMessage()
{
    // Only the hold ends here; the old text stays on the label until the next updateReadouts()
    // writes over it.
    statusMessageUntilMs = 0.0;
}

void AstroPanel::timerCallback()
{
    updateReadouts();
    // The masks are read again at each tick, so a change made outside this page reaches the
    // buttons as well.
    showMasks();
}

//==============================================================================
void AstroPanel::setOrreryLayout (bool on, juce::Rectangle<int> wheelArea, juce::Rectangle<int> columnArea)
{
    // The flag has to be set before resized() runs, as it picks the layout there and decides in
    // paint() what is drawn. The two areas are used only while it is on.
    orreryLayout = on;
    orreryWheelArea = wheelArea;
    orreryColumnArea = columnArea;

    // In the orrery the page lies over the whole view: its empty parts let
    // clicks through to the rings behind it, and show them. In the normal
    // layout its ground covers all of it, so nothing behind it is painted.
    setInterceptsMouseClicks (! on, true);
    setOpaque (! on);

    // Called by hand, because JUCE calls it only when the size changes, and the layout can change
    // while the size does not.
    resized();
    repaint();
}

juce::Rectangle<int> AstroPanel::getWheelBounds() const
{
    return wheel.getBounds();
}

// The label and its buttons as one rectangle in the page's own coordinates. Taking the union works
// for both layouts, which spread the buttons over two rows or one. It is right only after a layout
// has run.
juce::Rectangle<int> AstroPanel::getFeedsBounds() const
{
    auto area = feedsLabel.getBounds();

    for (auto* button : feedButtons)
        area = area.getUnion (button->getBounds());

    return area;
}

juce::Rectangle<int> AstroPanel::getLocksBounds() const
{
    // The button for all locks is counted in, as it ends the last row of locks in both layouts.
    auto area = locksLabel.getBounds().getUnion (allLocksButton.getBounds());

    for (auto* button : lockButtons)
        area = area.getUnion (button->getBounds());

    return area;
}

juce::Rectangle<int> AstroPanel::getInfluenceBounds() const
{
    return influenceSlider.getBounds().getUnion (influenceLabel.getBounds());
}

juce::Rectangle<int> AstroPanel::getSkyReadoutBounds() const
{
    return skyReadout.getBounds();
}

//==============================================================================
void AstroPanel::resized()
{
    if (orreryLayout)
        layoutOrrery();
    else
        layoutNormal();
}

void AstroPanel::placeOverRow (juce::Rectangle<int> row, juce::Component& editor, juce::Button& button, int gap)
{
    // Editor and button are at most 23 px high and centred in the row. In a row 40 px high at y
    // 100 they start at 100 + 17 / 2, which is 108 in whole numbers.
    const int height = juce::jmin (23, row.getHeight());
    const int y = row.getY() + (row.getHeight() - height) / 2;

    auto rest = row;
    // The button takes its 44 px before the gap and the editor, so when the row gets narrow it is
    // the editor that shrinks.
    const auto buttonSlot = rest.removeFromRight (44);
    rest.removeFromRight (gap);

    button.setBounds (buttonSlot.getX(), y, buttonSlot.getWidth(), height);
    editor.setBounds (rest.getX(), y, rest.getWidth(), height);
}

// Cuts strips off one rectangle, so the order of the cuts is the layout: the status line and the
// read-outs from the bottom, the square wheel from the left, and the rest as a column filled from
// the top. JUCE's removeFrom calls take no more than is there, so a page that is too small ends in
// empty strips, not negative sizes.
void AstroPanel::layoutNormal()
{
    const int W = getWidth(), H = getHeight();
    juce::Rectangle<int> area (10, 10, juce::jmax (0, W - 20), juce::jmax (0, H - 20));

    area.removeFromTop (16); // the caption strip
    statusLabel.setBounds (area.removeFromBottom (15));

    auto readouts = area.removeFromBottom (92);
    // With a page 420 px wide, the sky's read-out gets 400 * 56 / 100 = 224 px, and the chart's
    // the 170 px left after the gap.
    skyReadout.setBounds (readouts.removeFromLeft (juce::jmax (0, (W - 20) * 56 / 100)));
    readouts.removeFromLeft (6);
    chartReadout.setBounds (readouts);
    area.removeFromBottom (4);

    // The largest square that leaves 195 px at its right, 8 for the gap and 187 for the column. In
    // an area of 600 by 380 the height decides: the wheel is 380 and the column gets 212. A page
    // too narrow for both gives a wheel of size zero.
    const int s = juce::jmax (0, juce::jmin (area.getWidth() - 195, area.getHeight()));
    const auto wheelStrip = area.removeFromLeft (s);
    wheel.setBounds (wheelStrip.getX(), wheelStrip.getY() + (wheelStrip.getHeight() - s) / 2, s, s);
    wheel.setOpaqueGround (true); // the page's own ground lies under it

    area.removeFromLeft (8);
    auto column = area;
    const int c = column.getWidth();

    sampleNowButton.setBounds (column.removeFromTop (26));

    column.removeFromTop (5);
    auto liveRow = column.removeFromTop (22);
    liveToggle.setBounds (liveRow.removeFromLeft (52));
    liveRow.removeFromLeft (2);
    influenceLabel.setBounds (liveRow.removeFromLeft (44));
    influenceSlider.setBounds (liveRow);

    column.removeFromTop (7);
    const auto dateRow = column.removeFromTop (40);
    dateFlip.setBounds (dateRow);
    // Plate and editor share the row and are both laid out whichever is showing, so the swap
    // between them needs no new layout.
    placeOverRow (dateRow, dateEditor, goButton, 3);

    column.removeFromTop (5);
    const auto placeRow = column.removeFromTop (44);
    locationPlate.setBounds (placeRow);
    placeOverRow (placeRow, placeEditor, setButton, 3);

    column.removeFromTop (7);
    auto presetRow = column.removeFromTop (23);
    deletePresetButton.setBounds (presetRow.removeFromRight (44));
    presetRow.removeFromRight (3);
    skyPresetBox.setBounds (presetRow);

    column.removeFromTop (4);
    saveSkyButton.setBounds (column.removeFromTop (22));

    column.removeFromTop (8);
    feedsLabel.setBounds (column.removeFromTop (13));
    // The rows take the buttons by index and use them at once, so the page may be given a size
    // only after the constructor has made them all.
    placeButtonRow (column.removeFromTop (19), { feedButtons[0], feedButtons[1], feedButtons[2] }, c);
    column.removeFromTop (3);
    placeButtonRow (column.removeFromTop (19), { feedButtons[3], feedButtons[4] }, c);

    column.removeFromTop (6);
    locksLabel.setBounds (column.removeFromTop (13));
    placeButtonRow (column.removeFromTop (19), { lockButtons[0], lockButtons[1], lockButtons[2], lockButtons[3], lockButtons[4] }, c);
    column.removeFromTop (3);
    // Six slots here against five in the row above, so the two rows do not line up: with 212 px
    // they are 35 and 42 px wide.
    placeButtonRow (column.removeFromTop (19),
                    { lockButtons[5], lockButtons[6], lockButtons[7], lockButtons[8], lockButtons[9], &allLocksButton }, c);
}

// Places the same controls as layoutNormal(), but inside the two areas handed to
// setOrreryLayout(), with the status line and both read-outs at the foot of the column. A control
// added to one layout must be added to the other too, or it keeps its old bounds when the layout
// is switched.
void AstroPanel::layoutOrrery()
{
    wheel.setBounds (orreryWheelArea);
    wheel.setOpaqueGround (false); // the canvas and the rings show round it

    auto column = orreryColumnArea;
    const int c = column.getWidth();

    sampleNowButton.setBounds (column.removeFromTop (26));

    column.removeFromTop (5);
    auto liveRow = column.removeFromTop (22);
    liveToggle.setBounds (liveRow.removeFromLeft (52));
    liveRow.removeFromLeft (2);
    influenceLabel.setBounds (liveRow.removeFromLeft (52));
    influenceSlider.setBounds (liveRow);

    column.removeFromTop (6);
    const auto dateRow = column.removeFromTop (44);
    dateFlip.setBounds (dateRow);
    placeOverRow (dateRow, dateEditor, goButton, 4);

    column.removeFromTop (5);
    const auto placeRow = column.removeFromTop (48);
    locationPlate.setBounds (placeRow);
    placeOverRow (placeRow, placeEditor, setButton, 4);

    column.removeFromTop (6);
    auto presetRow = column.removeFromTop (23);
    deletePresetButton.setBounds (presetRow.removeFromRight (44));
    presetRow.removeFromRight (4);
    skyPresetBox.setBounds (presetRow);

    column.removeFromTop (4);
    saveSkyButton.setBounds (column.removeFromTop (22));

    column.removeFromTop (8);
    feedsLabel.setBounds (column.removeFromTop (13));
    placeButtonRow (column.removeFromTop (19), { feedButtons[0], feedButtons[1], feedButtons[2], feedButtons[3], feedButtons[4] }, c);

    column.removeFromTop (6);
    locksLabel.setBounds (column.removeFromTop (13));
    placeButtonRow (column.removeFromTop (19),
                    { lockButtons[0], lockButtons[1], lockButtons[2], lockButtons[3], lockButtons[4], lockButtons[5] }, c);
    column.removeFromTop (3);
    placeButtonRow (column.removeFromTop (19), { lockButtons[6], lockButtons[7], lockButtons[8], lockButtons[9], &allLocksButton }, c);

    column.removeFromTop (12);
    // The status line is taken from the bottom first, so that the read-outs share only what is
    // left.
    statusLabel.setBounds (column.removeFromBottom (15));
    // The sky's read-out gets 55 per cent, but no more than 110 px. With 300 px left, 165 is cut
    // to 110, and the chart gets the 186 px under the 4 px gap.
    skyReadout.setBounds (column.removeFromTop (juce::jmin (column.getHeight() * 55 / 100, 110)));
    column.removeFromTop (4);
    chartReadout.setBounds (column);
}

//==============================================================================
void AstroPanel::paint (juce::Graphics& g)
{
    const auto& p = getPalette();
    const int W = getWidth(), H = getHeight();

    // Most repaints here are the wheel's animation, away from the frame, the
    // caption and the rules.
    const auto clip = g.getClipBounds();

    if (orreryLayout)
    {
        // Halfway up the 12 px that layoutOrrery() leaves over the read-out. This rule is all the
        // page itself paints in the orrery.
        const float y = (float) skyReadout.getY() - 6.0f;

        if (clip.intersects (juce::Rectangle<float> ((float) orreryColumnArea.getX(), y - 1.0f, (float) orreryColumnArea.getWidth(), 2.0f)
                                 .getSmallestIntegerContainer()))
        {
            g.setColour (p[3]);
            g.drawLine ((float) orreryColumnArea.getX(), y, (float) orreryColumnArea.getRight(), y, 0.7f);
        }

        return;
    }

    // In this layout the page is declared opaque, so it has to cover the whole clip itself, and
    // before anything else is drawn.
    g.fillAll (p[0]);

    // The frame's rules lie within 6 px of the edges of (2, 8, W - 4, H - 10).
    if (! juce::Rectangle<int> (8, 14, W - 16, H - 22).contains (clip))
        drawInsetPanel (g, { 2.0f, 8.0f, (float) W - 4.0f, (float) H - 10.0f }, 3.0f);

    // The caption cuts the frame's top edge.
    if (clip.getY() < 17)
    {
        const auto font = makeCapsFont (13.0f).withExtraKerningFactor (0.14f);
        const juce::String caption ("the sky");
        // Leaves 7 px of ground on either side of the words. The measured width is a fraction and
        // is rounded up, so that the text is not cut short.
        const int cw = (int) std::ceil (fontcompat::getStringWidth (font, caption)) + 14;
        const juce::Rectangle<int> captionArea (14, 0, cw, 17);

        // Painted over the frame, so it must come after it.
        g.setColour (p[0]);
        g.fillRect (captionArea);
        g.setColour (p[3]);
        g.setFont (font);
        g.drawText (caption, captionArea, juce::Justification::centred, true);
    }

    // The rule over the read-outs.
    const int y0 = statusLabel.getY() - 96;

    // On a page so low that the rule would come near the caption, it is left out.
    if (y0 > 40 && clip.intersects (juce::Rectangle<int> (12, y0 - 3, W - 24, 2)))
    {
        g.setColour (p[3]);
        g.drawLine (12.0f, (float) y0 - 2.0f, (float) W - 12.0f, (float) y0 - 2.0f, 0.7f);
    }
}

// Colours and fonts set on a control itself stay as they are when the theme changes. Those the
// constructor took from the palette are therefore given out again here, and a control coloured
// there has to be added here as well.
void AstroPanel::lookAndFeelChanged()
{
    const auto& p = getPalette();

    for (auto* label : { &locksLabel, &feedsLabel, &statusLabel })
        label->setColour (juce::Label::textColourId, p[6]);

    for (auto* label : { &skyReadout, &chartReadout })
        label->setColour (juce::Label::textColourId, p[3]);

    const struct { juce::TextEditor* editor; const char* placeholder; } editors[] {
        { &dateEditor, datePlaceholder }, { &placeEditor, placePlaceholder }
    };

    for (const auto& e : editors)
    {
        e.editor->setTextToShowWhenEmpty (e.placeholder, p[5]);
        e.editor->setColour (juce::TextEditor::textColourId, p[3]);
        // In a JUCE text editor a new colour or font applies only to text put in later, so what
        // already stands there is changed separately.
        e.editor->applyColourToAllText (p[3]);
        e.editor->setFont (makeTextFont (13.0f));
        e.editor->applyFontToAllText (makeTextFont (13.0f));
    }

    dateFlip.repaint();
    locationPlate.repaint();
    repaint();
}

//==============================================================================
// Date and place entry

void AstroPanel::setDateEditing (bool on)
{
    dateEditing = on;
    dateFlip.setVisible (! on);
    dateEditor.setVisible (on);
    goButton.setVisible (on);

    if (on)
    {
        // Filled afresh from the engine at each opening, so text given up with Escape does not
        // come back.
        dateEditor.setText (formatSkyMoment (processor.astro.getSkyTime()), false);

        // JUCE asserts when a component that is not on screen asks for the keyboard focus.
        if (dateEditor.isShowing())
            dateEditor.grabKeyboardFocus();

        // With everything selected, the first key typed replaces the old moment.
        dateEditor.selectAll();
    }
}

// The counterpart of setDateEditing() for the place: it swaps plate and editor, and fills the
// editor from the engine on opening.
void AstroPanel::setPlaceEditing (bool on)
{
    placeEditing = on;
    locationPlate.setVisible (! on);
    placeEditor.setVisible (on);
    setButton.setVisible (on);

    if (on)
    {
        placeEditor.setText (processor.astro.getPlaceName(), false);

        if (placeEditor.isShowing())
            placeEditor.grabKeyboardFocus();

        placeEditor.selectAll();
    }
}

// The item IDs carry the choice back to applyPickedDate(): the day, the month from 1 to 12, or the
// year plus yearItemOffset. The current value is ticked. A part that is none of the three gives an
// empty menu.
juce::PopupMenu AstroPanel::makeDatePickerMenu (int part, int year, int month, int day)
{
    juce::PopupMenu menu;

    if (part == DateFlip::dayPart)
    {
        for (int d = 1; d <= daysInMonth (year, month); ++d)
            menu.addItem (d, juce::String (d), true, d == day);
    }
    else if (part == DateFlip::monthPart)
    {
        for (int m = 1; m <= 12; ++m)
            menu.addItem (m, monthNames[m - 1], true, m == month);
    }
    else if (part == DateFlip::yearPart)
    {
        // At most 150 years either way, cut off at the first and last year that can be typed. From
        // 2000 that is 1850 to 2150, where the range allows it.
        for (int y = juce::jmax (firstYear, year - 150); y <= juce::jmin (lastYear, year + 150); ++y)
            menu.addItem (y + yearItemOffset, juce::String (y), true, y == year);
    }

    return menu;
}

void AstroPanel::showDatePicker (int part)
{
    // This range test relies on the day being the lowest and the year the highest of three
    // neighbouring values.
    if (part < DateFlip::dayPart || part > DateFlip::yearPart)
        return;

    // The moment is noted as the menu opens, because the sky may move on while it is up. A pick
    // then changes one part of the date the user was looking at and keeps the others, with the
    // hour and the minute.
    PickedDate opened;
    opened.part = part;
    civilFromUtcMillis (processor.astro.getSkyTime(), opened.year, opened.month, opened.day, opened.hour, opened.minute);

    // Has to be formed just as the menu's IDs are, offset included, or the list would not open at
    // the current value.
    const int current = part == DateFlip::dayPart ? opened.day
                      : part == DateFlip::monthPart ? opened.month
                                                    : opened.year + yearItemOffset;

    const auto area = dateFlip.partBounds (part).toNearestInt();
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&dateFlip)
                             .withTargetScreenArea (dateFlip.localAreaToGlobal (area))
                             .withMinimumWidth (juce::jmax (72, area.getWidth()))
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (22)
                             .withInitiallySelectedItem (current)
                             .withItemThatMustBeVisible (current);

    // The menu outlives this call, and the page may be deleted while it is open. The safe pointer
    // is then null and the choice is dropped.
    juce::Component::SafePointer<AstroPanel> page (this);

    showMenu (makeDatePickerMenu (part, opened.year, opened.month, opened.day), options,
              [page, opened] (int result)
              {
                  if (auto* p = page.getComponent())
                      p->applyPickedDate (result, opened);
              });
}

void AstroPanel::showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult)
{
    // Returns at once. The result comes later on the message thread, and is 0 if the menu was
    // closed without a choice.
    menu.showMenuAsync (options, std::move (onResult));
}

void AstroPanel::applyPickedDate (int result, const PickedDate& opened)
{
    // Nothing chosen: the sky, the live switch and a held message stay as they are.
    if (result == 0)
        return;

    int year = opened.year, month = opened.month, day = opened.day;

    if (opened.part == DateFlip::dayPart)
        day = result;
    else if (opened.part == DateFlip::monthPart)
        month = juce::jlimit (1, 12, result);
    else
        year = juce::jlimit (firstYear, lastYear, result - yearItemOffset);

    // Must follow the change of month or year: the 31st of January with February picked becomes
    // the 28th, or the 29th in a leap year.
    day = juce::jlimit (1, daysInMonth (year, month), day);

    endStatusMessage();
    setLiveOff();
    processor.astro.setSkyTime (utcMillisFromCivil (year, month, day, opened.hour, opened.minute));
    updateReadouts();
}

void AstroPanel::parseMomentText()
{
    // Both refusals below return before anything is changed, so unreadable text leaves the sky and
    // the live switch as they were.
    const auto m = TypedSkyEntry::readMoment (dateEditor.getText());

    if (m.verdict == TypedSkyEntry::Moment::tooFewDateParts)
    {
        showStatus ("use YYYY-MM-DD HH:MM");
        return;
    }

    if (m.verdict == TypedSkyEntry::Moment::yearOutOfRange)
    {
        showStatus ("year out of range");
        return;
    }

    endStatusMessage();
    setLiveOff();
    const auto ms = utcMillisFromCivil (m.year, m.month, m.day, m.hour, m.minute);
    processor.astro.setSkyTime (ms);
    updateReadouts();

    // A day past its month's end runs on into the next, a number beyond its
    // range is held to it, and what follows a number is left out: the
    // status line says which moment the text was read as.
    if (! m.asWritten)
        showStatus ("read as " + formatSkyMoment (ms) + " UTC");
}

// Tries three readings in turn: coordinates, then the place atlas if it is loaded, then a request
// to the engine. The first two move the sky at once and return; the third is answered later
// through handlePlaceName().
void AstroPanel::applyPlaceText()
{
    const auto text = placeEditor.getText().trim();

    if (text.isEmpty())
        return;

    // Cleared first, so that a fault found in an earlier text is not reported with the answer to
    // this one.
    typedPlaceFault = {};
    double latitude = 0.0, longitude = 0.0;

    // Numbers outside the globe, such as 95, 10, do not stop here but go on to the searches; if
    // those fail too, the fault noted below explains why. A value that is not a number fails the
    // comparisons as well.
    if (TypedSkyEntry::readCoordinates (text, latitude, longitude)
        && latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0)
    {
        // The text as typed becomes the name of the place.
        processor.astro.relocate (latitude, longitude, text, true);
        updateReadouts();
        showStatus ("location set");
        return;
    }

    // Searched here only once the atlas and its index are there (the first
    // search builds the index, a tenth of a second): until then the engine
    // searches on its own thread.
    const auto place = searchLoadedPlaceAtlas (text);

    // No value means the atlas was not ready, and a value without found means it was searched in
    // vain. Both go on to the engine.
    if (place.has_value() && place->found)
    {
        processor.astro.relocate (place->latitude, place->longitude, place->displayName, true);
        updateReadouts();
        showStatus ("found: " + place->displayName);
        return;
    }

    // The engine looks (again) on its own thread and answers through
    // handlePlaceName, which then says what is wrong with coordinates.
    typedPlaceFault = TypedSkyEntry::coordinatesFault (text);
    processor.astro.requestGeocode (text);
}

void AstroPanel::handlePlaceName (bool found, const juce::String& name)
{
    // Taken and emptied in one step, whichever way the answer went, so a later failure for another
    // text does not repeat it.
    const auto fault = std::exchange (typedPlaceFault, {});

    // Only the editor is written here; the plate and the read-outs follow at the next refresh.
    if (found)
        placeEditor.setText (name, false);
    else
        showStatus (fault.isEmpty() ? juce::String ("location not found") : "location not found - " + fault);
}

void AstroPanel::locationSetFromMap()
{
    // Reads back a place the engine already has. It is written even while the editor holds the
    // focus, where updateReadouts() would leave it alone.
    placeEditor.setText (processor.astro.getPlaceName(), false);
    updateReadouts();
    showStatus ("location set from map");
}

//==============================================================================
// Wheel gestures

void AstroPanel::scrubDays (double days)
{
    // Must come before the conversion below, which is undefined for a value that is not a number.
    if (! std::isfinite (days))
        return;

    endStatusMessage();
    setLiveOff();

    // Held inside the moments a 64-bit count of milliseconds can carry.
    const double step = juce::jlimit (-9.0e18, 9.0e18, days * msPerDay);
    const auto t = processor.astro.getSkyTime();
    const auto delta = (std::int64_t) step;
    // Compared against the limit less the step, since adding first would itself overflow, which is
    // undefined for signed numbers.
    const bool overflows = delta > 0 ? t > std::numeric_limits<std::int64_t>::max() - delta
                                     : t < std::numeric_limits<std::int64_t>::min() - delta;

    // A step that does not fit is dropped whole, not cut down to the limit.
    processor.astro.setSkyTime (overflows ? t : t + delta);
    updateReadouts();
}

void AstroPanel::dragBody (int body, double longitudeDeg, bool bend)
{
    if (body < 0 || body >= SkyWheel::numBodies)
        return;

    const auto name = skyBodyName (body);

    // A bend displaces this one body and leaves the moment and the live switch alone. Without it,
    // the whole sky is moved to a time when the body stands at that longitude.
    if (bend)
    {
        processor.astro.setBodyLongitude (body, longitudeDeg);
        updateReadouts();
        // Shows the offset read back from the engine, not the longitude that was dragged to.
        showStatus (name + " displaced " + juce::String (processor.astro.bodyOffsetDeg[body].load())
                    + juce::String::fromUTF8 ("\xc2\xb0") + "  (double-click to restore)");
        return;
    }

    // Done before the search, so live is off even when no such moment is found.
    setLiveOff();
    const bool found = processor.astro.seekBodyLongitude (body, longitudeDeg);
    updateReadouts();
    showStatus (found ? name + " leads the sky through time"
                      : name + " can never stand there (hold " + SkyWheel::bendKeyName + " to bend reality)");
}

void AstroPanel::restoreBody (int body)
{
    if (body < 0 || body >= SkyWheel::numBodies)
        return;

    processor.astro.resetBodyOffset (body);
    updateReadouts();
    showStatus (skyBodyName (body) + " restored to the true sky");
}

//==============================================================================
// Masks

int AstroPanel::maskOf (const juce::OwnedArray<juce::TextButton>& buttons) const
{
    // Button i gives bit i: with buttons 0 and 3 lit the mask is 1 + 8 = 9.
    int mask = 0;

    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i]->getToggleState())
            mask |= 1 << i;

    return mask;
}

void AstroPanel::showMasks()
{
    // Each mask is copied once, so all its buttons show the same value even if it changes
    // meanwhile.
    const int locks = copySkyMask (processor.skyLockMask);
    const int feeds = copySkyMask (processor.skyFeedMask);

    // Set without a notification: this only shows the mask and must not pass for a click, which
    // would write it back.
    for (int i = 0; i < lockButtons.size(); ++i)
        lockButtons[i]->setToggleState (! isSkyMaskBitClear (locks, i), juce::dontSendNotification);

    for (int i = 0; i < feedButtons.size(); ++i)
        feedButtons[i]->setToggleState (! isSkyMaskBitClear (feeds, i), juce::dontSendNotification);
}

void AstroPanel::lockClicked()
{
    endStatusMessage();
    // The mask is built anew from all the buttons, not by flipping one bit, so what they show is
    // what the processor gets.
    processor.setSkyLockMask (maskOf (lockButtons));
}

void AstroPanel::allLocksClicked()
{
    endStatusMessage();

    // A full set of locks is cleared; anything less becomes a full set.
    const bool on = copySkyMask (processor.skyLockMask) != allLocks;

    // The buttons are set quietly and lockClicked() then writes the mask once, not once for each
    // lock.
    for (auto* button : lockButtons)
        button->setToggleState (on, juce::dontSendNotification);

    lockClicked();
}

void AstroPanel::feedClicked (int bit)
{
    processor.setSkyFeedMask (maskOf (feedButtons));

    const auto* button = feedButtons[bit];
    // The new message takes the place of any held one, so no endStatusMessage() is needed here.
    // The bit is also the index of the button and its tooltip.
    showStatus (button->getButtonText() + (button->getToggleState() ? " feed ON:  " : " feed OFF:  ") + feedTooltips[bit]);
}

//==============================================================================
// Sky presets

void AstroPanel::refreshSkyPresetList()
{
    skyPresetFiles = listSkyPresets();
    // Cleared quietly, because onChange loads a preset. The selection is lost with it, so after
    // each refresh the user has to choose again before deleting.
    skyPresetBox.clear (juce::dontSendNotification);

    // An item's ID is its file's index plus 1, as JUCE's combo box keeps 0 for no selection. A
    // file without a name is left out but still uses up its index, so the other IDs go on
    // matching.
    for (int i = 0; i < skyPresetFiles.size(); ++i)
    {
        const auto name = skyPresetName (skyPresetFiles.getReference (i));

        if (name.isNotEmpty())
            skyPresetBox.addItem (name, i + 1);
    }
}

juce::File AstroPanel::selectedSkyPresetFile() const
{
    // With nothing selected the ID is 0 and the index -1, which gives the empty file that the
    // callers test for.
    const int index = skyPresetBox.getSelectedId() - 1;
    return juce::isPositiveAndBelow (index, skyPresetFiles.size()) ? skyPresetFiles[index] : juce::File();
}

void AstroPanel::saveCurrentSky()
{
    // The same copy is named and saved, so the name fits the sky in the file even if the engine
    // moves on meanwhile.
    const auto sky = processor.astro.getState();

    // The name is the place and the minute: saved again at the same place
    // within the same minute, the preset is replaced by the newer sky.
    const auto name = defaultSkyPresetName (sky);

    if (name.isEmpty())
        return;

    if (const auto saved = saveSkyPreset (sky, name); ! saved)
    {
        showStatus ("sky not saved - " + saved.problem + "; " + WriteOutcome::keptText (skyPresetFileFor (name)));
        return;
    }

    refreshSkyPresetList();
    showStatus ("saved: " + name);
}

void AstroPanel::loadSelectedSkyPreset()
{
    const auto file = selectedSkyPresetFile();

    if (file == juce::File())
        return;

    AstroState state;

    // Read into a state of its own first, so a file that cannot be loaded leaves the sky and the
    // live switch untouched.
    if (! loadSkyPreset (file, state))
        return;

    endStatusMessage();
    setLiveOff();
    processor.astro.restoreSky (state);
    placeEditor.setText (state.locationName, false);
    updateReadouts();
}

void AstroPanel::deleteSelectedSkyPreset()
{
    const auto file = selectedSkyPresetFile();

    if (file == juce::File())
    {
        showStatus ("choose a sky preset first, then X deletes it");
        return;
    }

    // A saved sky is the user's own work and the button sits beside the
    // list: one click only asks.
    juce::PopupMenu menu;
    menu.addSectionHeader (skyPresetName (file));
    menu.addItem (deletePresetItem, "Delete this sky preset");
    menu.addItem (keepPresetItem, "Keep it");

    // Under the row of the list and the button, as wide as the row.
    const auto row = skyPresetBox.getBounds().getUnion (deletePresetButton.getBounds());
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&deletePresetButton)
                             .withTargetScreenArea (localAreaToGlobal (row))
                             .withMinimumWidth (row.getWidth())
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (22);

    juce::Component::SafePointer<AstroPanel> page (this);

    // The file is captured by value: whatever happens to the list or its selection while the menu
    // is open, the preset that was asked about is the one deleted.
    showMenu (std::move (menu), options, [page, file] (int result)
    {
        // Closing the menu gives 0 and keeping gives its own ID; neither deletes anything.
        if (auto* p = page.getComponent(); p != nullptr && result == deletePresetItem)
            p->deleteSkyPresetConfirmed (file);
    });
}

void AstroPanel::deleteSkyPresetConfirmed (const juce::File& file)
{
    const auto name = skyPresetName (file);
    bool trashed = false;

    if (! deleteSkyPreset (file, &trashed))
    {
        showStatus ("sky preset not deleted: " + name + (file.exists() ? "" : " (it is no longer there)"));
        // Rebuilt after a failure too, so that a preset whose file has already gone leaves the
        // list.
        refreshSkyPresetList();
        return;
    }

    refreshSkyPresetList();
    showStatus ((trashed ? "sky preset moved to the trash: " : "sky preset deleted: ") + name);
}

/*
 * Leads the listener through a fixed list of steps, each of which changes the sky, the place or a
 * setting through the host's callbacks and then asks for something to be played. buildSteps()
 * fills the list once, with the behaviour of each step held in callbacks that capture the tour.
 * start() saves the user's state before showStep() runs a step's onEnter; from then on each timer
 * tick runs onTick, isDone and ranges in that order and passes the outcome to the card. The card's
 * buttons call back into showStep() and finish(), and finish() puts the saved state back. The
 * overlay itself paints a dashed outline round the area a step speaks of, and a line to it from
 * the card.
 */
#include "views/Tour.h"

#include "engine/SkyDrive.h"
#include "toolkit/Theme.h"
#include "toolkit/ViewClock.h"
#include "views/SkyWheel.h"
#include "world/CivilDate.h"
#include "world/SkyDerivations.h"
#include "world/SkyFeatures.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// 12 x 3600 x 1000 ms: how far the sky's moment must move, either way, for the wheel step to count
// as done.
constexpr int64_t twelveHoursMs = 43200000;
// The five lowest bits, 1 + 2 + 4 + 8 + 16, so every feed is on.
constexpr int allFeeds = 31;
// One of the bits within allFeeds; the feeds step toggles it and leaves the others as they are.
constexpr int skyFeedBit = 2;
// A bit of the lock mask, which is separate from the feed mask.
constexpr int reverbLockBit = 256;

// The card's margins and rows.
constexpr int marginX = 14, marginY = 12;
// The height of the button row. paintBars() counts on this plus the gap of 8 above the buttons
// through its own constant 32, so the two must change together.
constexpr int rowHeight = 24;
constexpr int barRowHeight = 17;
constexpr int barBlockPadding = 6;

// Indexed by the body numbers an AlignmentResult carries, so the order matters.
const char* const bodyNames[] { "Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune" };
// Indexed by aspect type: the alignment steps pass 4 for the opposition, 2 for the square and 3
// for the trine, so reordering the words would mislabel them.
const char* const aspectWords[] { "conjunct", "sextile", "square", "trine", "opposite" };
const char* const monthNames[] { "January", "February", "March", "April", "May", "June", "July",
                                 "August", "September", "October", "November", "December" };

// Brings a longitude or a difference of longitudes into -180..180 by whole turns: 210 becomes
// -150. Both 180 and -180 are left as they are.
double wrapLongitude (double x)
{
    while (x > 180.0)
        x -= 360.0;
    while (x < -180.0)
        x += 360.0;
    return x;
}

// Keeps sizes and positions from going below zero when the card is smaller than its margins and
// rows.
int nonNegative (int v) { return std::max (0, v); }

// Three bars take 17 x 3 + 6 = 57 pixels. With no bars the padding goes too, so that the prompt
// moves down to the buttons.
int barBlockHeight (size_t count)
{
    return count == 0 ? 0 : barRowHeight * (int) count + barBlockPadding;
}
} // namespace

//==============================================================================
Tour::Tour (Host&& h) : host (std::move (h)), card (*this)
{
    // Clicks pass through the overlay to the map, the wheel and the buttons beneath, which the
    // steps ask the listener to use, while the card's own buttons still receive theirs.
    setInterceptsMouseClicks (false, true);
    setOpaque (false);

    // Whatever its siblings bring forward while it runs (the orrery's sky and
    // map, the network card, the keys label), the overlay stays in front.
    setAlwaysOnTop (true);
    // Added without being shown; start() makes it visible.
    addChildComponent (card);
    buildSteps();
    setVisible (false);
}

Tour::~Tour()
{
    stopTimer();
}

double Tour::nowSeconds()
{
    return ViewClock::nowMs() / 1000.0;
}

// Counted from the moment showStep() set, before the step's onEnter ran. onTick gets the same
// measure.
double Tour::secondsInStep() const
{
    return nowSeconds() - stepStartSeconds;
}

void Tour::start()
{
    // A second start would save the tour's own changes as if they were the user's state.
    if (running)
        return;

    running = true;

    // Comes before anything is read or changed. finish() answers it with returnUserState and, at
    // the very end, releaseUserState.
    if (host.holdUserState)
        host.holdUserState();

    if (host.leaveOrreryView)
        host.leaveOrreryView();

    // Everything the steps may change is read here, before showStep() can run an onEnter.
    const auto sky = host.getSkyState();
    savedLatitude = sky.latitude;
    savedLongitude = sky.longitude;
    savedPlaceName = sky.locationName;
    savedMoment = host.getSkyTime();
    // Without this callback the tour takes it that the sky was not following the present, and
    // finish() goes back to the saved moment.
    savedFollowsNow = host.followsNow ? host.followsNow() : false;
    savedFeedMask = host.getFeedMask();
    savedLockMask = host.getLockMask();
    savedInfluence = host.getInfluence();
    savedReverbMode = host.getReverbMode();

    setVisible (true);
    toFront (false);
    card.setVisible (true);
    // Fetches the card's bounds from the host even when the overlay's own size has not changed
    // since it was last shown.
    resized();
    showStep (0);
    startTimer (timerIntervalMs);
}

void Tour::finish()
{
    // Without a start there are no saved values to put back, and after a first finish they may be
    // out of date.
    if (! running)
        return;

    // The ticks end before the values go back, so that no onTick, such as the influence sweep, can
    // write over them.
    stopTimer();
    running = false;

    if (host.returnUserState)
        host.returnUserState();

    // These follow returnUserState, so the values saved at the start have the last word over the
    // tour's masks, influence, reverb and place.
    host.setFeedMask (savedFeedMask);
    host.setLockMask (savedLockMask);
    host.setInfluence (savedInfluence);
    host.setReverbMode (savedReverbMode);
    host.setLocation (savedLatitude, savedLongitude, savedPlaceName);

    // A sky that followed the present goes back to following it, not to the moment the tour began.
    // If the host has no goLive, the saved moment is used after all.
    if (savedFollowsNow && host.goLive)
        host.goLive();
    else
        host.setSkyTime (savedMoment);

    // Comes last, once all the saved values are back in place.
    if (host.releaseUserState)
        host.releaseUserState();

    host.showStatus ("tour over - the world is yours");
    card.setVisible (false);
    setVisible (false);
    // Marks that no step is shown; refreshCardTexts(), timerCallback() and paint() all test for
    // it.
    current = -1;
}

// Enters a step, forwards or back. The order matters: the state left by the previous step is
// cleared first, then onEnter changes the world, and after that the card is filled from the
// result. An index outside the list is ignored, so nothing changes if the first step is asked for
// the one before it.
void Tour::showStep (int index)
{
    if (index < 0 || index >= getNumSteps())
        return;

    // Set before onEnter, since applyAlignment() refreshes the card's texts from the current step
    // while onEnter is still running.
    current = index;
    // Cleared before onEnter, which may set new ones; clearing them afterwards would lose the
    // alignment's names and date.
    titleOverride.clear();
    bodyOverride.clear();
    stepStartSeconds = nowSeconds();
    // The first tick decides afresh whether the step is done.
    card.done = false;

    const auto& step = steps[(size_t) index];
    if (step.onEnter)
        step.onEnter();

    card.header.setText (juce::String (juce::CharPointer_UTF8 ("tour \xc2\xb7 step ")) + juce::String (index + 1) + " of "
                             + juce::String (getNumSteps()),
                         juce::dontSendNotification);
    refreshCardTexts();
    card.prompt.setText (step.prompt, juce::dontSendNotification);

    // Asked for after onEnter, so the bars show the new sky at once. A step without bars gets an
    // empty list, which also clears those of the step before.
    card.ranges = step.ranges ? step.ranges() : std::vector<Range>();

    card.backButton.setEnabled (index > 0);
    const juce::String forward (index + 1 < getNumSteps() ? "NEXT" : "FINISH");
    if (card.nextButton.getButtonText() != forward)
    {
        card.nextButton.setButtonText (forward);
        card.nextButton.repaint();
    }

    // Called directly because the layout depends on the number of bars, which can change while the
    // card's bounds stay the same.
    card.resized();
    card.repaint();
    // The overlay is repainted too, as the outlined area may differ from the last step's.
    repaint();
}

// Shows the override texts where onEnter has set them, and otherwise the step's own.
void Tour::refreshCardTexts()
{
    if (current < 0)
        return;

    const auto& step = steps[(size_t) current];
    card.title.setText (titleOverride.isNotEmpty() ? titleOverride : step.title, juce::dontSendNotification);
    card.body.setText (bodyOverride.isNotEmpty() ? bodyOverride : step.body, juce::dontSendNotification);
}

// Runs onTick first, so that isDone and the bars read the settings it has just changed.
void Tour::timerCallback()
{
    if (! running || current < 0)
        return;

    const auto& step = steps[(size_t) current];
    const double t = secondsInStep();

    if (step.onTick)
        step.onTick (t);

    // A step with no rule counts as done from its first tick. Done is not a latch: in a step that
    // waits for sound the mark goes away again when the sound stops. It does not hold back the
    // NEXT button either.
    const bool done = ! step.isDone || step.isDone();
    if (done != card.done)
    {
        card.done = done;
        card.repaint();
    }

    // The bars repaint when what they show moved, not on every tick.
    if (step.ranges)
    {
        auto ranges = step.ranges();
        // Exact comparison of the floats is enough, since unchanged inputs give the same results
        // again, and any change at all should show.
        const auto same = [] (const Range& a, const Range& b)
        {
            return a.label == b.label && a.unit == b.unit && a.lo == b.lo && a.hi == b.hi && a.value == b.value;
        };

        if (! std::equal (ranges.begin(), ranges.end(), card.ranges.begin(), card.ranges.end(), same))
        {
            // No new layout is needed: each of the bar methods returns a fixed number of bars, so
            // a step's count does not change from tick to tick.
            card.ranges = std::move (ranges);
            card.repaint();
        }
    }
}

void Tour::resized()
{
    if (host.getCardBounds)
        card.setBounds (host.getCardBounds());
}

void Tour::lookAndFeelChanged()
{
    // The labels keep their fonts and colours, so these must be set again; what the card paints
    // itself reads the palette at each paint.
    card.restyle();
    repaint();
}

void Tour::paint (juce::Graphics& g)
{
    if (! running || current < 0 || ! host.getTargetBounds)
        return;

    // Steps about the tour as a whole, marked "plate", point at nothing and get no outline.
    const auto& anchor = steps[(size_t) current].anchor;
    if (anchor.isEmpty() || anchor == "plate")
        return;

    // Used together with the card's bounds below, so the host must give it in the overlay's own
    // coordinates. An empty area draws nothing.
    const auto r = host.getTargetBounds (anchor);
    if (r.getWidth() <= 0 || r.getHeight() <= 0)
        return;

    const auto accent = getPalette()[6];

    juce::Path outline;
    // Five pixels beyond the area on each side, hence 10 more in width and height; the line's end
    // below uses the same margin.
    outline.addRectangle ((float) r.getX() - 5.0f, (float) r.getY() - 5.0f,
                          (float) std::max (0, r.getWidth() + 10), (float) std::max (0, r.getHeight() + 10));

    juce::Path dashed;
    const float dashes[] { 4.0f, 3.0f };
    juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (accent);
    g.fillPath (dashed);

    // From the card's edge nearest the area to the outline's edge nearest
    // that point.
    const auto cardArea = card.getBounds().toFloat();
    const auto centre = r.toFloat().getCentre();
    // Clamping a point to a rectangle gives the rectangle's nearest point. With the card over x
    // 100..400, y 200..350 and an area of 450..550 by 60..100, the centre (500, 80) gives p1 (400,
    // 200), and the grown area 445..555 by 55..105 then gives p2 (445, 105). If the centre lies
    // under the card, both points are that centre and just the dot is left.
    const juce::Point<float> p1 (juce::jlimit (cardArea.getX(), cardArea.getRight(), centre.x),
                                 juce::jlimit (cardArea.getY(), cardArea.getBottom(), centre.y));
    const auto grown = r.toFloat().expanded (5.0f);
    const juce::Point<float> p2 (juce::jlimit (grown.getX(), grown.getRight(), p1.x),
                                 juce::jlimit (grown.getY(), grown.getBottom(), p1.y));

    g.drawLine ({ p1, p2 }, 1.0f);
    g.fillEllipse (p2.x - 3.0f, p2.y - 3.0f, 6.0f, 6.0f);
}

//==============================================================================
bool Tour::sounding() const
{
    // Without the callback nothing ever counts as sounding; the steps can still be passed with
    // NEXT.
    return host.isSounding ? host.isSounding() : false;
}

// The factor by which the bars scale their pushes, held to 0..2, the span the influence step
// sweeps.
float Tour::influenceFactor() const
{
    return juce::jlimit (0.0f, 2.0f, host.getInfluence());
}

// Applies the feed mask to the signals, so the bars follow the feeds as they are switched.
void Tour::currentSkySignals (float (&signals)[numSkySignals]) const
{
    toFeatureVector (host.getSkyState(), signals);
    applyFeedMask (signals, host.getFeedMask());
}

// One bar whose ends are the filter's push with the Sun's height signal at 0 and at 1, all else as
// it is now. The height adds 2.8 x (height - 0.35), which is -0.98 at 0 and +1.82 at 1. With no
// wind or cloud, influence 1 and a height of 0.5, the bar runs from -0.98 to 1.82 and the value is
// 0.42 octaves.
std::vector<Tour::Range> Tour::filterBar() const
{
    float s[numSkySignals];
    currentSkySignals (s);
    const float d = influenceFactor();
    const float f0 = 1.8f * s[skySolarWind] - 0.7f * s[skyCloud];

    return { { "filter", (f0 - 0.98f) * d, (f0 + 1.82f) * d, (f0 + 2.8f * (s[skySunAlt] - 0.35f)) * d, " oct" } };
}

// Here the ends are the pushes at a tension of 0 and of 1. With tension 0.5, flux 0.4 and
// influence 1, detune stands at 16 of 0..32 cents, and resonance at 0.8 + 1.25 = 2.05 of 0.8..3.3.
std::vector<Tour::Range> Tour::detuneAndResonanceBars() const
{
    float s[numSkySignals];
    currentSkySignals (s);
    const float d = influenceFactor();
    const float tension = s[skyTension], flux = s[skyF107];

    return { { "detune", 0.0f, 32.0f * d, 32.0f * tension * d, " c" },
             { "resonance", 2.0f * flux * d, (2.0f * flux + 2.5f) * d, (2.0f * flux + 2.5f * tension) * d, {} } };
}

// Unlike the other bars, these run over influence from 0 to 2, so the ends hold still while the
// influence step moves the value along them.
std::vector<Tour::Range> Tour::filterDetuneAndDriftBars() const
{
    float s[numSkySignals];
    currentSkySignals (s);
    const float d = influenceFactor();
    const float tension = s[skyTension];
    const float f = 1.8f * s[skySolarWind] - 0.7f * s[skyCloud] + 2.8f * (s[skySunAlt] - 0.35f);
    const float drift = 2.5f * s[skyKp] - 0.5f + 1.2f * tension;

    // A push may be negative, so min and max put the ends in order: a filter push of -0.5 gives
    // the range -1..0. Drift is a factor that rests at 1 instead of 0: a push of 1.1 gives the
    // range 1..3.2, with the value at 2.1 when influence is 1.
    return { { "filter", std::min (2.0f * f, 0.0f), std::max (2.0f * f, 0.0f), f * d, " oct" },
             { "detune", 0.0f, 64.0f * tension, 32.0f * tension * d, " c" },
             { "drift", std::min (2.0f * drift + 1.0f, 1.0f), std::max (2.0f * drift + 1.0f, 1.0f), drift * d + 1.0f, " x" } };
}

// Puts the listener on the equator at an angle east of the meridian the Sun stands over: 0 is
// noon, 90 is sunset and 180 midnight, since places further east are later in their day. With the
// Sun over longitude 120, sunset is at 210, which wraps to -150. The sky's moment is left alone.
void Tour::placeOnEquator (double degreesFromNoon, const juce::String& name, const juce::String& status)
{
    double declination = 0.0, subsolarLongitude = 0.0;
    sunDeclinationAndHourAngle (host.getSkyTime(), declination, subsolarLongitude);
    host.setLocation (0.0, wrapLongitude (subsolarLongitude + degreesFromNoon), name);
    host.showStatus (status);
}

//==============================================================================
juce::String Tour::bodyName (int index)
{
    // A number outside the table gives "?" instead of reading past its end.
    return index >= 0 && index < (int) std::size (bodyNames) ? bodyNames[index] : "?";
}

juce::String Tour::aspectWord (int type)
{
    return type >= 0 && type < (int) std::size (aspectWords) ? aspectWords[type] : "?";
}

juce::String Tour::formatUtc (int64_t utcMs)
{
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0;
    civilFromUtcMillis (utcMs, year, month, day, hour, minute);

    // The month is held to 1..12 before it is used as an index.
    return juce::String (day) + " " + monthNames[juce::jlimit (1, 12, month) - 1] + " " + juce::String (year)
           + ", " + twoDigits (hour) + ":" + twoDigits (minute) + " UTC";
}

// Builds a step that moves the sky to the next alignment of one type when it is entered. The text
// is captured as well, because applyAlignment() puts the date in front of it.
Tour::Step Tour::makeAlignmentStep (const juce::String& title, int aspectType, const juce::String& body)
{
    Step step;
    step.title = title;
    step.body = body;
    step.prompt = "Play a chord and hold it.";
    step.anchor = "wheel";
    step.isDone = [this] { return sounding(); };
    step.ranges = [this] { return detuneAndResonanceBars(); };

    // The search starts from the sky's moment, so that each alignment step
    // goes on from where the one before it left the sky.
    step.onEnter = [this, aspectType, body]
    {
        applyAlignment (aspectType, body, findNextAlignment (host.getSkyState(), aspectType));
    };

    return step;
}

// Moves the sky to the alignment found and names its two bodies in the title. When none is found,
// the sky stays where it is, the step keeps its own title, and the body says so.
void Tour::applyAlignment (int aspectType, const juce::String& body, const AlignmentResult& result)
{
    if (result.found)
    {
        host.setSkyTime (result.moment);
        titleOverride = bodyName (result.bodyA) + " " + aspectWord (aspectType) + " " + bodyName (result.bodyB);
        bodyOverride = formatUtc (result.moment) + ". " + body + " The red line across the wheel is this alignment.";
    }
    else
    {
        bodyOverride = "There is no such alignment in the coming year. " + body;
    }

    refreshCardTexts();
    card.repaint();
}

//==============================================================================
void Tour::buildSteps()
{
    steps.clear();
    // One place for each step, a number the welcome text also states in words, so adding or
    // removing a step means changing that text. With the room set aside, the reference that add()
    // returns is not upset by a reallocation.
    steps.reserve (16);

    const auto soundingRule = [this] { return sounding(); };
    const auto filter = [this] { return filterBar(); };

    // A step with its texts; the caller adds the callbacks before the next.
    const auto add = [this] (const juce::String& title, const juce::String& body, const juce::String& prompt,
                             const juce::String& anchor) -> Step&
    {
        Step s;
        s.title = title;
        s.body = body;
        s.prompt = prompt;
        s.anchor = anchor;
        steps.push_back (std::move (s));
        return steps.back();
    };

    // The listener on the equator at an hour of the Sun, the filter bar
    // showing what its height does.
    const auto equator = [&] (const char* title, const char* body, const char* prompt, double degreesFromNoon,
                              const char* place, const char* status)
    {
        auto& s = add (title, body, prompt, "map");
        // Copies of the arguments are captured, not references, because the callback runs long
        // after buildSteps() has returned. The two texts are kept as bare pointers, so they must
        // be string literals.
        s.onEnter = [this, degreesFromNoon, place, status] { placeOnEquator (degreesFromNoon, place, status); };
        s.isDone = soundingRule;
        s.ranges = filter;
    };

    // A place whose world sounds are raised every four seconds, at once
    // when the step shows.
    const auto worldPlace = [&] (const char* title, const char* body, const char* prompt, double latitude,
                                 double longitude, const char* place, const char* status,
                                 std::function<void (double)> boost)
    {
        auto& s = add (title, body, prompt, "map");
        s.onEnter = [this, latitude, longitude, place, status]
        {
            host.setLocation (latitude, longitude, place);
            // Any time over 4 seconds before zero makes the first tick fire: 0 - (-10) is more
            // than 4. It has to be reset at each entry, or a leftover time from an earlier place
            // would delay the first sounds.
            eventClock = -10.0;
            host.showStatus (status);
        };
        s.isDone = soundingRule;
        s.onTick = [this, boost] (double t)
        {
            if (t - eventClock > 4.0)
            {
                // The next wait counts from the tick that fired, so the gap is four seconds plus
                // whatever is left until the next tick.
                eventClock = t;
                boost (t);
            }
        };
    };

    add ("Welcome to the tour",
         "Sixteen short steps. At each one the tour changes where you are, or when it is, and then asks you to play so "
         "you can hear the difference. Nothing is lost: your location, your moment and your settings all come back when "
         "you leave.",
         "Press NEXT to begin. Escape leaves at any time.", "plate");

    {
        auto& s = add ("Starting from a clean sound",
                       juce::String ("The tour loads the default sound and lets every part of the world reach it: all "
                                     "feeds on, no locks, Influence at one, the Cavity reverb. Your own sound is one ")
                           + "Ctrl" + "-Z away.",
                       "Play a chord and remember how it sounds.", "plate");
        // The patch comes first and the feeds, locks, influence and reverb after it, so the step's
        // own settings hold whatever the patch brings.
        s.onEnter = [this]
        {
            host.showPage (0);
            host.initialisePatch();
            host.setFeedMask (allFeeds);
            host.setLockMask (0);
            host.setInfluence (1.0f);
            host.setReverbMode (1);
        };
        s.isDone = soundingRule;
    }

    equator ("Noon on the equator",
             "You now stand right under the Sun. A high Sun opens the filter, so the sound is bright. Daylight also damps "
             "the reverb, so it is short and dry. The bar below shows how far the Sun's height can move the filter, from "
             "midnight to noon.",
             "Play the same chord. Bright and dry.", 0.0, "the equator at noon", "tour: noon on the equator");
    equator ("Midnight, on the far side of the world",
             "The same moment, on the opposite side of the planet. With the Sun below the horizon the filter closes and "
             "the reverb opens wide. No knob has moved. Only where you stand.",
             "Play the same chord. Dark and vast.", 180.0, "the equator at midnight", "tour: midnight on the equator");
    equator ("Sunset",
             "Now the Sun sits on the horizon. Half of the reverb is in daylight and half in night, so the left and right "
             "sides decay differently.",
             "Hold one note and listen to the stereo width.", 90.0, "the equator at sunset", "tour: sunset");

    {
        auto& s = add ("Your turn on the map",
                       "Click anywhere on the map while you play. The line under the wheel that begins with \"sky drive\" "
                       "prints the push in numbers as you move.",
                       "Move yourself somewhere on the map.", "map");
        // Remembers where the step begins, so that any later move is measured from here.
        s.onEnter = [this]
        {
            const auto sky = host.getSkyState();
            mapStartLatitude = sky.latitude;
            mapStartLongitude = sky.longitude;
        };
        // Done when either coordinate has moved by more than a degree. The difference of
        // longitudes is wrapped so that crossing the date line counts as the small step it is:
        // from 179.5 to -179.8 is -359.3, which wraps to 0.7 and is not yet enough.
        s.isDone = [this]
        {
            const auto sky = host.getSkyState();
            return std::abs (sky.latitude - mapStartLatitude) > 1.0
                   || std::abs (wrapLongitude (sky.longitude - mapStartLongitude)) > 1.0;
        };
        s.ranges = filter;
    }

    worldPlace ("Tokyo: a shaking ground",
                "Where the Earth is restless, a low rumble sits under the sound and quakes arrive as thumps. The QUAKE "
                "feed switches this on and off. The QUAKE fader on the WORLD page sets how loud it is.",
                "Play low notes and let them ring.", 35.68, 139.69, "Tokyo", "tour: a shaking ground",
                [this] (double) { host.boostWorld (0.0f, 0.85f, 0.0f); });
    // Rain at every firing; the storm only with the first, which comes at once.
    worldPlace ("Singapore: a rainy coast",
                "Rain becomes a ringing texture under the sound. Clouds soften the reverb. A storm overhead rolls "
                "thunder, near or far. The WX feed switches this on and off. The RAIN and STORM faders on the WORLD "
                "page set how loud.",
                "Play a chord and listen underneath it.", 1.35, 103.82, "Singapore", "tour: a rainy coast",
                [this] (double t) { host.boostWorld (0.85f, 0.0f, t < 1.0 ? 0.9f : 0.0f); });

    steps.push_back (makeAlignmentStep ("The next opposition", 4,
                                        "An opposition is the sky at its most tense. It raises resonance, detunes the "
                                        "second oscillator and deepens drift."));
    steps.push_back (makeAlignmentStep ("The next square", 2,
                                        "A square is tension too, sharper and briefer than an opposition. Resonance and "
                                        "detune rise with its strength."));
    steps.push_back (makeAlignmentStep ("The next trine", 3,
                                        "A trine is the sky at ease. It widens the reverb and steadies the drift."));

    {
        auto& s = add ("Your turn on the wheel",
                       juce::String ("Drag any planet around the wheel. The sky jumps to the real date when that planet was "
                                     "there. Hold ")
                           + SkyWheel::bendKeyName
                           + " while dragging to bend it into an impossible sky instead. Double-click a planet to put it back.",
                       "Drag a planet until the sky changes.", "wheel");
        s.onEnter = [this] { wheelStartMoment = host.getSkyTime(); };
        // Either result of a drag counts: a body bent more than half a degree from its real place,
        // or a sky moved by more than twelve hours. The ordinary passing of time during the step
        // stays far below that.
        s.isDone = [this]
        {
            const auto sky = host.getSkyState();
            for (double offset : sky.bodyOffsetDeg)
                if (std::abs (offset) > 0.5)
                    return true;

            const auto moved = host.getSkyTime() - wheelStartMoment;
            return moved > twelveHoursMs || moved < -twelveHoursMs;
        };
        s.ranges = [this] { return detuneAndResonanceBars(); };
    }
    {
        auto& s = add ("Feeds: what is allowed in",
                       "Each FEEDS button is one source of influence. SUN is space weather. SKY is the planets. WX is the "
                       "weather. EARTH is tides and magnetism. QUAKE is tremors. The tour is switching SKY off and on "
                       "every two seconds.",
                       "Hold a chord and listen for the change.", "feeds");
        s.onEnter = [this] { host.setFeedMask (allFeeds); };
        // Waits until the switching is over as well as for sound, so that the whole comparison has
        // been offered.
        s.isDone = [this] { return sounding() && secondsInStep() > 8.0; };
        s.ranges = [this] { return filterDetuneAndDriftBars(); };
        // SKY on for 0-2 s, off 2-4 s, on 4-6 s, off 6-8 s, then on for good.
        s.onTick = [this] (double t)
        {
            const bool skyOn = ((int) std::floor (t / 2.0)) % 2 == 0 || t > 8.0;
            // The mask is read afresh at each tick and one bit of it changed, so feeds the
            // listener switches meanwhile keep their state. The host is called when the bit really
            // changes, not on every tick.
            const int mask = host.getFeedMask();
            const int wanted = skyOn ? (mask | skyFeedBit) : (mask & ~skyFeedBit);
            if (wanted != mask)
                host.setFeedMask (wanted);
        };
    }
    {
        auto& s = add ("Influence: how hard the sky pushes",
                       "One slider scales every push at once: nothing at zero, normal at one, double at two. The tour is "
                       "sweeping it up to two and back down over twelve seconds.",
                       "Hold a chord through the sweep.", "influence");
        // Half a second past the end of the sweep, and the one timed step that does not ask for
        // sound.
        s.isDone = [this] { return secondsInStep() > 12.5; };
        s.ranges = [this] { return filterDetuneAndDriftBars(); };
        s.onTick = [this] (double t)
        {
            // Up for six seconds and down for six, then normal: 3 s gives 1, 6 s gives 2, 9 s
            // gives 1 again, and from 12 s on it is held at 1.
            const double target = t < 6.0 ? t / 6.0 * 2.0 : (t < 12.0 ? 2.0 - (t - 6.0) / 6.0 * 2.0 : 1.0);
            // Differences up to 0.01 are left alone, so a settled value is not sent again at every
            // tick.
            if (std::abs (target - (double) host.getInfluence()) > 0.01)
                host.setInfluence ((float) target);
        };
    }
    {
        auto& s = add ("Locks: what the sky may not touch",
                       "A lit LOCKS button shields one part of the sound from the sky. The tour is locking and unlocking "
                       "the reverb every two seconds. While it is locked, the reverb ignores day and night.",
                       "Hold a chord and listen for the change.", "locks");
        s.onEnter = [this] { host.setLockMask (0); };
        s.isDone = [this] { return sounding() && secondsInStep() > 8.0; };
        // The reverb locked for 2-4 s and 6-8 s.
        s.onTick = [this] (double t)
        {
            // Odd pairs of seconds are locked: 3 s gives 1, locked, and 5 s gives 2, open. The
            // limit of 8 s keeps later odd pairs, such as 11 s, open as well.
            const bool locked = ((int) std::floor (t / 2.0)) % 2 == 1 && t < 8.0;
            const int mask = host.getLockMask();
            const int wanted = locked ? (mask | reverbLockBit) : (mask & ~reverbLockBit);
            if (wanted != mask)
                host.setLockMask (wanted);
        };
    }

    add ("The world is yours",
         "SAMPLE NOW returns you to the present. LIVE keeps following the sky as it turns. Every preset is a sound and a "
         "moment together. When you press FINISH, your location, your moment and your settings come back.",
         "Press FINISH.", "plate");
}

//==============================================================================
Tour::Card::Card (Tour& owner) : tour (owner)
{
    for (auto* label : { &header, &title, &body, &prompt })
    {
        // The texts take no clicks, so they never stand in the way of the mouse.
        label->setInterceptsMouseClicks (false, false);
        label->setBorderSize ({});
        addAndMakeVisible (*label);
    }

    header.setJustificationType (juce::Justification::centredLeft);
    title.setJustificationType (juce::Justification::centredLeft);
    prompt.setJustificationType (juce::Justification::centredLeft);
    body.setJustificationType (juce::Justification::topLeft);

    // The keyboard focus stays with the window, so that the computer
    // keyboard keeps playing while the card is used.
    for (auto* button : { &closeButton, &backButton, &nextButton })
    {
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    backButton.onClick = [this] { tour.showStep (tour.getCurrentStep() - 1); };
    nextButton.onClick = [this]
    {
        // On the last step this button reads FINISH, and the same test as in showStep() decides
        // that it ends the tour.
        if (tour.getCurrentStep() + 1 < tour.getNumSteps())
            tour.showStep (tour.getCurrentStep() + 1);
        else
            tour.finish();
    };
    closeButton.onClick = [this] { tour.finish(); };

    restyle();
}

void Tour::Card::restyle()
{
    const auto& palette = getPalette();

    header.setFont (makeCapsFont (11.5f).withExtraKerningFactor (0.14f));
    header.setColour (juce::Label::textColourId, palette[6]);
    title.setFont (makeRomanFont (17.0f));
    title.setColour (juce::Label::textColourId, palette[3]);
    body.setFont (makeTextFont (13.5f));
    body.setColour (juce::Label::textColourId, palette[3]);
    prompt.setFont (makeItalicFont (13.5f));
    prompt.setColour (juce::Label::textColourId, palette[6]);
}

// Lays the header and title down from the top, and the buttons, bars and prompt up from the
// bottom; the body takes what is left. On a card 360 x 300 with one bar, the buttons start at 264,
// the bar block at 233 and the prompt at 213, and the body runs from 52 to 209. The bars are
// painted, not child components, so room is merely left for them here.
void Tour::Card::resized()
{
    const int w = getWidth(), h = getHeight();
    const int a = nonNegative (w - 2 * marginX);
    const int b = nonNegative (h - 2 * marginY);
    const int innerBottom = marginY + b;

    header.setBounds (marginX, marginY, a, 14);
    const int titleTop = marginY + 14 + 2;
    title.setBounds (marginX, titleTop, a, 24);
    const int titleBottom = titleTop + 24;

    const int buttonsTop = nonNegative (innerBottom - rowHeight);
    closeButton.setBounds (marginX, buttonsTop, std::min (a, 26), rowHeight);
    // The 32 is the close button's 26 and a gap of 6; on a narrow card the width shrinks to zero
    // instead of going negative.
    backButton.setBounds (marginX + 26 + 6, buttonsTop, nonNegative (std::min (64, a - 32)), rowHeight);
    const int nextWidth = std::min (a, 78);
    nextButton.setBounds (marginX + a - nextWidth, buttonsTop, nextWidth, rowHeight);

    const int blockTop = nonNegative (buttonsTop - 8 - barBlockHeight (ranges.size()));
    const int promptTop = nonNegative (blockTop - 20);
    prompt.setBounds (marginX, promptTop, a, 20);
    body.setBounds (marginX, titleBottom, a, nonNegative (promptTop - 4 - titleBottom));
}

void Tour::Card::paint (juce::Graphics& g)
{
    const auto& palette = getPalette();

    g.fillAll (palette[0]);
    drawInsetPanel (g, getLocalBounds().reduced (2).toFloat(), 3.0f);

    paintBars (g);

    // A tick in the gap just left of the next button, placed from that button's bounds so that it
    // follows the layout.
    if (done)
    {
        const float x0 = (float) nextButton.getX();
        const float cy = (float) nextButton.getBounds().getCentreY();

        juce::Path tick;
        tick.startNewSubPath (x0 - 22.0f, cy);
        tick.lineTo (x0 - 16.0f, cy + 6.0f);
        tick.lineTo (x0 - 7.0f, cy - 6.0f);
        g.setColour (palette[6]);
        g.strokePath (tick, juce::PathStrokeType (1.6f));
    }
}

// Draws the bars in the room resized() has left for them, working out the same block on its own
// from the card's size. A row holds, from left to right, the label, the bar, the range's ends and
// the value.
void Tour::Card::paintBars (juce::Graphics& g)
{
    if (ranges.empty())
        return;

    const auto& palette = getPalette();

    const int a = nonNegative (getWidth() - 2 * marginX);
    // The columns take their widths in turn, each limited to what remains. On a card 360 wide, 332
    // are usable: the label gets 74, the range 66 and the value 52, and the bar runs from 96 to
    // 220, with 8 free on either side.
    const int labelW = std::min (a, 74);
    const int rest = a - labelW;
    const int rightW = std::min (rest, 118);
    const int valueW = std::min (rightW, 52);
    const int rangeX = marginX + a - rightW;
    const int rangeW = rightW - valueW;
    const int valueX = rangeX + rangeW;
    const float barX = (float) (marginX + labelW + 8);
    const float barW = (float) nonNegative (rest - rightW - 16);

    const int b = nonNegative (getHeight() - 2 * marginY);
    // 32 is the button row and the gap above it, so the block ends where resized() puts it: on a
    // card 300 high, at 12 + 276 - 32 = 256, with one bar starting at 233.
    const int space = b - std::min (32, b);
    const int blockHeight = std::min (space, barBlockHeight (ranges.size()));
    const int blockBottom = marginY + space;
    int y = marginY + space - blockHeight;

    const auto labelFont = makeCapsFont (11.0f).withExtraKerningFactor (0.06f);
    const auto valueFont = makeTextFont (12.0f);
    const auto rangeFont = makeTextFont (10.5f);

    for (const auto& range : ranges)
    {
        // Rows are cut off at the block's bottom, so on a card that is too low the last ones
        // shrink, down to nothing, instead of running over the buttons.
        const int rowH = std::max (0, std::min (barRowHeight, blockBottom - y));

        g.setFont (labelFont);
        g.setColour (palette[4]);
        g.drawText (range.label, marginX, y, labelW, rowH, juce::Justification::centredLeft, true);

        g.setFont (valueFont);
        g.setColour (palette[3]);
        g.drawText (juce::String (range.value, 1) + range.unit, valueX, y, valueW, rowH, juce::Justification::centredRight, true);

        g.setFont (rangeFont);
        g.setColour (palette[4]);
        g.drawText (juce::String (range.lo, 1) + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\xa6 ")) + juce::String (range.hi, 1), rangeX, y, rangeW, rowH,
                    juce::Justification::centredLeft, true);

        // The middle of the row: 6 + (17 - 12) / 2 = 8.5 pixels down in a full row of 17.
        const float cy = (float) y + 6.0f + (float) std::max (0, rowH - 12) / 2.0f;
        g.setColour (palette[3]);
        g.drawLine (barX, cy, barX + barW, cy, 0.7f);
        g.setColour (palette[5]);
        g.drawLine (barX, cy + 2.5f, barX + barW, cy + 2.5f, 0.5f);

        // Where the value lies along the bar, held to its ends: 0.42 in -0.98..1.82 is 1.4 / 2.8,
        // the middle. At zero influence both ends can be 0, and the least width of 0.001 then
        // avoids dividing by zero and puts the marker at the left.
        const float fraction = juce::jlimit (0.0f, 1.0f, (range.value - range.lo) / std::max (range.hi - range.lo, 0.001f));
        const float vx = barX + fraction * barW;
        g.setColour (palette[6]);
        g.drawLine (barX, cy, vx, cy, 2.0f);

        juce::Path diamond;
        diamond.startNewSubPath (vx, cy - 4.5f);
        diamond.lineTo (vx + 4.5f, cy);
        diamond.lineTo (vx, cy + 4.5f);
        diamond.lineTo (vx - 4.5f, cy);
        diamond.closeSubPath();
        // Filled with the card's background first, so the bar's lines do not show through the
        // marker.
        g.setColour (palette[0]);
        g.fillPath (diamond);
        g.setColour (palette[3]);
        g.strokePath (diamond, juce::PathStrokeType (0.9f));

        y += rowH;
    }
}

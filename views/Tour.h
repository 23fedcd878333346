#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/FrameTimer.h"
#include "views/AlignmentSearch.h"
#include "world/AstroState.h"
#include "world/SkyFeatures.h"

// The guided tour: a transparent overlay over the editor's whole canvas that
// walks the player through sixteen steps. Each step may move the listener or
// the sky moment, switch feeds, locks, the Sky amount and the reverb mode,
// nudge the world sounds, and shows a card with a title, an explanation, a
// prompt and up to three live bars, with a dashed outline round the part of
// the window it talks about. Finishing brings back the place, the moment,
// whether the sky followed the present, both masks, the Sky amount and the
// reverb mode it found at the start, and through its host the sound it
// replaced: leaving the tour in any way leaves the instrument as it was.
//
// The tour reaches the instrument only through its Host record, so that it
// runs against any host that fills it. The overlay lets clicks through to
// what lies behind it; only the card takes them. Message thread only.
class Tour : public juce::Component,
             public FrameTimer
{
public:
    static constexpr int timerIntervalMs = 100;

    // What the tour may do to the instrument. The host fills every member;
    // the tour copes with these being empty: leaveOrreryView (skipped),
    // followsNow and isSounding (false), goLive (the saved moment is set
    // instead), getTargetBounds (no outline), getCardBounds (the card keeps
    // its bounds), holdUserState, returnUserState and releaseUserState
    // (skipped).
    struct Host
    {
        std::function<void()> leaveOrreryView;
        std::function<void (int page)> showPage;
        std::function<void()> initialisePatch;
        std::function<void (double latitude, double longitude, const juce::String& name)> setLocation;
        std::function<void (int64_t utcMs)> setSkyTime;
        std::function<int64_t()> getSkyTime;
        std::function<AstroState()> getSkyState;
        std::function<bool()> followsNow;
        std::function<void()> goLive;
        std::function<void (int mask)> setFeedMask;
        std::function<int()> getFeedMask;
        std::function<void (int mask)> setLockMask;
        std::function<int()> getLockMask;
        std::function<void (float)> setInfluence;
        std::function<float()> getInfluence;
        std::function<void (int mode)> setReverbMode;
        std::function<int()> getReverbMode;
        std::function<bool()> isSounding;
        std::function<void (float rain, float rumble, float storm)> boostWorld;
        // A named area of the window in the tour's coordinates; empty for a
        // name the host does not serve.
        std::function<juce::Rectangle<int> (const juce::String& anchor)> getTargetBounds;
        std::function<juce::Rectangle<int>()> getCardBounds;
        std::function<void (const juce::String&)> showStatus;

        // The first call of a start, before the tour changes anything, and
        // the last of a finish, once it has given everything back: the host
        // keeps meanwhile what the tour does not bring back itself and makes
        // a state saved during the tour hold the user's values. Between them
        // returnUserState, the first call of a finish, before anything else
        // comes back: the host brings back what it kept (the sound the
        // clean-sound step replaced) and may make the return, up to
        // releaseUserState, one step to undo. Any of them may be empty.
        std::function<void()> holdUserState;
        std::function<void()> returnUserState;
        std::function<void()> releaseUserState;
    };

    // One bar under the card.
    struct Range
    {
        juce::String label;
        float lo = 0.0f, hi = 0.0f, value = 0.0f;
        juce::String unit;
    };

    // One step. Any of the callbacks may be empty; a step without isDone
    // counts as done at once. The anchor names the area to outline ("plate"
    // and the empty text mean none).
    struct Step
    {
        juce::String title, body, prompt, anchor;
        std::function<void()> onEnter;
        std::function<bool()> isDone;
        std::function<std::vector<Range>()> ranges;
        std::function<void (double secondsInStep)> onTick;
    };

    // The card: a header, the title, the body, the prompt, the bars and the
    // buttons "x", BACK and NEXT (FINISH on the last step), with a tick
    // beside NEXT once the step counts as done.
    class Card : public juce::Component
    {
    public:
        explicit Card (Tour& owner);

        void paint (juce::Graphics&) override;
        void resized() override;

        // Fonts and colours of the four labels from the palette in force.
        void restyle();

        juce::Label header, title, body, prompt;
        juce::TextButton backButton { "BACK" }, nextButton { "NEXT" }, closeButton { "x" };

        std::vector<Range> ranges;
        bool done = false;

    private:
        void paintBars (juce::Graphics&);

        Tour& tour;

        JUCE_DECLARE_NON_COPYABLE (Card)
    };

    explicit Tour (Host&& host);
    ~Tour() override;

    // Takes the snapshot and shows the first step; nothing while running.
    void start();

    // Brings the snapshot back and hides the tour; nothing while idle.
    void finish();

    bool isRunning() const noexcept { return running; }

    // Shows a step (ignored out of range): runs its onEnter, fills the card
    // and lays it out.
    void showStep (int index);

    int getCurrentStep() const noexcept { return current; }
    int getNumSteps() const noexcept { return (int) steps.size(); }
    const Step& getStep (int index) const { return steps[(size_t) index]; }

    Card& getCard() noexcept { return card; }

    // Every 100 ms while running: the step's onTick, its tick and its bars.
    void timerCallback() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    // A step that looks for the next alignment of one aspect type (0
    // conjunction .. 4 opposition) from the sky's moment on, moves the sky
    // there and names it on the card. The search takes a few hundred
    // microseconds where there is an alignment, and about 20 ms where there
    // is none in the 400 days searched.
    Step makeAlignmentStep (const juce::String& title, int aspectType, const juce::String& body);

    // "5 March 2026, 07:30 UTC".
    static juce::String formatUtc (int64_t utcMs);

    // The name of a body 0..8 ("Sun" .. "Neptune") and the word of an aspect
    // type 0..4 ("conjunct" .. "opposite"); "?" for any other index.
    static juce::String bodyName (int index);
    static juce::String aspectWord (int type);

private:
    // Fills the list with the sixteen steps.
    void buildSteps();

    // Seconds since the current step was shown.
    double secondsInStep() const;
    static double nowSeconds();

    bool sounding() const;
    float influenceFactor() const;

    // The sky signals of the host's sky with its feed mask applied.
    void currentSkySignals (float (&signals)[numSkySignals]) const;

    std::vector<Range> filterBar() const;
    std::vector<Range> detuneAndResonanceBars() const;
    std::vector<Range> filterDetuneAndDriftBars() const;

    // Moves the listener onto the equator where the Sun stands at the given
    // hour angle from noon (0 noon, 90 sunset, 180 midnight).
    void placeOnEquator (double degreesFromNoon, const juce::String& name, const juce::String& status);

    // Moves the sky to the alignment found and names it, or says that none
    // was found.
    void applyAlignment (int aspectType, const juce::String& body, const AlignmentResult& result);

    void refreshCardTexts();

    Host host;
    std::vector<Step> steps;
    int current = -1;
    bool running = false;
    double stepStartSeconds = 0.0;
    double eventClock = -10.0;
    juce::String titleOverride, bodyOverride;
    double mapStartLatitude = 0.0, mapStartLongitude = 0.0;
    int64_t wheelStartMoment = 0;

    double savedLatitude = 0.0, savedLongitude = 0.0;
    juce::String savedPlaceName;
    int64_t savedMoment = 0;
    bool savedFollowsNow = false;
    int savedFeedMask = 0, savedLockMask = 0, savedReverbMode = 0;
    float savedInfluence = 1.0f;

    Card card;

    JUCE_DECLARE_NON_COPYABLE (Tour)
};

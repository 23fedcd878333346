// The editor's side of the guided tour: the callbacks through which the tour
// reads and changes the instrument, and where it points.
#include "editor/CorvaneEditor.h"

#include "core/CorvaneProcessor.h"

#include <algorithm>

namespace
{
// The parameter set to a plain value (held to its range) the way automation
// sets it: no gesture.
void setPlainValue (juce::AudioProcessorValueTreeState& state, const juce::String& id, float value)
{
    if (auto* parameter = state.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The parameters the tour's finish brings back itself, or that the end of the
// tour sets from where the sky stands (Live), and that the sound's return
// leaves to them.
bool returnedByTheTour (const juce::String& id)
{
    return id == "astro_influence" || id == "rev_mode" || id == "astro_live";
}

float getPlainValue (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* value = state.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

} // namespace

void CorvaneEditor::buildTour()
{
    tour = std::make_unique<Tour> (makeTourHost());
    tour->setBounds (0, 0, canvasWidth, canvasHeight);
    canvas.addChildComponent (*tour);
}

void CorvaneEditor::toggleTour()
{
    if (tour == nullptr)
        return;

    if (tour->isRunning())
        tour->finish();
    else
        tour->start();
}

Tour::Host CorvaneEditor::makeTourHost()
{
    Tour::Host host;
    auto& astro = processor.astro;

    host.leaveOrreryView = [this]
    {
        if (orreryView)
            setOrreryView (false);
    };
    host.showPage = [this] (int page) { showPage (page); };
    // Exactly what pressing INIT does, undo included. A state saved during
    // the tour keeps the sound as it was before.
    host.initialisePatch = [this]
    {
        if (! initButton.onClick)
            return;

        if (isTourRunning())
        {
            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                    holdParameterForTour (ranged->getParameterID());

            processor.holdSavedValues (tourLoan.savedValues);
            tourLoan.soundHeld = true;
        }

        initButton.onClick();
    };
    host.setLocation = [this, &astro] (double latitude, double longitude, const juce::String& name)
    {
        astro.relocate (latitude, longitude, name, false);
        skyPage.locationSetFromMap();
    };
    // A chosen moment does not follow the present: Live goes off, as for
    // every moment the user chooses.
    host.setSkyTime = [this, &astro] (int64_t utcMs)
    {
        skyPage.setLiveOff();
        astro.setSkyTime (utcMs);
    };
    host.getSkyTime = [&astro] { return astro.getSkyTime(); };
    host.getSkyState = [&astro] { return astro.getState(); };
    host.followsNow = [&astro] { return astro.followsNow.load(); };
    host.goLive = [&astro] { astro.goLive(); };
    host.setFeedMask = [this] (int mask) { processor.setSkyFeedMask (mask); };
    host.getFeedMask = [this] { return processor.skyFeedMask.load(); };
    host.setLockMask = [this] (int mask) { processor.setSkyLockMask (mask); };
    host.getLockMask = [this] { return processor.skyLockMask.load(); };
    // Recorded for undo at once, with the step that set them: the clean
    // sound's Sky amount and reverb go with its reset, so that one Ctrl+Z
    // takes all of it back even when the editor's timer begins another
    // transaction before the parameter tree would record them.
    host.setInfluence = [this] (float value)
    {
        setPlainValue (processor.parameters, "astro_influence", value);
        recordParameterChanges();
    };
    host.getInfluence = [this] { return getPlainValue (processor.parameters, "astro_influence"); };
    host.setReverbMode = [this] (int mode)
    {
        setPlainValue (processor.parameters, "rev_mode", (float) mode);
        recordParameterChanges();
    };
    host.getReverbMode = [this] { return (int) getPlainValue (processor.parameters, "rev_mode"); };
    host.isSounding = [this]
    {
        for (int note = 0; note < 128; ++note)
            if (processor.keyboardState.isNoteOnForChannels (0xffff, note))
                return true;

        return std::max (processor.outputPeaks[0].load(), processor.outputPeaks[1].load()) > 0.03f;
    };
    host.boostWorld = [this] (float rain, float rumble, float storm)
    {
        processor.raiseWorldBoost (CorvaneProcessor::rainGesture, rain);
        processor.raiseWorldBoost (CorvaneProcessor::quakeGesture, rumble);
        processor.raiseWorldBoost (CorvaneProcessor::stormGesture, storm);
    };
    host.getTargetBounds = [this] (const juce::String& anchor) { return getTourTargetBounds (anchor); };
    host.getCardBounds = [] { return getTourCardBounds(); };
    host.showStatus = [this] (const juce::String& text) { skyPage.showStatus (text); };
    host.holdUserState = [this] { holdUserStateForTour(); };
    host.returnUserState = [this] { returnUserStateAfterTour(); };
    host.releaseUserState = [this] { releaseUserStateAfterTour(); };

    return host;
}

void CorvaneEditor::holdParameterForTour (const juce::String& id)
{
    auto& held = tourLoan.savedValues;

    if (held.getChildWithProperty ("id", id).isValid())
        return;

    if (auto* value = processor.parameters.getRawParameterValue (id))
    {
        juce::ValueTree parameter ("PARAM");
        parameter.setProperty ("id", id, nullptr);
        parameter.setProperty ("value", value->load(), nullptr);
        held.appendChild (parameter, nullptr);
    }
}

void CorvaneEditor::holdUserStateForTour()
{
    auto& astro = processor.astro;

    tourLoan.orreryView = orreryView;
    tourLoan.live = getPlainValue (processor.parameters, "astro_live") > 0.5f;
    tourLoan.soundHeld = false;
    tourLoan.savedValues = juce::ValueTree ("TourLoan");

    auto& held = tourLoan.savedValues;

    {
        // No sky yet is held as none, so that a state saved meanwhile never
        // carries the tour's sky.
        const juce::ScopedLock sl (processor.stateLock);
        held.setProperty ("astroSnapshotJson", processor.parameters.state.getProperty ("astroSnapshotJson", juce::String()), nullptr);
    }

    held.setProperty ("skyFeedMask", processor.skyFeedMask.load(), nullptr);
    held.setProperty ("skyLockMask", processor.skyLockMask.load(), nullptr);

    held.setProperty ("orreryView", orreryView, nullptr);
    held.setProperty ("latitude", astro.latitude.load(), nullptr);
    held.setProperty ("longitude", astro.longitude.load(), nullptr);
    held.setProperty ("locationName", astro.getPlaceName(), nullptr);

    for (const char* id : { "astro_influence", "rev_mode", "astro_live" })
        holdParameterForTour (id);

    processor.holdSavedValues (held);
}

void CorvaneEditor::returnUserStateAfterTour()
{
    // What the tour's steps changed stays in the steps they made; from here
    // to the end of the tour what comes back (the sound, the Sky amount, the
    // reverb mode) is one step, so that a Ctrl+Z after the tour takes back
    // its return whole.
    recordParameterChanges();
    processor.undoManager.beginNewTransaction ("tour over");

    if (! tourLoan.soundHeld)
        return;

    // The sound the clean-sound step replaced, knobs the user turned during
    // the tour included.
    for (const auto& held : tourLoan.savedValues)
    {
        const auto id = held.getProperty ("id").toString();

        if (returnedByTheTour (id))
            continue;

        if (auto* parameter = processor.parameters.getParameter (id))
        {
            const float value = parameter->convertTo0to1 ((float) held.getProperty ("value"));
            if (parameter->getValue() != value)
                parameter->setValueNotifyingHost (value);
        }
    }
}

void CorvaneEditor::releaseUserStateAfterTour()
{
    processor.releaseSavedValues();
    tourLoan.savedValues = {};
    tourLoan.soundHeld = false;

    // Live is lit only while the sky follows the present: as the user had it
    // when the moment came back as the present, off when it came back fixed.
    const bool live = tourLoan.live && processor.astro.followsNow.load();

    if (auto* parameter = processor.parameters.getParameter ("astro_live"); parameter != nullptr && (parameter->getValue() > 0.5f) != live)
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (live ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }

    // Live as the moment came back is no part of the step to undo: undone,
    // Live would light and take the sky to the present, and the user's own
    // moment would be gone. Its value goes into the state as it is, so the
    // parameter tree has nothing of it left to record.
    {
        const juce::ScopedLock sl (processor.stateLock);
        auto liveValue = processor.parameters.state.getChildWithProperty ("id", "astro_live");
        if (liveValue.isValid())
            liveValue.setProperty ("value", getPlainValue (processor.parameters, "astro_live"), nullptr);
    }

    // The return's one step ends here: what the user does next is a step of
    // its own.
    recordParameterChanges();
    processor.undoManager.beginNewTransaction();

    if (! tourLoan.orreryView || orreryView)
        return;

    if (closing)
        processor.setStateProperty ("orreryView", true);
    else
        setOrreryView (true);
}

juce::Rectangle<int> CorvaneEditor::getTourTargetBounds (const juce::String& anchor) const
{
    // Areas of the sky page are given in its own coordinates.
    const auto onSkyPage = [this] (juce::Rectangle<int> area)
    {
        return area.isEmpty() ? area : area + skyPage.getPosition();
    };

    if (anchor == "map")
        return mapStrip.getBounds();
    if (anchor == "wheel")
        return onSkyPage (skyPage.getWheelBounds());
    if (anchor == "feeds")
        return onSkyPage (skyPage.getFeedsBounds());
    if (anchor == "locks")
        return onSkyPage (skyPage.getLocksBounds());
    if (anchor == "influence")
        return onSkyPage (skyPage.getInfluenceBounds());
    if (anchor == "readout")
        return onSkyPage (skyPage.getSkyReadoutBounds());
    if (anchor == "keyboard")
        return keyboard.getBounds();

    return {};
}

#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/FrameTimer.h"
#include "toolkit/PhoneComboBox.h"
#include "toolkit/PhoneSlider.h"
#include "views/DateFlip.h"
#include "views/LocationPlate.h"
#include "views/SkyWheel.h"

class CorvaneProcessor;
struct AstroState;

// The sky page: where and when the sky is computed, what it is doing, and the
// controls that steer it. It owns the sky wheel, the date and place plates
// with their typed editors, the sky-preset controls, SAMPLE NOW, Live and the
// Sky amount, the ten lock and five feed switches, two read-outs and a status
// line.
//
// Every 500 ms (also while hidden) it copies the engine's sky under the
// engine lock and refreshes everything it shows from the copy. It changes the
// sky only through the engine's operations and the processor's masks, and
// every action that takes the sky away from the present switches "astro_live"
// off first, as one gesture. The status line shows the engine's status; an
// action's own message stands long enough to be read. Message thread only.
class AstroPanel : public juce::Component,
                   public FrameTimer
{
public:
    static constexpr int refreshIntervalMs = 500;

    static constexpr int numLockButtons = 10;
    static constexpr int numFeedButtons = 5;
    static constexpr int allLocks = (1 << numLockButtons) - 1;

    explicit AstroPanel (CorvaneProcessor&);
    ~AstroPanel() override;

    // Copies the engine's sky and brings the wheel, both plates, the editors
    // (unless they are being typed in), the read-outs and the status line up
    // to date.
    void updateReadouts();

    // Switches "astro_live" off, notifying the host inside a change gesture;
    // nothing when it is off already.
    void setLiveOff();

    // The orrery view's layout: the wheel on its own area and the controls in
    // a side column, with clicks on the page's empty parts passing through to
    // what lies behind. Off (empty areas) gives the normal layout back.
    void setOrreryLayout (bool on, juce::Rectangle<int> wheelArea, juce::Rectangle<int> columnArea);
    bool isOrreryLayout() const noexcept { return orreryLayout; }

    // Puts a short message on the status line (the editor's and the tour's
    // too). It stands for at least four seconds, which the refresh leaves it
    // alone, or until the next message or the next action of the page,
    // after which the status line shows the engine's status again.
    static constexpr double messageHoldMs = 4000.0;
    void showStatus (const juce::String& message);
    juce::String getStatusText() const { return statusLabel.getText(); }

    // The map strip (or the tour) moved the listener: the place editor and
    // the read-outs follow, and the status line says so.
    void locationSetFromMap();

    // Where the tour points (page coordinates): the wheel, the feed switches
    // with their caption, the locks with theirs and "all", the Sky amount
    // with its caption, and the sky read-out.
    juce::Rectangle<int> getWheelBounds() const;
    juce::Rectangle<int> getFeedsBounds() const;
    juce::Rectangle<int> getLocksBounds() const;
    juce::Rectangle<int> getInfluenceBounds() const;
    juce::Rectangle<int> getSkyReadoutBounds() const;

    //==========================================================================
    // The items of the pop-up list for part 0 day, 1 month or 2 year of a
    // date: days 1..length of the month, the twelve months, or the years
    // within 150 of it in 1..4000 (ids year + 10000), the current one ticked.
    static juce::PopupMenu makeDatePickerMenu (int part, int year, int month, int day);

    // The date the pop-up list was opened on, and for which part.
    struct PickedDate
    {
        int part = 0;
        int year = 1970, month = 1, day = 1, hour = 0, minute = 0;
    };

    // The pop-up list's result for a date: 0 (dismissed) changes nothing;
    // otherwise the picked day, month or year (id - 10000) replaces the
    // date's, the day is held to the month's length, and the sky goes there.
    void applyPickedDate (int result, const PickedDate& opened);

    //==========================================================================
    void resized() override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;
    void timerCallback() override;

protected:
    // The date and place editors in place of their plates, and back. Opening
    // one fills it with the engine's moment or place name and selects it.
    void setDateEditing (bool on);
    void setPlaceEditing (bool on);

    // Opens the pop-up list for part 0..2 of the engine's current date.
    void showDatePicker (int part);

    // Hands the list to the framework's asynchronous pop-up menu; the result
    // arrives in the callback (0 when it was dismissed).
    virtual void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult);

    // The typed moment and the typed place, applied.
    void parseMomentText();
    void applyPlaceText();

    // The engine's answer to a typed place it looked up, or the name it gave
    // a position.
    void handlePlaceName (bool found, const juce::String& name);

    // The wheel's gestures.
    void scrubDays (double days);
    void dragBody (int body, double longitudeDeg, bool bend);
    void restoreBody (int body);

    // The mask switches.
    void lockClicked();
    void allLocksClicked();
    void feedClicked (int bit);
    int maskOf (const juce::OwnedArray<juce::TextButton>& buttons) const;
    void showMasks();

    // Sky presets.
    void refreshSkyPresetList();
    void saveCurrentSky();
    void loadSelectedSkyPreset();
    // "X": asks first, in a menu under the list that names the chosen
    // preset, whether it goes; only "Delete this sky preset" deletes it (to
    // the trash where the system keeps one), and a dismissed menu keeps it.
    // The status line says what became of it.
    static constexpr int deletePresetItem = 1, keepPresetItem = 2;
    void deleteSelectedSkyPreset();
    void deleteSkyPresetConfirmed (const juce::File& file);
    juce::File selectedSkyPresetFile() const;

    // An action that brings no message of its own ends the one shown, so that
    // the status line says what the action did.
    void endStatusMessage();

    void layoutNormal();
    void layoutOrrery();
    void placeOverRow (juce::Rectangle<int> row, juce::Component& editor, juce::Button& button, int gap);

    //==========================================================================
    // Members in the order they are built (and destroyed the other way).
    DateFlip dateFlip;
    LocationPlate locationPlate;
    bool dateEditing = false;
    bool placeEditing = false;

    CorvaneProcessor& processor;

    SkyWheel wheel;
    juce::TextButton sampleNowButton { "SAMPLE NOW" };
    juce::ToggleButton liveToggle { "Live" };
    PhoneSlider influenceSlider;
    juce::Label influenceLabel { {}, "Sky" };

    juce::TextEditor dateEditor;
    juce::TextButton goButton { "Go" };
    juce::TextEditor placeEditor;
    juce::TextButton setButton { "Set" };

    PhoneComboBox skyPresetBox;
    juce::TextButton saveSkyButton { "Save sky" };
    juce::TextButton deletePresetButton { "X" };
    juce::Array<juce::File> skyPresetFiles;

    juce::Label locksLabel { {}, "LOCKS" };
    juce::OwnedArray<juce::TextButton> lockButtons;
    juce::TextButton allLocksButton { "all" };
    juce::Label feedsLabel { {}, "FEEDS" };
    juce::OwnedArray<juce::TextButton> feedButtons;

    juce::Label skyReadout;
    juce::Label chartReadout;
    juce::Label statusLabel;

    // The view clock's time until which a message holds the status line.
    double statusMessageUntilMs = 0.0;

    // Why the place last typed is no pair of coordinates, while the engine
    // looks it up as a name; empty otherwise.
    juce::String typedPlaceFault;

    bool orreryLayout = false;
    juce::Rectangle<int> orreryWheelArea;
    juce::Rectangle<int> orreryColumnArea;

    // Last, so that they go before the controls they bind.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> liveAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> influenceAttachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AstroPanel)
};

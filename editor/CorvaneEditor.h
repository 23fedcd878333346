#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "editor/DrumPads.h"
#include "editor/DrumPanel.h"
#include "editor/EditorPage.h"
#include "editor/HoverTooltips.h"
#include "editor/KeyFocusKeeper.h"
#include "editor/KeyboardRefresh.h"
#include "editor/LoopPanel.h"
#include "editor/MatrixPanel.h"
#include "editor/NetPanel.h"
#include "editor/OrbitPanel.h"
#include "editor/PresetBoxes.h"
#include "editor/RainPanel.h"
#include "editor/SeqPanel.h"
#include "engine/EffectiveSettings.h"
#include "toolkit/CorvaneLookAndFeel.h"
#include "toolkit/FrameTimer.h"
#include "toolkit/QueuedWindowEvents.h"
#include "toolkit/SectionComponent.h"
#include "views/AstroPanel.h"
#include "views/MapStrip.h"
#include "views/Tour.h"

class CorvaneProcessor;

// The instrument's window. Everything it shows lives on one design canvas of
// 1300 x 960 units, which is scaled as a whole into whatever size the window
// has: a top bar of buttons, page tabs, one page at a time on the left half,
// the sky page and the world map on the right half and the on-screen
// keyboard along the bottom. All coordinates given to children are canvas
// coordinates.
//
// Message thread only. The editor keeps the keyboard focus so that key
// events reach it rather than its children.
class CorvaneEditor : public juce::AudioProcessorEditor,
                      public FrameTimer
{
public:
    static constexpr int canvasWidth = 1300;
    static constexpr int canvasHeight = 960;
    static constexpr int timerMs = 400;

    explicit CorvaneEditor (CorvaneProcessor& processor);
    ~CorvaneEditor() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    // The editor's shortcuts (Escape ends a running tour, Ctrl+Z and
    // Ctrl+Shift+Z undo and redo, space plays or stops, Z and X move the
    // playable range by octaves); every other key goes to the on-screen
    // keyboard. Every key counts as used.
    bool keyPressed (const juce::KeyPress& key) override;
    // The on-screen keyboard starts and ends the notes of the mapped keys
    // that went down or up; the held-key set follows.
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;

    // Every 400 ms: the keyboard or the drum pads for the engine mode, the
    // end of a note whose key was let go while the editor had no focus, the
    // update notice, a new undo transaction (so that parameter changes of
    // different periods undo separately) and the PLAY text.
    void timerCallback() override;

    // Shows one page (an EditorPage); any other number hides every page's
    // components and selects no tab.
    void showPage (int page);
    int getCurrentPage() const noexcept { return currentPage; }

    // Places every child on the canvas.
    void layoutDesktop();

    // The sizes the window may take: at most 2600 x 1920, at least 910 x 672,
    // at the canvas's aspect ratio, and never larger than the usable area of
    // the screen it stands on (less what the window adds around the editor:
    // its frame and anything between). On a screen too small for the least
    // size, the least size shrinks with it.
    struct SizeLimits
    {
        int minWidth = 910, minHeight = 672, maxWidth = 2600, maxHeight = 1920;
        bool operator== (const SizeLimits& other) const noexcept;
    };
    static SizeLimits sizeLimitsWithin (juce::Rectangle<int> usableArea, juce::Point<int> aroundEditor);

    // The limits for the screen the window now stands on; checked again by
    // the timer, so that a window moved to another screen, or whose frame
    // the window manager reported late, keeps inside.
    void fitSizeLimitsToScreen();

    // The orrery view of the SYNTH page: the sky wheel at the centre of the
    // canvas and the synth's groups bent onto two rings around it. Kept in
    // the processor's state ("orreryView"), so it travels with the project;
    // turning it on from another page goes to SYNTH.
    void setOrreryView (bool on);
    bool isOrreryView() const noexcept { return orreryView; }

    // Puts the groups on one ring around the centre, in list order from the
    // angle offset on (degrees, clockwise): each gets an arc in proportion
    // to the sum of its controls' ring weights, with a gap of 0.9 units
    // between neighbours, so that arcs and gaps fill the whole circle.
    void layoutRing (std::initializer_list<SectionComponent*> groups, juce::Point<float> centre,
                     float radius, float angleOffset, bool inside);

    // Shows the on-screen keyboard in Synth mode and the drum pads in Drums
    // mode; does nothing when the right ones already show.
    void updateEngineModeView();

    // The sequencer panel's send-to-loop: the loops page with the layer.
    void sendSequenceToLoop (int layer);

    // Switches between the night and day palettes and remembers the choice
    // in the processor's state ("nightTheme"); NIGHT then names the other
    // theme, every child hears of the new colours and sliders whose value
    // text carries long fractions get the compact text.
    void applyTheme (bool night);

    // Patch files (SAVE PATCH, LOAD PATCH): the state blob in a file the
    // chooser picks in the patch folder. The chooser hands its result to
    // savePatchTo and loadPatchFrom. A name chosen without an extension is
    // saved with ".meridane", unless a patch of that name is there already.
    void savePatch();
    void loadPatch();
    void savePatchTo (const juce::File& file);
    void loadPatchFrom (const juce::File& file);
    // Writes a state blob taken before the dialog closed; an empty blob or a
    // failed write leaves the file as it was and says so on the status line.
    void writePatch (const juce::File& file, const juce::MemoryBlock& blob);

    // INIT: every parameter back to its default as one undo step named
    // "init patch". The sky, the place, the masks and the pattern stay.
    void initialisePatch();

    // Records the parameter changes made so far in the undo transaction now
    // open, rather than in whichever is open when the parameter tree next
    // copies its values.
    void recordParameterChanges();

    // The "<" and ">" of the top bar: the previous or next factory preset.
    void stepPreset (int delta);

    PresetBoxes& getPresetBoxes() noexcept { return presetBoxes; }

    //==========================================================================
    // Computer-keyboard playing: the 17 keys of the key map play from note
    // 12 x octave up.
    static constexpr int lowestOctave = 1, highestOctave = 7;
    int getKeyOctave() const noexcept { return octave; }

    // Bit i set while key-map character i is down without shift, ctrl or alt.
    uint32_t getHeldKeys() const noexcept { return heldKeys; }
    void refreshHeldKeys();

    // The bracket over the playable range and the label naming its lowest
    // note, just above the on-screen keyboard.
    void placeKeysLabel();

    //==========================================================================
    // Top-bar and world actions.

    // PLAY and the space bar: the loops or the shown take on the LOOPS page,
    // the sequencer everywhere else (armed first, so the beat sounds at once).
    // While no audio runs the sequencer does not start, and the message box
    // says why.
    void togglePlay();

    // Says that no audio device runs and how to choose one (PLAY without
    // audio, a click on the level meter that shows it).
    void tellNoAudio();

    // Shows a message box; the default is the framework's asynchronous
    // message box (tests replace it to read the text).
    std::function<void (const juce::String& title, const juce::String& message)> showMessage;

    // UPDATE: the release's download page in the browser, when it is an https
    // address of the update site; the product page otherwise.
    void openDownloadPage();

    // AUX...: a file chooser for the aux sample; loadAuxTextureFrom is what
    // a chosen file gets, and says on the status line what became of it.
    void chooseAuxTexture();
    void loadAuxTextureFrom (const juce::File& file);

    // STRIKE: a lightning strike 0.8 to 3.4 km off, reported on the status
    // line; with four strikes still on their way the sky says it is busy.
    void triggerTestLightning();

    // NET: the network panel's switches from the process-wide allow mask,
    // then the panel shown over the canvas or hidden again.
    void toggleNetPanel();
    NetPanel& getNetPanel() noexcept { return netPanel; }

    // The LOOPS page, whose PLAY the top bar's PLAY stands for on that page.
    LoopPanel& getLoopPanel() noexcept { return loopPanel; }

    // The design canvas, parent of every other child.
    juce::Component& getCanvas() noexcept { return canvas; }

    // The guided tour (the TOUR button): finishes it when it runs, else
    // starts it.
    void toggleTour();
    bool isTourRunning() const noexcept { return tour != nullptr && tour->isRunning(); }
    Tour& getTour() noexcept { return *tour; }

    // What the tour may do to the instrument, bound to this editor, its sky
    // page and the processor.
    Tour::Host makeTourHost();

    // While the tour runs: what the user had before it, which a saved state
    // holds instead of the tour's values (the place, the sky, both masks, the
    // Sky amount, the reverb mode, Live, the orrery view and, once the tour
    // has reset the sound, every parameter as it was), and which the end of
    // the tour brings back where the tour does not do so itself: the sound,
    // Live and the orrery view. The sound, the Sky amount and the reverb
    // mode come back as one step for Ctrl+Z; Live does not (undone, it would
    // take the sky away from the user's moment to the present).
    void holdUserStateForTour();
    void returnUserStateAfterTour();
    void releaseUserStateAfterTour();

    // Where the tour points on the canvas: "map", "wheel", "feeds", "locks",
    // "influence", "readout" and "keyboard"; empty for any other name.
    juce::Rectangle<int> getTourTargetBounds (const juce::String& anchor) const;

    // The tour's card on the canvas.
    static juce::Rectangle<int> getTourCardBounds() noexcept { return { 14, 606, 452, 268 }; }

    //==========================================================================
    // The canvas. It paints the plate behind every control: the paper grain,
    // the warm glow of the day theme, the double-ruled frame, the orrery's
    // rings while the orrery shows, the sun emblem with the title and the
    // subtitle (until the update notice takes its place) and the rules under
    // the top bar. It carries the orrery and update-notice flags the layout
    // and the timer set.
    //
    // Nothing on the plate moves, so it is drawn once into an image at the
    // screen's pixel density and only blitted after that; it is drawn again
    // when the size, the pixel density, the theme or one of the flags
    // changes. The plate covers the whole canvas, so the canvas is opaque
    // and the editor paints nothing beneath it.
    class Backdrop : public juce::Component
    {
    public:
        Backdrop();
        void paint (juce::Graphics&) override;

        void setOrreryState (bool active, juce::Point<float> centre);
        bool isOrreryActive() const noexcept { return orreryActive; }
        juce::Point<float> getOrreryCentre() const noexcept { return orreryCentre; }

        void setUpdateShown();
        bool isUpdateShown() const noexcept { return updateShown; }

        // How often the plate was drawn into its image.
        int getPlateDrawCount() const noexcept { return plateDraws; }

        // Draws the plate itself, as it goes into the image (paint only
        // blits that).
        void drawPlate (juce::Graphics&) const;

    private:
        // What the cached plate was drawn for.
        struct PlateKey
        {
            int width = 0, height = 0;
            float scale = 0.0f;
            juce::Point<float> shift; // of the device's pixel grid, 0..1
            bool night = false, orrery = false, update = false;
            juce::Point<float> centre;

            bool operator== (const PlateKey& other) const noexcept
            {
                return width == other.width && height == other.height && scale == other.scale && shift == other.shift
                    && night == other.night && orrery == other.orrery && update == other.update && centre == other.centre;
            }
        };

        bool orreryActive = false;
        bool updateShown = false;
        juce::Point<float> orreryCentre;

        juce::Image plate;
        PlateKey plateKey;
        int plateDraws = 0;
    };

    // The output meter of the top bar: two bars (left over right) on a scale
    // of -60 to 0 dB with a held peak that falls back by a factor 0.86 a tick,
    // red for 1.5 s after a sample reached the ceiling, a dot for 3 s after
    // each new late audio callback. Every tenth tick its tooltip gives the
    // DSP load, its peak and the late callbacks, and a rise of the late count
    // is logged, at most once in 5 s. Its times come from the view clock.
    // A tick repaints the meter only when what it shows changed.
    //
    // While no audio runs (a standalone program with no audio device) the
    // bars would only stand still: the meter reads "NO AUDIO" instead, its
    // tooltip says how to choose a device, and a click says it in a message
    // box (onClickWithoutAudio).
    class LevelMeter : public juce::Component,
                       public FrameTimer,
                       public juce::SettableTooltipClient
    {
    public:
        static constexpr int timerMs = 33;
        static constexpr const char* noAudioCaption = "NO AUDIO";

        explicit LevelMeter (CorvaneProcessor& processor);

        void paint (juce::Graphics&) override;
        void timerCallback() override;
        void mouseUp (const juce::MouseEvent&) override;

        // Whether it shows that no audio runs.
        bool showsNoAudio() const noexcept { return shown.noAudio; }

        std::function<void()> onClickWithoutAudio;

    private:
        // What the meter shows at a moment: the share of each bar that is
        // filled, the clip colour and the late dot, or that no audio runs.
        struct Reading
        {
            float fractions[2] { 0.0f, 0.0f };
            bool clipped = false, late = false, noAudio = false;

            bool operator== (const Reading& other) const noexcept
            {
                return fractions[0] == other.fractions[0] && fractions[1] == other.fractions[1]
                    && clipped == other.clipped && late == other.late && noAudio == other.noAudio;
            }
        };

        void refreshTooltip();

        Reading readingAt (double now) const noexcept;

        CorvaneProcessor& processor;
        Reading shown;
        bool everPainted = false;
        float heldPeaks[2] { 0.0f, 0.0f };
        double clipUntil = 0.0, lateUntil = 0.0, nextLog = 0.0;
        int ticks = 0;
        int lastLateCount = 0;
    };

    // The bracket over the range the computer keyboard plays.
    class OctaveStrip : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

private:
    struct PageMember
    {
        juce::Component* component;
        int page;
    };

    static constexpr int numPageTabs = 7;

    void buildKeyboard();
    void buildGroups();
    void buildOscillatorGroup (SectionComponent& group, int n);
    void addGroupsToCanvas();
    void buildTabs();
    void buildTopBar();
    void layoutTopBar();
    void layoutPages();
    void layoutOrrery();
    void layoutTabStrip();
    void fitKeyWidth();
    void placeNetPanel();
    void setEngineMode (float mode);
    void showUpdateNotice();
    void updatePlayButton();
    void buildTour();
    void styleKeysLabel();
    bool isKeyMapKeyDown (int index) const;
    void repairStuckKey();

    // The settings the render path last published, for the knobs' live
    // marks; the previous ones while a read meets a write.
    const EffectiveSettings::Record& readEffectiveSettings();

    //==========================================================================
    juce::TextButton pageTabs[numPageTabs];
    int currentPage = synthPage;
    juce::TextButton orbitTab { "ORBIT" };

    CorvaneProcessor& processor;
    CorvaneLookAndFeel lookAndFeel;
    Backdrop canvas;
    HoverTooltips tooltips { *this };

    int octave = 4;
    const juce::String keyMap { "awsedftgyhujkolp;" };
    uint32_t heldKeys = 0;

    SectionComponent osc1Group, osc2Group, filterGroup, ampEnvGroup, unisonGroup, filterEnvGroup,
                     driftGroup, constellationGroup, pulseGroup, worldMixGroup, delayGroup, drumsGroup,
                     reverbGroup, orbitGroup;

    OrbitPanel orbitPanel;
    AstroPanel skyPage;
    MapStrip mapStrip;
    SeqPanel seqPanel;
    juce::MidiKeyboardComponent keyboard;
    KeyboardRefresh keyboardRefresh { keyboard };
    DrumPads drumPads;
    RainPanel rainPanel;
    DrumPanel kitDesigner;
    MatrixPanel matrixPanel;
    LoopPanel loopPanel;
    NetPanel netPanel;

    juce::TextButton savePatchButton { "SAVE PATCH" }, loadPatchButton { "LOAD PATCH" }, netButton { "NET" },
                     synthButton { "SYNTH" }, drumsButton { "DRUMS" }, playButton { "PLAY" }, initButton { "INIT" },
                     nightButton { "NIGHT" }, orreryButton { "ORRERY" }, tourButton { "TOUR" },
                     updateButton { "UPDATE" };

    std::unique_ptr<Tour> tour;
    bool orreryView = false;

    // What the running tour borrowed: the orrery view and Live as the user
    // had them, the values a saved state holds meanwhile and whether they
    // hold the sound the clean-sound step replaced.
    struct TourLoan
    {
        bool orreryView = false;
        bool live = false;
        bool soundHeld = false;
        juce::ValueTree savedValues;
    };
    TourLoan tourLoan;
    void holdParameterForTour (const juce::String& id);

    // Set once the editor is being destroyed: what it gives back then goes
    // into the state, not onto the screen.
    bool closing = false;
    std::unique_ptr<juce::ParameterAttachment> engineModeAttachment;

    // The one open file chooser (patches, the aux sample): a new one replaces it.
    std::unique_ptr<juce::FileChooser> fileChooser;
    PresetBoxes presetBoxes;

    LevelMeter levelMeter;
    OctaveStrip octaveStrip;
    juce::Label keysLabel;

    // The focus the window takes as it shows comes on to the editor, so that
    // keys typed into the window play.
    KeyFocusKeeper keyFocus { *this };

    SizeLimits sizeLimits;

    // Which page each page component belongs to.
    std::vector<PageMember> pageMembers;
    std::atomic<float>* engineMode = nullptr;
    EffectiveSettings::Record shownSettings;

    // Presses and keys the window system has read but not yet delivered.
    QueuedWindowEvents queuedWindowEvents { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneEditor)
};

#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sequencer/LoopRecorder.h"
#include "toolkit/FileExistence.h"

// The loop page's view of what the recorder holds or is doing: a header
// line, a waveform band and a piano roll of the notes, for the take being
// recorded, the capture in progress, the selected slot's layer, or the last
// take file. It is where the user seeks (click or drag on the waveform),
// trims a loop (drag its start or end handle) and edits recorded notes
// (click, drag to move or re-pitch, right-click or drag out to delete).
//
// It reads the recorder directly and changes it only through a transport
// seek, the take player and the four callbacks the loop panel connects.
// Every paint decides what the mouse handlers then work on (the note
// rectangles, the handles, the view's span and the three flags).
//
// Message thread only. A take's MIDI that the audio thread appends to is
// read only below the event count loaded once per paint.
class RecordingDisplay : public juce::Component
{
public:
    static constexpr const char* componentId = "recording-display";

    // What a paint shows, in the order the first match wins.
    enum Shown
    {
        shownLiveTake,
        shownCapture,
        shownSlotLayer,
        shownEmptySlot,
        shownTakeFile,
        shownNothing
    };

    struct NoteRect
    {
        float x = 0, y = 0, width = 0, height = 0;
        int noteOn = -1, noteOff = -1;
        int pitch = 0;
        double position = 0.0;  // of the note-on, in samples

        juce::Rectangle<float> bounds() const noexcept { return { x, y, width, height }; }
    };

    explicit RecordingDisplay (LoopRecorder& recorder);
    ~RecordingDisplay() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // "m:ss" of whole seconds; negatives count as 0.
    static juce::String formatMinSec (double seconds);

    // The lowest and highest pitch rows of the roll for notes from lo to hi
    // (both -1 when there are none).
    static juce::Range<int> pitchRowsFor (int lowestNote, int highestNote);

    // The note nearest to the point, closer than 22 px, of the last paint.
    const NoteRect* noteAt (juce::Point<float> point) const;

    // Where a dragged note would land: its new pitch and its shift in
    // samples (its start on a sixteenth while snapping).
    std::pair<int, int64_t> dragToPitchAndShift (const NoteRect& note, juce::Point<float> point) const;

    // Seeks the shown layer, empty slot or take file to the band's x.
    void seekTo (float x);

    // Asks for a paint when the display would show something other than its
    // last paint did: another view, header, playhead place, layer, peaks,
    // notes, thumbnail, drag, size or theme. A take or loop being recorded
    // changes with every block and is always repainted. The loop panel calls
    // this on each of its ticks; while nothing it shows moves, it paints
    // nothing.
    void refresh();

    // The last take's file may have changed on disk (a take was written):
    // the next view asks whether it is there.
    void forgetTakeFile() noexcept { lastTake.forget(); }

    //==========================================================================
    // Set by the loop panel.
    int selectedSlot = 0;
    int emptyBars = 4;
    bool showTake = false;
    bool snap = true;

    std::function<void (int noteOn, int noteOff, int pitch)> onNoteClicked;
    std::function<void (int noteOn, int noteOff, int pitch, int64_t shift)> onNoteEdited;
    std::function<void (double startFraction, double endFraction)> onTrim;
    std::function<void()> onTakeSeek;

    // Decided by the last paint.
    Shown getShown() const noexcept { return shown; }
    const std::vector<NoteRect>& getNoteRects() const noexcept { return noteRects; }
    juce::Rectangle<float> getWaveRect() const noexcept { return waveRect; }
    juce::Rectangle<float> getRollRect() const noexcept { return rollRect; }
    juce::Rectangle<float> getStartHandle() const noexcept { return startHandle; }
    juce::Rectangle<float> getEndHandle() const noexcept { return endHandle; }
    juce::String getHeaderText() const { return headerText; }
    juce::String getHintText() const { return hintText; }
    juce::String getCountInText() const { return countInText; }
    int getTopPitch() const noexcept { return topPitch; }
    int getBottomPitch() const noexcept { return bottomPitch; }
    double getSnapUnit() const noexcept { return snapUnit; }
    double getViewSpan() const noexcept { return viewSpan; }
    bool isSeekEnabled() const noexcept { return seekEnabled; }
    bool areNotesEditable() const noexcept { return notesEditable; }
    bool isTakeFileShown() const noexcept { return takeFileShown; }

private:
    struct View
    {
        Shown shown = shownNothing;
        const LoopLayer* layer = nullptr;      // capture or slot layer
        const MidiEventStore* midi = nullptr;
        double rate = 48000.0;
        double start = 0.0, end = 1.0;
    };

    View chooseView();

    // Everything a paint of the view draws from, beyond the recorder's
    // recording state (a view that records is never compared).
    struct Picture
    {
        Shown shown = shownNothing;
        const void* layer = nullptr;
        const void* midi = nullptr;
        int midiEvents = 0, changeCount = 0, captureSlot = -1;
        double rate = 0.0, start = 0.0, end = 0.0;
        uint64_t peaks = 0;
        juce::String header, thumbnailFile;
        bool hasPlayhead = false;
        double playhead = 0.0;
        int64_t thumbnailSamples = 0;
        double thumbnailLength = 0.0;
        int selectedSlot = 0, emptyBars = 0, width = 0, height = 0, trimMode = 0, trimDragX = 0;
        bool showTake = false, snap = false, tempoSet = false, night = false, seekDragging = false, noteDragged = false;
        juce::Point<float> dragPoint;

        bool operator== (const Picture&) const;
        bool operator!= (const Picture& other) const { return ! operator== (other); }
    };

    Picture pictureOf (const View&, const juce::String& header) const;
    juce::String headerFor (const View&) const;
    void paintWave (juce::Graphics&, const View&);
    void paintRoll (juce::Graphics&, const View&);
    void paintPlayhead (juce::Graphics&, const View&);
    void paintHandles (juce::Graphics&);
    void paintDragPreview (juce::Graphics&);
    bool playheadFraction (const View&, double& fraction) const;
    bool outsideRoll (juce::Point<float> point) const;
    static double layerPhase (const LoopLayer& layer, double transportBeats);

    LoopRecorder& recorder;
    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { 4 };
    juce::AudioThumbnail thumbnail { 512, formatManager, thumbnailCache };
    juce::String thumbnailFile;
    FileExistence lastTake; // whether the last take's file is there, kept between ticks
    std::unique_ptr<MidiEventStore> takeMidi;

    bool seekDragging = false;
    juce::Rectangle<float> waveRect, rollRect, startHandle, endHandle;
    bool seekEnabled = false, takeFileShown = false, notesEditable = false;
    std::vector<NoteRect> noteRects;
    std::optional<NoteRect> draggedNote;  // a copy: a paint during the drag rebuilds noteRects
    juce::Point<float> dragStart, dragPoint;
    double viewSpan = 1.0;
    double snapUnit = 0.0;
    int topPitch = 127, bottomPitch = 0;
    float rowHeight = 1.0f;
    int trimMode = 0;                   // 0 none, 1 start handle, 2 end handle
    int trimDragX = 0;
    bool pressWasPopup = false;

    Shown shown = shownNothing;
    Picture painted;                    // what the last paint drew from
    bool paintedOnce = false;
    juce::String headerText, hintText, countInText;
    std::vector<int> order;             // the shown events by position, kept between paints

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingDisplay)
};

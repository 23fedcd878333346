/*
 * Draws the recorder's current material as a waveform strip above a piano roll with a playhead,
 * and turns mouse gestures on it into seeks, trims and note edits. One View, chosen afresh for a
 * refresh or a paint, names the source and its span in samples, and the header, wave, roll and
 * playhead are drawn from it. Painting also leaves behind the note rectangles, handles and flags
 * that the mouse methods test against, so a gesture acts on what was last painted. Note edits and
 * trims leave through callbacks, a transport seek as a recorder command.
 */
#include "editor/RecordingDisplay.h"

#include "sequencer/LoopAudioFile.h"
#include "toolkit/Theme.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// While a take runs the roll looks at the newest 4096 events at most, which bounds the cost of a
// repaint however long the take gets.
constexpr int liveTakeEvents = 4096;
constexpr float handleWidth = 11.0f;
constexpr float handleReach = 7.0f;
constexpr float deleteDistance = 12.0f;
constexpr float noteReach = 22.0f;
// The take file's MIDI positions and the end of its view are both counted at this rate, so they
// line up whatever the sample rate of the audio file is.
constexpr double takeFileMidiRate = 48000.0;

bool isBlackKey (int pitch)
{
    switch (pitch % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}

// An empty slot's loop length in beats, as a seek and the playhead count it.
double emptyLoopBeats (int bars)
{
    // Bar counts above 8, which the header calls free length, count as 8 here: 16 bars give 32
    // beats, 4 bars give 16.
    return juce::jlimit (1, 8, bars) * 4.0;
}

// Zero inside the rectangle, else the straight distance to its nearest edge or corner: a point 4
// to the right and 3 above is 5 away.
float distanceTo (juce::Rectangle<float> r, juce::Point<float> p)
{
    const float dx = std::max ({ r.getX() - p.x, 0.0f, p.x - r.getRight() });
    const float dy = std::max ({ r.getY() - p.y, 0.0f, p.y - r.getBottom() });
    return std::hypot (dx, dy);
}
} // namespace

RecordingDisplay::RecordingDisplay (LoopRecorder& r)
    : recorder (r)
{
    formatManager.registerBasicFormats();
    setComponentID (componentId);
    // Room for the indices of a full event store, so paintRoll can fill this list without growing
    // it.
    order.reserve ((size_t) MidiEventStore::capacity);
    noteRects.reserve (1024);
}

RecordingDisplay::~RecordingDisplay()
{
    thumbnail.setSource (nullptr);
}

juce::String RecordingDisplay::formatMinSec (double seconds)
{
    // NaN, infinite, zero and negative times read as 0:00, and the cap keeps the cast within int.
    // Fractions are cut off, not rounded: 75.9 s gives 1:15.
    const int whole = std::isfinite (seconds) && seconds > 0.0 ? (int) std::min (seconds, 1.0e9) : 0;
    return juce::String (whole / 60) + ":" + twoDigits (whole % 60);
}

// The lowest and highest row of the roll, both inclusive, with two spare rows around the notes. A
// negative bound means no notes and gives 46 to 74. The top is also at least 12 above the bottom,
// so a single note 60 gives rows 58 to 70 and not a few huge ones. Near the upper end the limit of
// 127 wins: a single note 127 gives 125 to 127.
juce::Range<int> RecordingDisplay::pitchRowsFor (int lo, int hi)
{
    if (lo < 0 || hi < 0)
    {
        lo = 48;
        hi = 72;
    }

    const int bottom = std::max (lo - 2, 0);
    const int top = std::min (std::max (lo - 2 > 0 ? lo + 10 : 12, hi + 2), 127);
    return { bottom, top };
}

// Where the transport stands in the layer's loop, from 0 up to 1. The origin is a sample position,
// turned into beats at the layer's own rate and tempo: 48000 samples at 48 kHz and 120 bpm are
// beat 2. In a loop of 16 beats, transport beat 10 is then 0.5.
double RecordingDisplay::layerPhase (const LoopLayer& layer, double transportBeats)
{
    const double originBeat = layer.origin / layer.sampleRate * layer.bpm / 60.0;
    const double length = std::max (layer.lengthInBeats(), 0.25);
    double phase = std::fmod ((transportBeats - originBeat) / length, 1.0);

    // fmod keeps the sign of its input, so a transport before the origin comes out negative: beat
    // 0 with origin 2 and length 16 gives -0.125, shown as 0.875.
    if (phase < 0.0)
        phase += 1.0;

    return std::isfinite (phase) ? phase : 0.0;
}

//==============================================================================
RecordingDisplay::View RecordingDisplay::chooseView()
{
    // The order of the tests is the priority: a running take hides a loop capture, a capture hides
    // the selected slot, and the last take's file shows just when showTake is set and nothing is
    // recording. If no branch applies, the view keeps its defaults.
    View view;
    const int slot = juce::jlimit (0, LoopRecorder::numSlots - 1, selectedSlot);

    if (recorder.takeState.load() != LoopRecorder::takeIdle)
    {
        view.shown = shownLiveTake;
        view.midi = recorder.takeMidi.get();
        view.rate = recorder.takeSampleRate;
        // At least one sample, so that the span isn't empty before the first audio block has
        // arrived.
        view.end = (double) std::max<int64_t> (recorder.takeSamples.load(), 1);
        // The window holds the last 512 / 60 s of the take, about 8.5 s or 409600 samples at 48
        // kHz. A shorter take starts at 0 and fills the whole width.
        view.start = std::max (view.end - view.rate * 512.0 / 60.0, 0.0);
    }
    else if (auto* capture = recorder.publishedCapture.load())
    {
        view.shown = shownCapture;
        view.layer = capture;
        view.midi = &capture->midi;
        view.rate = capture->sampleRate;
        // A free loop takes its length only when it ends: until then its
        // whole capacity is the view.
        view.end = (double) (capture->freeLength ? capture->audio.getNumSamples() : capture->usedLength());
    }
    else if (! showTake)
    {
        if (auto* layer = recorder.slots[slot].published.load())
        {
            view.shown = shownSlotLayer;
            view.layer = layer;
            view.midi = &layer->midi;
            view.rate = layer->sampleRate;
            view.end = (double) layer->usedLength();
        }
        else
        {
            view.shown = shownEmptySlot;
            view.rate = recorder.sampleRate.load();
            // A bar of four beats lasts 240 / bpm seconds, so 4 bars at 120 bpm are 8 s. The floor
            // of 1 bpm keeps the division finite.
            view.end = emptyBars * 240.0 / std::max (recorder.sessionBpm.load(), 1.0) * view.rate;
        }
    }
    else if (lastTake.existsAsFile (recorder.lastTakeFile))
    {
        view.shown = shownTakeFile;
        const auto path = recorder.lastTakeFile.getFullPathName();

        // This runs for refreshes as well as paints, so the audio and MIDI files are opened when
        // the path changes and not each time.
        if (path != thumbnailFile)
        {
            thumbnailFile = path;
            // Through the take player's own reader, so that the length shown
            // is the audio the file holds, as the player plays it.
            const juce::FileInputSource source (recorder.lastTakeFile);
            thumbnail.setReader (openTakeAudioFile (recorder.lastTakeFile).release(), source.hashCode());
            takeMidi = makeMidiEventStore();
            takeMidi->readMidiFile (recorder.lastTakeFile.withFileExtension (".mid"), takeFileMidiRate);
        }

        view.midi = takeMidi.get();
        view.rate = takeFileMidiRate;
        // The thumbnail's length is in seconds, so a take of 10 s ends at 480000, in the same
        // units as its MIDI positions.
        view.end = std::max (thumbnail.getTotalLength() * takeFileMidiRate, 1.0);
    }

    return view;
}

juce::String RecordingDisplay::headerFor (const View& view) const
{
    // One-based for the text, so the array access below takes 1 off again.
    const int slotNumber = juce::jlimit (0, LoopRecorder::numSlots - 1, selectedSlot) + 1;

    switch (view.shown)
    {
        case shownLiveTake:
        {
            const auto samples = recorder.takeSamples.load();
            if (samples <= 0)
                return "STARTING / waiting for audio";
            return "REC " + formatMinSec ((double) samples / recorder.takeSampleRate) + " / AUDIO + MIDI";
        }

        case shownCapture:
        {
            const auto& layer = *view.layer;

            if (recorder.countInBeats.load() > 0)
                return "GET READY / recording starts on the bar";

            // Nothing captured yet by a loop that starts on the first note or
            // sound: the transport still stands before its start.
            if ((layer.freeLength || layer.startOnFirstNote) && recorder.captureProgress.load() <= 0.0f)
            {
                const char* what = layer.source == 0 ? "the drums" : layer.source == 1 ? "the synth" : "anything";
                return juce::String ("WAITING / play ") + what + " to start";
            }

            return "RECORDING / AUDIO + MIDI";
        }

        case shownSlotLayer:
            return "LAYER " + juce::String (slotNumber) + " / "
                   + (recorder.slots[slotNumber - 1].midiMode.load() ? "MIDI / drag wave to seek" : "AUDIO / drag wave to seek");

        case shownEmptySlot:
            return "LAYER " + juce::String (slotNumber) + " EMPTY / "
                   + (emptyBars > 8 ? juce::String ("free length") : juce::String (emptyBars) + " bars") + " / ready to record";

        case shownTakeFile:
        {
            // The player may hold another file, or none. Its position would then mean nothing for
            // this take, which reads 0:00 until a seek or playback loads it.
            const bool holdsTake = recorder.playerFile == recorder.lastTakeFile;
            const double position = holdsTake ? recorder.takePlayer.getCurrentPosition() : 0.0;
            return juce::String (recorder.takePlayer.isPlaying() ? "PLAYING " : "TAKE ")
                   + formatMinSec (position) + " / " + formatMinSec (thumbnail.getTotalLength()) + " / drag waveform to seek";
        }

        case shownNothing:
        default:
            return recorder.takeSamples.load() > 0 ? "LAST TAKE / AUDIO + MIDI" : "AUDIO + MIDI / record a take or a loop";
    }
}

//==============================================================================
bool RecordingDisplay::Picture::operator== (const Picture& o) const
{
    // refresh relies on this to skip repaints. A value that changes the drawing but is missing
    // from Picture, from pictureOf or from this comparison would leave a stale image on screen.
    return shown == o.shown && layer == o.layer && midi == o.midi && midiEvents == o.midiEvents && changeCount == o.changeCount
        && captureSlot == o.captureSlot && rate == o.rate && start == o.start && end == o.end && peaks == o.peaks
        && header == o.header && thumbnailFile == o.thumbnailFile && hasPlayhead == o.hasPlayhead && playhead == o.playhead
        && thumbnailSamples == o.thumbnailSamples && thumbnailLength == o.thumbnailLength && selectedSlot == o.selectedSlot
        && emptyBars == o.emptyBars && width == o.width && height == o.height && trimMode == o.trimMode
        && trimDragX == o.trimDragX && showTake == o.showTake && snap == o.snap && tempoSet == o.tempoSet && night == o.night
        && seekDragging == o.seekDragging && noteDragged == o.noteDragged && dragPoint == o.dragPoint;
}

RecordingDisplay::Picture RecordingDisplay::pictureOf (const View& view, const juce::String& header) const
{
    Picture p;
    p.shown = view.shown;
    p.layer = view.layer;
    p.midi = view.midi;
    p.midiEvents = view.midi != nullptr ? view.midi->size() : 0;
    p.changeCount = recorder.changeCount.load();
    p.captureSlot = recorder.captureSlot.load();
    p.rate = view.rate;
    p.start = view.start;
    p.end = view.end;

    // The peaks of a layer are rebuilt in place once a tail has folded in.
    if (view.layer != nullptr)
        for (const auto& peak : view.layer->peaks)
        {
            const float value = peak.load (std::memory_order_relaxed);
            // The raw bits are hashed, not the rounded value, so the smallest change of a peak
            // counts. Multiplying before adding makes the order matter as well: two peaks that
            // swap places give another sum.
            uint32_t bits = 0;
            std::memcpy (&bits, &value, sizeof (bits));
            p.peaks = p.peaks * 1099511628211ull + bits;
        }

    p.header = header;
    p.thumbnailFile = thumbnailFile;
    // The playhead is part of the picture, so a moving transport causes repaints and a stopped one
    // lets the panel rest.
    p.hasPlayhead = playheadFraction (view, p.playhead);
    // The thumbnail is filled in over time. Its count of finished samples changes until it is
    // done, which brings the growing waveform to the screen.
    p.thumbnailSamples = view.shown == shownTakeFile ? thumbnail.getNumSamplesFinished() : 0;
    p.thumbnailLength = view.shown == shownTakeFile ? thumbnail.getTotalLength() : 0.0;
    p.selectedSlot = selectedSlot;
    p.emptyBars = emptyBars;
    p.width = getWidth();
    p.height = getHeight();
    p.trimMode = trimMode;
    p.trimDragX = trimDragX;
    p.showTake = showTake;
    p.snap = snap;
    p.tempoSet = recorder.tempoSet.load();
    p.night = isNightTheme();
    p.seekDragging = seekDragging;
    p.noteDragged = draggedNote.has_value();
    p.dragPoint = dragPoint;
    return p;
}

// Takes and captures repaint on each call, since the overview of a running take isn't part of
// Picture. Other views are compared with the picture stored by paint. As paint stores it, and not
// this method, a requested repaint that hasn't happened yet is simply asked for again.
void RecordingDisplay::refresh()
{
    const auto view = chooseView();

    if (! paintedOnce || view.shown == shownLiveTake || view.shown == shownCapture
        || pictureOf (view, headerFor (view)) != painted)
        repaint();
}

void RecordingDisplay::paint (juce::Graphics& g)
{
    const auto& palette = getPalette();
    const auto view = chooseView();
    shown = view.shown;
    // Positions are divided by this span when notes are drawn and dragged, hence the floor of one
    // sample.
    viewSpan = std::max (view.end - view.start, 1.0);

    // Cleared before the early returns below, so a view without a roll or handles leaves nothing
    // behind from the previous paint that a click could hit.
    noteRects.clear();
    startHandle = endHandle = waveRect = rollRect = {};
    hintText.clear();
    countInText.clear();

    const bool live = view.shown == shownLiveTake;
    const bool layerShown = view.shown == shownCapture || view.shown == shownSlotLayer;
    takeFileShown = view.shown == shownTakeFile;
    notesEditable = view.shown == shownSlotLayer;
    // A quarter of a beat in samples: 6000 at 48 kHz and 120 bpm. Zero, without a layer, turns
    // snapping off in dragToPitchAndShift.
    snapUnit = layerShown ? std::max (view.layer->sampleRate * 60.0 / std::max (view.layer->bpm, 20.0) * 0.25, 1.0) : 0.0;
    // An empty slot can be sought in just when a tempo is set, because without one its loop has no
    // beats to map the mouse to.
    seekEnabled = ! live && recorder.captureSlot.load() < 0
                  && (takeFileShown || layerShown || (view.shown == shownEmptySlot && recorder.tempoSet.load()));

    // Background and header.
    g.fillAll (palette[1]);
    g.setColour (palette[5]);
    g.drawRect (getLocalBounds(), 1);

    const float W = (float) std::max (getWidth() - 10, 0);
    const float H = (float) std::max (getHeight() - 10, 0);
    const float headerHeight = std::min (H, getHeight() < 100 ? 16.0f : 22.0f);

    headerText = headerFor (view);
    // Stored before the drawing starts, so a change that arrives while it runs differs from this
    // picture and is caught by the next refresh.
    painted = pictureOf (view, headerText);
    paintedOnce = true;
    g.setColour (live || view.shown == shownCapture ? palette[6] : palette[3]);
    g.setFont (makeTextFont (getHeight() < 100 ? 12.0f : 14.0f));
    g.drawText (headerText, juce::Rectangle<float> (5.0f, 5.0f, W, headerHeight), juce::Justification::centredLeft, true);

    if (view.shown == shownNothing)
        return;

    const juce::Rectangle<float> content (5.0f, 5.0f + headerHeight, W, H - headerHeight);

    // The count-in: the beats left before the bar, and nothing else.
    if (view.shown == shownCapture && recorder.countInBeats.load() > 0)
    {
        countInText = juce::String (recorder.countInBeats.load());
        g.setColour (palette[7]);
        g.setFont (makeRomanFont (std::max (std::min (content.getHeight() - 22.0f, 100.0f), 1.0f)));
        g.drawText (countInText, content, juce::Justification::centred, false);
        return;
    }

    // The wave takes a third of the content but at least 32, and no more than there is: 240 gives
    // 80, 60 gives 32, 20 gives 20 and leaves the roll no height.
    waveRect = content.withHeight (std::min (content.getHeight(), std::max (content.getHeight() / 3.0f, 32.0f)));
    paintWave (g, view);

    const float below = content.getBottom() - waveRect.getBottom();
    const float gap = std::min (below, 3.0f);
    rollRect = { 5.0f, waveRect.getBottom() + gap, W, std::max (below - gap, 0.0f) };
    paintRoll (g, view);

    paintPlayhead (g, view);

    if (notesEditable)
    {
        paintHandles (g);
        paintDragPreview (g);
    }
}

void RecordingDisplay::paintWave (juce::Graphics& g, const View& view)
{
    const auto& palette = getPalette();
    const float centre = waveRect.getCentreY();
    const int width = (int) waveRect.getWidth();

    g.setColour (palette[5]);
    g.drawHorizontalLine ((int) centre, waveRect.getX(), waveRect.getRight());

    g.setColour (view.shown == shownLiveTake ? palette[6] : palette[9]);

    if (view.shown == shownTakeFile)
    {
        thumbnail.drawChannels (g, waveRect.toNearestInt(), 0.0, thumbnail.getTotalLength(), 1.0f);
        return;
    }

    if (width <= 0 || (view.layer == nullptr && view.shown != shownLiveTake))
        return;

    const float scale = 0.48f * waveRect.getHeight();
    // takeOverview is a ring of 512 peaks and J counts the peaks begun so far. Up to 512 the
    // entries from 0 are stretched over the width: with J = 100, bin 256 reads entry 50. Beyond
    // that the oldest comes first: with J = 700 the strip starts at entry 188, and bin 511 reads
    // (188 + 511) % 512 = 187.
    const int J = recorder.takeOverviewIndex.load();
    const int first = J > 512 ? J - 512 : 0;
    const int filled = std::min (std::max (J, 1), 512);

    for (int x = 0; x < width; ++x)
    {
        // Spreads 512 bins over the pixels: x = 100 of 200 reads bin 256. The product is taken in
        // 64 bits so that it can't overflow.
        const int bin = std::min (std::max ((int) ((int64_t) x * 512 / width), 0), 511);
        float peak;

        if (view.shown == shownLiveTake)
            peak = recorder.takeOverview[(first + bin * filled / 512) % 512].load (std::memory_order_relaxed);
        else
            peak = view.layer->peaks[bin].load (std::memory_order_relaxed);

        // A full peak reaches 48 percent of the height to either side of the centre, which leaves
        // a thin margin above and below. Silent columns draw nothing, and the centre line shows
        // through.
        const float h = juce::jlimit (0.0f, 1.0f, peak) * scale;
        if (h > 0.0f)
            g.drawVerticalLine ((int) waveRect.getX() + x, centre - h, centre + h);
    }
}

void RecordingDisplay::paintRoll (juce::Graphics& g, const View& view)
{
    const auto& palette = getPalette();

    // The shown events, by position.
    order.clear();

    if (view.midi != nullptr)
    {
        const auto& store = *view.midi;
        const int count = store.size();
        const int firstEvent = view.shown == shownLiveTake ? std::max (count - liveTakeEvents, 0) : 0;

        for (int i = firstEvent; i < count; ++i)
            if (store[i].size > 0)
                order.push_back (i);

        // Events at the same position must keep their stored order, or a note-off could move
        // behind the note-on that follows it and cut the new note to nothing. Hence the stable
        // sort, which is skipped when the events are already in order.
        const auto earlier = [&store] (int a, int b) { return store[a].position < store[b].position; };
        if (! std::is_sorted (order.begin(), order.end(), earlier))
            std::stable_sort (order.begin(), order.end(), earlier);
    }

    int lo = -1, hi = -1;

    for (int i : order)
    {
        const auto& e = (*view.midi)[i];
        // A note-on with velocity 0 is a note-off in MIDI, so it doesn't widen the range of
        // pitches.
        if (e.size == 3 && (e.data[0] & 0xf0) == 0x90 && e.data[2] > 0)
        {
            lo = lo < 0 ? e.data[1] : std::min (lo, (int) e.data[1]);
            hi = std::max (hi, (int) e.data[1]);
        }
    }

    const auto rows = pitchRowsFor (lo, hi);
    bottomPitch = rows.getStart();
    topPitch = rows.getEnd();
    // Both end rows are drawn, so rows 58 to 70 share the height among 13.
    rowHeight = rollRect.getHeight() / (float) (topPitch - bottomPitch + 1);

    g.setColour (palette[2]);
    for (int pitch = bottomPitch; pitch <= topPitch; ++pitch)
        if (isBlackKey (pitch))
            g.fillRect (rollRect.getX(), (float) (topPitch - pitch) * rowHeight + rollRect.getY(), rollRect.getWidth(), rowHeight);

    g.setColour (palette[5].withAlpha ((juce::uint8) 153));
    // Nine lines cut the view into eighths. The cast puts them on whole pixels, which keeps them
    // sharp.
    for (int j = 0; j <= 8; ++j)
        g.fillRect ((float) (int) ((float) j * rollRect.getWidth() * 0.125f + rollRect.getX()), rollRect.getY(), 1.0f, rollRect.getHeight());

    // The notes: each channel and note remembers its open note-on.
    int open[16][128];
    std::fill (&open[0][0], &open[0][0] + 16 * 128, -1);

    // Draws one note and records its rectangle for the mouse. offIndex is -1 when no note-off of
    // its own ends the note, and that value goes on to the edit callbacks.
    auto drawNote = [&] (int onIndex, int offIndex, double endPosition)
    {
        const auto& on = (*view.midi)[onIndex];
        const double start = (double) on.position;

        if (endPosition < view.start || start > view.end)
            return;

        // The drawn part is clipped to the view, but r.position keeps the true start, because
        // snapping works from where the note really begins.
        const double from = std::max (start, view.start);
        const double to = std::min (endPosition, view.end);

        NoteRect r;
        r.x = (float) ((from - view.start) / viewSpan * rollRect.getWidth() + rollRect.getX());
        // Two pixels at least, so a very short hit can still be seen and grabbed.
        r.width = std::max ((float) ((to - from) / viewSpan * rollRect.getWidth()), 2.0f);
        r.pitch = on.data[1];
        r.y = (float) (topPitch - r.pitch) * rowHeight + rollRect.getY();
        r.height = std::max (rowHeight - 1.0f, 2.0f);
        r.noteOn = onIndex;
        r.noteOff = offIndex;
        r.position = start;

        g.setColour (on.notDrum != 0 ? palette[8] : palette[7]);

        // A note a few pixels across shows no corner: a plain rectangle
        // keeps a loop full of notes within the panel's tick.
        if (r.width < 4.0f || r.height < 4.0f)
            g.fillRect (r.bounds());
        else
            g.fillRoundedRectangle (r.bounds(), 1.5f);

        noteRects.push_back (r);
    };

    for (int i : order)
    {
        const auto& e = (*view.midi)[i];
        if (e.size < 2)
            continue;

        const int type = e.data[0] & 0xf0;
        const int channel = e.data[0] & 0x0f;
        const int note = e.data[1] & 0x7f;
        const bool noteOn = type == 0x90 && e.size == 3 && e.data[2] > 0;
        const bool noteOff = type == 0x80 || (type == 0x90 && ! noteOn);

        if (! noteOn && ! noteOff)
            continue;

        // A note-on for a pitch that still sounds ends the earlier note as a note-off would, but
        // with no off index, since this event belongs to the new note. The slot is freed before
        // the new index is stored.
        if (int& held = open[channel][note]; held >= 0)
        {
            drawNote (held, noteOff ? i : -1, (double) e.position);
            held = -1;
        }

        if (noteOn)
            open[channel][note] = i;
    }

    // Notes still open at the end run to the edge of the view, as a key held during a recording
    // does. A slot holds the index of its own note-on, so the test for i draws such a note once,
    // in order of position.
    for (int i : order)
    {
        const auto& e = (*view.midi)[i];
        if (int& held = open[e.data[0] & 0x0f][e.data[1] & 0x7f]; held == i)
        {
            drawNote (held, -1, view.end);
            held = -1;
        }
    }

    if (noteRects.empty())
    {
        hintText = view.shown == shownEmptySlot ? "REC LOOP adds a new layer" : "Notes appear here as you play";
        g.setColour (palette[4]);
        g.setFont (makeTextFont (13.0f));
        g.drawText (hintText, rollRect, juce::Justification::centred, true);
    }
}

// Puts the playhead's place, as a fraction of the view's width, into p. On false there is no
// playhead and p keeps the caller's value.
bool RecordingDisplay::playheadFraction (const View& view, double& p) const
{
    switch (view.shown)
    {
        case shownTakeFile:
        {
            const double length = thumbnail.getTotalLength();
            if (length <= 0.0)
                return false;
            p = (recorder.playerFile == recorder.lastTakeFile ? recorder.takePlayer.getCurrentPosition() : 0.0) / length;
            return true;
        }

        case shownEmptySlot:
            if (! recorder.tempoSet.load())
                return false;
            p = std::fmod (recorder.transportBeats.load() / emptyLoopBeats (emptyBars), 1.0);
            if (p < 0.0)
                p += 1.0;
            return true;

        case shownSlotLayer:
            p = layerPhase (*view.layer, recorder.transportBeats.load());
            return true;

        case shownCapture:
        {
            const int captureSlot = recorder.captureSlot.load();
            // While a loop is captured, the first other slot with a layer sets the playhead, so it
            // follows a loop that already exists. The capture's own progress serves when the other
            // slots are empty.
            for (int s = 0; s < LoopRecorder::numSlots; ++s)
                if (s != captureSlot)
                    if (auto* layer = recorder.slots[s].published.load())
                    {
                        p = layerPhase (*layer, recorder.transportBeats.load());
                        return true;
                    }

            p = recorder.captureProgress.load();
            return true;
        }

        case shownLiveTake:
        case shownNothing:
        default:
            return false;
    }
}

void RecordingDisplay::paintPlayhead (juce::Graphics& g, const View& view)
{
    double p = 0.0;
    if (! playheadFraction (view, p) || ! std::isfinite (p))
        return;

    const float W = (float) std::max (getWidth() - 10, 0);
    // Clamped to the panel, so the line stays visible at the ends: at a width of 300 it lies
    // between 5 and 293.
    const float x = juce::jlimit (5.0f, std::max (W + 3.0f, 5.0f), (float) p * rollRect.getWidth() + rollRect.getX());

    g.setColour (getPalette()[6]);
    g.fillRect (x - 1.0f, waveRect.getY(), 2.0f, rollRect.getBottom() - waveRect.getY());
    g.fillRoundedRectangle (x - 6.0f, waveRect.getY(), 12.0f, 8.0f, 2.0f);
}

// The handles lie on top of the two ends of the wave. During a trim a shade shows what releasing
// the mouse here would cut off or add.
void RecordingDisplay::paintHandles (juce::Graphics& g)
{
    const auto& palette = getPalette();
    startHandle = waveRect.withWidth (handleWidth);
    endHandle = waveRect.withLeft (waveRect.getRight() - handleWidth);

    const float mouseX = (float) trimDragX;

    if (trimMode == 1)
    {
        const float to = juce::jlimit (waveRect.getX(), waveRect.getRight(), mouseX);
        g.setColour (palette[6].withAlpha ((juce::uint8) 51));
        g.fillRect (waveRect.withRight (to));
        g.setColour (palette[6]);
        g.fillRect (to - 1.0f, waveRect.getY(), 2.0f, waveRect.getHeight());
    }
    else if (trimMode == 2)
    {
        // Left of the wave's end the shade covers the part to be cut. Past it the loop is being
        // lengthened, and another colour fills the space from the wave's end to the mouse, as far
        // as the panel reaches.
        if (mouseX < waveRect.getRight())
        {
            g.setColour (palette[6].withAlpha ((juce::uint8) 51));
            g.fillRect (waveRect.withLeft (std::max (mouseX, waveRect.getX())));
        }
        else
        {
            g.setColour (palette[8].withAlpha ((juce::uint8) 46));
            g.fillRect (waveRect.withLeft (waveRect.getRight()).withRight (std::min (mouseX, (float) getWidth())));
        }

        g.setColour (palette[6]);
        g.fillRect (mouseX - 1.0f, waveRect.getY(), 2.0f, waveRect.getHeight());
    }

    for (int which = 1; which <= 2; ++which)
    {
        const auto handle = which == 1 ? startHandle : endHandle;
        const bool dragged = trimMode == which;

        g.setColour (palette[3].withAlpha (dragged ? 0.92f : 0.4f));
        g.fillRoundedRectangle (handle, 3.0f);

        g.setColour (palette[0].withAlpha (dragged ? 0.95f : 0.72f));
        for (float dy : { -14.0f, -7.0f, 0.0f })
            g.fillRect (handle.getCentreX() - 2.5f, handle.getCentreY() + dy, 5.0f, 1.6f);
    }
}

void RecordingDisplay::paintDragPreview (juce::Graphics& g)
{
    if (! draggedNote.has_value())
        return;

    const auto& palette = getPalette();
    const auto& note = *draggedNote;

    // The same test as in mouseUp, so the preview shows a deletion exactly where letting go would
    // cause one.
    if (outsideRoll (dragPoint))
    {
        g.setColour (palette[6].withAlpha ((juce::uint8) 89));
        g.fillRoundedRectangle (note.bounds(), 1.5f);
        g.setColour (palette[6]);
        g.drawLine (note.x, note.y + note.height * 0.5f, note.x + note.width, note.y + note.height * 0.5f, 1.6f);
        g.setFont (makeTextFont (12.0f));
        g.drawText ("release to delete", juce::Rectangle<float> (rollRect.getX(), rollRect.getY() - 2.0f, rollRect.getWidth(), 16.0f),
                    juce::Justification::centred, false);
        return;
    }

    const auto [pitch, shift] = dragToPitchAndShift (note, dragPoint);
    // The shift is in samples and goes back to pixels over the view's span. The pitch gives the
    // row directly, so the preview jumps from row to row.
    const juce::Rectangle<float> landed (note.x + (float) ((double) shift / viewSpan * rollRect.getWidth()),
                                         (float) (topPitch - pitch) * rowHeight + rollRect.getY(), note.width, note.height);

    g.setColour (palette[6].withAlpha ((juce::uint8) 76));
    g.fillRoundedRectangle (landed, 1.5f);
    g.setColour (palette[6].withAlpha ((juce::uint8) 217));
    g.drawRoundedRectangle (landed, 1.5f, 1.2f);
}

//==============================================================================
const RecordingDisplay::NoteRect* RecordingDisplay::noteAt (juce::Point<float> point) const
{
    // The nearest note within 22 pixels, with a note under the point at distance 0. Between equals
    // the earlier rectangle wins. The pointer leads into noteRects and holds until the next paint
    // rebuilds that list, so callers copy the note before they use it further.
    const NoteRect* nearest = nullptr;
    float best = noteReach;

    for (const auto& r : noteRects)
    {
        const float d = distanceTo (r.bounds(), point);
        if (d < best)
        {
            best = d;
            nearest = &r;
        }
    }

    return nearest;
}

std::pair<int, int64_t> RecordingDisplay::dragToPitchAndShift (const NoteRect& note, juce::Point<float> point) const
{
    // y grows downwards, so an upward drag gives negative steps and a higher pitch: 24 pixels up
    // with rows of 10 gives -2, and note 60 becomes 62.
    const long steps = std::lroundf ((point.y - dragStart.y) / std::max (rowHeight, 1.0f));
    const int pitch = (int) juce::jlimit (0L, 127L, (long) note.pitch - steps);
    double shift = (double) (point.x - dragStart.x) / std::max ((double) rollRect.getWidth(), 1.0) * viewSpan;

    // The landing place is snapped, not the distance, so a note off the grid comes onto it. With a
    // unit of 6000, a note at 6500 dragged by 5000 would land at 11500, goes to 12000 and gets a
    // shift of 5500.
    if (snap && snapUnit > 1.0)
        shift = std::round ((note.position + shift) / snapUnit) * snapUnit - note.position;

    return { pitch, (int64_t) std::llround (shift) };
}

bool RecordingDisplay::outsideRoll (juce::Point<float> point) const
{
    // Just the height counts: a drag past the left or right edge still moves the note.
    return point.y < rollRect.getY() - deleteDistance || point.y > rollRect.getBottom() + deleteDistance;
}

void RecordingDisplay::seekTo (float x)
{
    // Checked again here because a take or a capture can start while the mouse is dragging, after
    // mouseDown has let the seek begin.
    if (recorder.captureSlot.load() >= 0 || recorder.takeState.load() != LoopRecorder::takeIdle)
        return;

    // Held just below 1, since the very end of a loop is already the start of its next pass.
    const double c = std::min ((double) juce::jlimit (0.0f, 1.0f, (x - waveRect.getX()) / std::max (waveRect.getWidth(), 1.0f)), 0.999999);

    if (takeFileShown)
    {
        // The first seek in a take loads it into the player. If that fails the seek is dropped,
        // without the callback or a repaint.
        if (recorder.playerFile != recorder.lastTakeFile && ! recorder.playTakeFile (recorder.lastTakeFile, false))
            return;

        recorder.takePlayer.setPosition (c * recorder.takePlayer.getLengthInSeconds());

        if (onTakeSeek)
            onTakeSeek();
    }
    else
    {
        const int slot = juce::jlimit (0, LoopRecorder::numSlots - 1, selectedSlot);
        double M = 0.0, o = 0.0;

        if (auto* layer = recorder.slots[slot].published.load())
        {
            M = layer->lengthInBeats();
            o = layer->origin / layer->sampleRate * layer->bpm / 60.0;
        }
        else if (recorder.tempoSet.load())
        {
            M = emptyLoopBeats (emptyBars);
        }

        if (M <= 0.0)
            return;

        // The seek stays in the pass of the loop that the transport is in. At beat 21 with origin
        // 2 and length 16 the pass begins at 18, and c = 0.25 leads to beat 22. Before the origin
        // the result can be negative: at beat 0 the same click gives -10, and one more loop makes
        // it 6.
        double target = std::floor ((recorder.transportBeats.load() - o) / M) * M + o + c * M;
        if (target < 0.0)
            target += M;

        RecorderCommand command;
        command.type = cmdSeekTransport;
        command.slot = slot;
        command.beats = target;
        recorder.postCommand (command);
    }

    repaint();
}

//==============================================================================
void RecordingDisplay::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    pressWasPopup = e.mods.isPopupMenu();

    // The handles lie inside the wave, so they are tested before the seek, which would otherwise
    // take the press. handleReach widens them sideways for the mouse beyond what is drawn.
    if (! startHandle.isEmpty() && startHandle.expanded (handleReach, 0.0f).contains (p))
    {
        trimMode = 1;
        trimDragX = (int) p.x;
        repaint();
        return;
    }

    if (! endHandle.isEmpty() && endHandle.expanded (handleReach, 0.0f).contains (p))
    {
        trimMode = 2;
        trimDragX = (int) p.x;
        repaint();
        return;
    }

    if (seekEnabled && waveRect.contains (p))
    {
        seekDragging = true;
        seekTo (p.x);
        return;
    }

    seekDragging = false;
    draggedNote.reset();

    if (! notesEditable || ! rollRect.contains (p))
        return;

    if (auto* note = noteAt (p))
    {
        if (pressWasPopup)
        {
            // A copy, so the values handed over don't depend on noteRects, which a repaint
            // rebuilds. Pitch -1 tells the callback to delete the note.
            const auto deleted = *note;
            if (onNoteEdited)
                onNoteEdited (deleted.noteOn, deleted.noteOff, -1, 0);
            return;
        }

        draggedNote = *note;
        dragStart = dragPoint = p;
    }
}

void RecordingDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (trimMode != 0)
    {
        // Just the preview follows the mouse. The trim itself is worked out once, when the button
        // is released.
        trimDragX = (int) e.position.x;
        repaint();
    }
    else if (seekDragging)
    {
        seekTo (e.position.x);
    }
    else if (draggedNote.has_value())
    {
        dragPoint = e.position;
        repaint();
    }
}

void RecordingDisplay::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.position;

    if (trimMode != 0)
    {
        // The release point as a fraction of the wave's width, above 1 to the right of it: 750
        // pixels from the left of a wave 500 wide are 1.5.
        const double d = (p.x - waveRect.getX()) / std::max (waveRect.getWidth(), 1.0f);
        const int mode = trimMode;
        // Cleared before the callback, so the gesture is over by the time onTrim runs.
        trimMode = 0;
        repaint();

        if (mode == 1)
        {
            // At least a tenth of the loop remains. A start within 0.4 percent of the left edge, 2
            // pixels of 500, changes nothing.
            const double a = juce::jlimit (0.0, 0.9, d);
            if (a > 0.004 && onTrim)
                onTrim (a, 1.0);
        }
        else
        {
            // The end may shorten the loop to a twentieth or stretch it to three times its length.
            // Close to 1 it counts as unmoved.
            const double b = juce::jlimit (0.05, 3.0, d);
            if (std::abs (b - 1.0) > 0.004 && onTrim)
                onTrim (0.0, b);
        }
        return;
    }

    if (seekDragging)
    {
        // A last seek to the release point, which may differ from the last drag position.
        seekTo (p.x);
        seekDragging = false;
        return;
    }

    const auto dragged = draggedNote;
    draggedNote.reset();

    // A press that didn't move falls through to the click below. A drag that comes back to its
    // exact start does neither: this test fails, and the click is ruled out because the mouse was
    // dragged.
    if (dragged.has_value() && p != dragStart)
    {
        if (onNoteEdited)
        {
            if (outsideRoll (p))
                onNoteEdited (dragged->noteOn, dragged->noteOff, -1, 0);
            else
            {
                const auto [pitch, shift] = dragToPitchAndShift (*dragged, p);
                onNoteEdited (dragged->noteOn, dragged->noteOff, pitch, shift);
            }
        }
        repaint();
        return;
    }

    // A click: a right-click already deleted its note at the press.
    if (! pressWasPopup && ! e.mouseWasDraggedSinceMouseDown() && notesEditable && rollRect.contains (p))
        if (auto* note = noteAt (p))
            if (onNoteClicked)
            {
                const auto clicked = *note;
                onNoteClicked (clicked.noteOn, clicked.noteOff, clicked.pitch);
            }
}

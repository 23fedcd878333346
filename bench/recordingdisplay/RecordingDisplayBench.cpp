// Times one paint of the loop page's recording display at its size on the
// page (708 x 560), at display scales 1 and 2, against the loop panel's
// 50 ms tick: a slot layer whose MIDI store is full (32768 events, 16384
// notes over four bars, in stored order), the same layer with its events
// in reverse order (the sort's worst case), and a live take with its last
// 4096 events shown.
#include "bench/support/BenchTiming.h"
#include "editor/RecordingDisplay.h"
#include "toolkit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
using namespace benchtiming;

constexpr double tickMs = 50.0;

void print (const char* what, const Figures& f)
{
    std::printf ("%-52s min %7.3f ms, median %7.3f ms, max %7.3f ms, mean %7.3f ms, p99 %7.3f ms  (mean %5.1f%% of %g ms)\n",
                 what, f.min, f.median, f.max, f.mean, f.p99, 100.0 * f.mean / tickMs, tickMs);
}

// A full store: 16384 notes over the length, pitches across five octaves,
// in stored order or reversed.
void fill (MidiEventStore& store, int64_t length, bool reversed)
{
    store.clear();
    juce::Random random (11);
    const int notes = MidiEventStore::capacity / 2;

    for (int n = 0; n < notes; ++n)
    {
        const int i = reversed ? notes - 1 - n : n;
        const int64_t at = (int64_t) i * length / notes;
        const int pitch = 36 + random.nextInt (60);
        store.add (at, juce::MidiMessage::noteOn (1 + (i % 4), pitch, 0.8f), 1);
        store.add (at + length / notes / 2, juce::MidiMessage::noteOff (1 + (i % 4), pitch), 1);
    }
}

Figures paintRounds (RecordingDisplay& display, int rounds, float scale)
{
    juce::Image image (juce::Image::ARGB, (int) (display.getWidth() * scale), (int) (display.getHeight() * scale), true);

    auto paintOnce = [&] (int)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        display.paintEntireComponent (g, false);
    };

    // The first paint loads the typefaces' glyphs.
    paintOnce (0);
    return measure (rounds, paintOnce);
}
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (10, std::atoi (argv[1])) : 100;
    juce::ScopedJuceInitialiser_GUI framework;
    setNightTheme (true);

    LoopRecorder recorder;
    recorder.prepare (48000.0, 512);

    const int64_t length = 4 * 4 * 24000;
    auto* layer = recorder.createOwnedLayer (length, "full", "no memory");
    layer->frames = (int32_t) length;
    for (int ch = 0; ch < 2; ++ch)
        for (int64_t k = 0; k < length; ++k)
            layer->audio.setSample (ch, (int) k, 0.6f * (float) std::sin ((double) k * 0.01) * (float) ((k % 24000) < 6000));
    layer->computePeakOverview();
    fill (layer->midi, length, false);

    RecorderCommand command;
    command.type = cmdReplaceLayer;
    command.layer = layer;
    recorder.postCommand (command);
    recorder.processCommands (0.0);

    RecordingDisplay display (recorder);
    display.setSize (708, 560);

    for (float scale : { 1.0f, 2.0f })
    {
        char what[96];
        std::snprintf (what, sizeof what, "layer, 32768 events in order, scale %g", scale);
        print (what, paintRounds (display, rounds, scale));
    }

    fill (layer->midi, length, true);
    print ("layer, 32768 events reversed, scale 1", paintRounds (display, rounds, 1.0f));

    // A live take: the store the audio thread appends to.
    recorder.takeMidi = makeMidiEventStore();
    fill (*recorder.takeMidi, (int64_t) (48000.0 * 60.0), false);
    recorder.takeSampleRate = 48000.0;
    recorder.takeSamples.store ((int64_t) (48000.0 * 60.0));
    recorder.takeState.store (LoopRecorder::takeRecording);
    print ("live take, last 4096 of 32768 events, scale 1", paintRounds (display, rounds, 1.0f));
    recorder.takeState.store (LoopRecorder::takeIdle);

    return 0;
}

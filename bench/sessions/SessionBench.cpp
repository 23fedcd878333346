// What saving and loading a full session costs: four loops of 120 s at
// 48 kHz (the most a session holds at that rate), each with a few hundred
// notes, written to a session folder and read back whole, as the loop page
// does it on the message thread. Prints the time of each and the rate in
// megabytes of WAV per second, then the smallest, median and largest time.
#include "bench/BenchFigures.h"
#include "sequencer/LoopRecorder.h"
#include "sequencer/SessionFolder.h"

#include <cmath>
#include <cstdio>
#include <vector>

int main()
{
    constexpr double rate = 48000.0;
    constexpr int length = (int) (120 * rate);

    LoopRecorder recorder;
    recorder.prepare (rate, 512);
    for (int slot = 0; slot < LoopRecorder::numSlots; ++slot)
    {
        auto* layer = recorder.createOwnedLayer (length, "full", "no memory");
        if (layer == nullptr)
        {
            std::printf ("the loops do not fit the loop memory\n");
            return 1;
        }
        layer->frames = length;
        layer->bars = 8;
        layer->bpm = 16.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* samples = layer->audio.getWritePointer (ch);
            for (int i = 0; i < length; ++i)
                samples[i] = 0.5f * (float) std::sin (2.0 * 3.14159265358979 * (220.0 * (slot + 1)) * i / rate + ch);
        }
        for (int n = 0; n < 480; ++n)
        {
            layer->midi.add ((int64_t) n * length / 480, juce::MidiMessage::noteOn (1, 48 + n % 24, 0.8f), 1);
            layer->midi.add ((int64_t) n * length / 480 + 4000, juce::MidiMessage::noteOff (1, 48 + n % 24), 1);
        }
        RecorderCommand command;
        command.type = cmdReplaceLayer;
        command.slot = slot;
        command.layer = layer;
        recorder.postCommand (command);
    }
    recorder.processCommands (0.0);

    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("meridane-session-bench", {});
    SessionFolder::Settings settings;
    settings.typedName = "Bench";
    settings.patch.setSize (200000, true);     // about what the instrument's state takes

    const double megabytes = 4.0 * length * 2 * 3 / 1.0e6;
    std::printf ("four loops of 120 s at 48 kHz: %.0f MB of 24-bit WAV\n", megabytes);

    std::vector<double> saves, loads;
    for (int run = 0; run < 3; ++run)
    {
        juce::File folder;
        auto start = BenchFigures::Clock::now();
        const auto status = SessionFolder::save (root, "Bench", recorder, settings, &folder);
        const double saveMs = BenchFigures::microsecondsSince (start) / 1000.0;

        start = BenchFigures::Clock::now();
        const auto loaded = SessionFolder::read (folder);
        const double loadMs = BenchFigures::microsecondsSince (start) / 1000.0;

        std::printf ("run %d: save %8.1f ms (%6.1f MB/s, %s), load %8.1f ms (%6.1f MB/s, %d loops)\n", run + 1,
                     saveMs, megabytes / (saveMs / 1000.0), status.toRawUTF8(),
                     loadMs, megabytes / (loadMs / 1000.0), loaded.contents ? (int) loaded.contents->clips.size() : 0);
        saves.push_back (saveMs);
        loads.push_back (loadMs);
        folder.deleteRecursively();
    }
    const auto save = BenchFigures::spreadOf (saves), load = BenchFigures::spreadOf (loads);
    std::printf ("save: min %8.1f ms, median %8.1f ms, max %8.1f ms\n", save.min, save.median, save.max);
    std::printf ("load: min %8.1f ms, median %8.1f ms, max %8.1f ms\n", load.min, load.median, load.max);
    root.deleteRecursively();
    return 0;
}

#include "editor/LoopPanel.h"
#include "fuzz/FuzzHarness.h"
#include "fuzz/FuzzInstrument.h"
#include "fuzz/FuzzScratch.h"
#include "sequencer/LoopRecorder.h"
#include "sequencer/SessionFolder.h"

#include <cmath>

namespace
{
// A session folder for the run with two small loops and a MIDI file beside
// them, so that descriptions naming slots 0 and 1 reach the loop files.
const juce::File& sessionFolder()
{
    static const juce::File folder = []
    {
        const auto f = fuzzScratchFolder ("session_file").getChildFile ("session");
        f.createDirectory();
        auto layer = makeLoopLayer();
        layer->audio.setSize (2, 64);
        layer->audio.clear();
        layer->audio.setSample (0, 3, 0.5f);
        layer->midi.add (10, juce::MidiMessage::noteOn (1, 60, 0.5f), 1);
        LoopRecorder::writeLayerToWav (f.getChildFile ("loop-1.wav"), *layer);
        LoopRecorder::writeLayerToWav (f.getChildFile ("loop-2.wav"), *layer);
        layer->midi.writeMidiFile (f.getChildFile ("loop-1.mid"), 48000.0, 120.0);
        return f;
    }();
    return folder;
}

// The loops page of the run's instrument, which loads a session as LOAD does.
LoopPanel& loopsPage()
{
    static LoopPanel panel (*fuzzInstrument ("session_file").processor);
    return panel;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    loopsPage();
    return 0;
}

// A session description as loading reads it from the folder: whatever the
// bytes, an accepted session holds at most one clip per slot, every number
// within the limits the audio thread relies on, and loops it could play;
// loaded as LOAD loads it (its patch and its loops), it plays finite sound.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto& folder = sessionFolder();
    folder.getChildFile (SessionFolder::descriptionName).replaceWithData (data, size);

    const auto loaded = SessionFolder::read (folder);
    if (! loaded.contents)
        return 0;

    bool seen[LoopRecorder::numSlots] {};
    for (const auto& clip : loaded.contents->clips)
    {
        fuzzCheck (clip.slot >= 0 && clip.slot < LoopRecorder::numSlots && ! seen[clip.slot], "one clip per slot, slots 0..3");
        seen[clip.slot] = true;
        fuzzCheck (std::isfinite (clip.gain) && clip.gain >= 0.0f && clip.gain <= SessionFolder::maxGain, "gains within 0..1.5");

        const auto& layer = *clip.layer;
        fuzzCheck (layer.bpm >= 20.0 && layer.bpm <= 400.0, "tempo within 20..400");
        fuzzCheck (layer.bars >= 1 && layer.bars <= 8 && layer.source >= 0 && layer.source <= 3, "bars and source within range");
        fuzzCheck (layer.sequenceSlot >= -1 && layer.sequenceSlot <= 3 && layer.sequenceSteps >= 0 && layer.sequenceSteps <= 32,
                   "sequence slot and steps within range");
        fuzzCheck (std::isfinite (layer.origin) && std::abs (layer.origin) < SessionFolder::maxOrigin, "a finite origin below 2^53");
        fuzzCheck (layer.audio.getNumChannels() == 2 && layer.usedLength() >= 1 && layer.usedLength() == layer.audio.getNumSamples(),
                   "stereo audio of the used length");
    }

    // Loaded into the instrument, which plays its loops under a chord. Then
    // the loops go again and are freed, and the state the patch replaced
    // comes back, so that the next input meets the instrument as it was.
    auto& run = fuzzInstrument ("session_file");
    loopsPage().loadSession (folder);
    run.changed = true;

    auto& recorder = run.processor->recorder;
    recorder.transportRunning.store (true);
    run.play();
    recorder.transportRunning.store (false);

    RecorderCommand clear;
    clear.type = cmdClearAllLayers;
    fuzzCheck (recorder.postCommand (clear), "the loops can be cleared");
    recorder.processCommands (0.0);
    recorder.performHousekeeping();
    fuzzCheck (recorder.ownedLayers.empty(), "the loops are freed once their slots let go of them");

    run.restoreInitial();
    FuzzInstrument::deliverMessages();
    return 0;
}

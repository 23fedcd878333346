#include "fuzz/FuzzHarness.h"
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
} // namespace

// A session description as loading reads it from the folder: whatever the
// bytes, an accepted session holds at most one clip per slot, every number
// within the limits the audio thread relies on, and loops it could play.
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
    return 0;
}

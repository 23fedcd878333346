#include "fuzz/FuzzHarness.h"
#include "fuzz/FuzzLoopPlayer.h"
#include "fuzz/FuzzScratch.h"
#include "sequencer/LoopAudioFile.h"
#include "sequencer/SessionFolder.h"

#include <cmath>

namespace
{
// A session folder for the run whose description names one loop, in slot 0:
// its "loop-1.wav" is the input.
const juce::File& sessionFolder()
{
    static const juce::File folder = []
    {
        const auto f = fuzzScratchFolder ("session_audio").getChildFile ("session");
        f.createDirectory();
        // The patch only has to read as one: the processor never sees it here.
        const juce::MemoryBlock patch ("VC2!", 4);
        f.getChildFile (SessionFolder::descriptionName).replaceWithText (R"({
  "format": 1,
  "name": "Loop",
  "patch": ")" + patch.toBase64Encoding() + R"(",
  "clips": [ { "slot": 0, "midiMode": false, "bars": 4, "source": 2, "bpm": 120.0,
               "origin": 0.0, "muted": false, "gain": 0.8 } ]
})");
        return f;
    }();
    return folder;
}

// What a refusal for the loop file says: which file, and what is wrong with
// it, or that the loops do not fit the loop memory.
bool isLoopFileRefusal (const juce::String& text)
{
    // (An empty input leaves no file.)
    for (auto* problem : { SessionFolder::missingProblem, SessionFolder::damagedProblem, SessionFolder::cutShortProblem,
                           SessionFolder::notALoopProblem })
        if (text == SessionFolder::loopFileText (0, ".wav", problem))
            return true;
    return text == SessionFolder::tooLargeText;
}
} // namespace

// A loop file of a saved session, as loading reads it: whatever the bytes,
// the session is refused with the file's name and what is wrong with it, or
// its one loop is two channels of 1 sample to 120 s at 8 to 384 kHz, every
// sample finite and within full scale, its peaks those of its audio, and it
// plays finite sound through the loop transport.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto& folder = sessionFolder();
    folder.getChildFile (SessionFolder::loopFileName (0, ".wav")).replaceWithData (data, size);

    auto loaded = SessionFolder::read (folder);
    if (! loaded.contents)
    {
        fuzzCheck (isLoopFileRefusal (loaded.refusal), "a session refused for its loop file says so");
        return 0;
    }

    fuzzCheck (loaded.contents->clips.size() == 1 && loaded.contents->clips[0].slot == 0, "the one loop in slot 0");
    auto& layer = *loaded.contents->clips[0].layer;
    fuzzCheck (layer.sampleRate >= minLoopFileRate && layer.sampleRate <= maxLoopFileRate, "a rate of 8 to 384 kHz");
    fuzzCheck (layer.audio.getNumChannels() == 2 && layer.usedLength() >= 1 && layer.usedLength() == layer.audio.getNumSamples()
                   && (double) layer.usedLength() <= SessionFolder::maxLoopSeconds * layer.sampleRate,
               "two channels of 1 sample to 120 s");

    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < layer.audio.getNumSamples(); ++i)
        {
            const float x = layer.audio.getSample (ch, i);
            fuzzCheck (std::isfinite (x) && std::abs (x) <= 1.0f, "every sample finite, within full scale");
            peak = std::max (peak, std::abs (x));
        }

    float largestBin = 0.0f;
    for (const auto& bin : layer.peaks)
        largestBin = std::max (largestBin, bin.load());
    fuzzCheck (largestBin == peak, "the peaks are those of the audio");

    auto& player = fuzzLoopPlayer();
    fuzzCheck (player.recorder.handOverLayer (FuzzLoopPlayer::slot, std::move (loaded.contents->clips[0].layer)),
               "the loop is handed over as the session's");
    player.playTheSlot();
    return 0;
}

#include "fuzz/FuzzHarness.h"
#include "fuzz/FuzzScratch.h"
#include "sequencer/LoopRecorder.h"

#include <atomic>
#include <cmath>
#include <iterator>
#include <thread>

namespace
{
constexpr double deviceRate = 48000.0;
constexpr int largestBlock = 4096;
const int blockSizes[] { 64, 512, largestBlock };

// The recorder of the run, prepared for the largest block. Its writer thread
// reads ahead for the take player: picking a file fills a quarter of a
// second before the call returns, and the blocks played here start within
// it.
struct Playback
{
    Playback() { recorder.prepare (deviceRate, largestBlock); }

    // Blocks of the instrument's sound, which the playback replaces: the
    // file's samples come limited to full scale, and the player's resampler
    // rings only a little past it.
    void play (int blocks, int blockSize)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.25f, blockSize);
            recorder.processTakeBlock (out, blockSize);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    fuzzCheck (std::isfinite (out.getSample (ch, i)) && std::abs (out.getSample (ch, i)) <= 1.5f,
                               "every sample played is finite, about full scale at most");
        }
    }

    // Stops the player from another thread, as the loop panel does, while
    // blocks keep coming: the stop returns once a block has faded it out.
    void stop (int blockSize)
    {
        std::atomic<bool> done { false };
        std::thread messageThread ([&]
        {
            recorder.stopTakePlayer();
            done.store (true);
        });
        while (! done.load())
            play (1, blockSize);
        messageThread.join();
        fuzzCheck (! recorder.takePlayer.isPlaying(), "the player stops");
    }

    LoopRecorder recorder;
    juce::AudioBuffer<float> out { 2, largestBlock };
    int inputs = 0;            // each input's file gets a name of its own
};

Playback& playback()
{
    static Playback run;
    return run;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    playback();
    return 0;
}

// A recording the user picks to listen to: the first byte picks the block
// size, the rest is the WAV file. Whatever the bytes, the file is refused
// with nothing changed but the status, which names it, or it plays in place of the instrument as finite
// sound, goes on from where it stood when picked again, and stands at a time
// within the file.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    auto& run = playback();
    auto& recorder = run.recorder;
    const int blockSize = blockSizes[data[0] % std::size (blockSizes)];

    // A name of its own for every input: a file other than the one the
    // player holds is opened afresh (the same one again goes on playing).
    const auto file = fuzzScratchFolder ("take_playback").getChildFile ("take-" + juce::String (++run.inputs) + ".wav");
    file.replaceWithData (data + 1, size - 1);
    struct Gone
    {
        const juce::File& file;
        ~Gone() { file.deleteFile(); }
    } gone { file };

    recorder.statusText = "before";
    const auto held = recorder.playerFile;
    if (! recorder.playTakeFile (file, true))
    {
        fuzzCheck ((recorder.statusText == file.getFileName() + LoopRecorder::notATakeText
                    || recorder.statusText == file.getFileName() + LoopRecorder::noAudioInFileText)
                       && recorder.playerFile == held && ! recorder.takePlayer.isPlaying(),
                   "a file no reader takes is named and changes nothing else");
        return 0;
    }

    fuzzCheck (recorder.statusText == "Listening: " + file.getFileName() && recorder.lastTakeFile == file
                   && ! recorder.transportRunning.load(),
               "the file plays in place of the loops, and the status says which");

    run.play (2, blockSize);
    run.stop (blockSize);
    fuzzCheck (recorder.playTakeFile (file, true), "the same file again goes on");
    run.play (1, blockSize);
    run.stop (blockSize);

    const double seconds = recorder.takePlaybackSeconds();
    const auto& reader = *recorder.takeReaderSource->getAudioFormatReader();
    fuzzCheck (std::isfinite (seconds) && seconds >= 0.0 && seconds <= (double) reader.lengthInSamples / reader.sampleRate + 1.0,
               "the player stands at a time within the file");
    return 0;
}

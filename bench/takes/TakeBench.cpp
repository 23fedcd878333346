// What a take costs and how much trouble it survives: the writer's throughput
// as a multiple of real time (a minute of stereo audio pushed as fast as the
// writer thread takes it, through to the closed file), the longest stall of
// the writer thread a take survives without dropping audio, and the audio
// thread's share of a take per block, at 48 and 192 kHz.
#include "bench/BenchFigures.h"
#include "sequencer/LoopRecorder.h"
#include "tests/support/WriterStall.h"

#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
constexpr int blockSize = 512;

void fill (juce::AudioBuffer<float>& block, int64_t first, double rate)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (ch, i, 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 440.0 * (double) (first + i) / rate + ch));
}

juce::File scratchFile()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("meridane-take-bench", ".wav");
}

void measure (double rate)
{
    juce::AudioBuffer<float> block (2, blockSize);

    // Throughput: every block is given to the writer's queue, again after a
    // pause while the queue is full, until a minute of audio is in the file.
    {
        LoopRecorder recorder;
        recorder.prepare (rate, blockSize);
        const auto file = scratchFile();
        if (! recorder.startTakeRecording (file, 2, 120.0))
        {
            std::printf ("could not start a take: %s\n", recorder.statusText.toRawUTF8());
            return;
        }
        recorder.processCommands (0.0);

        const auto total = (int64_t) (60.0 * rate);
        std::vector<double> blockTimes;
        blockTimes.reserve ((size_t) (total / blockSize + 1));
        int waits = 0;
        const auto start = BenchFigures::Clock::now();
        fill (block, 0, rate);      // one block over and over: the writer, not the signal, is timed
        while (recorder.takeWrittenSamples.load() < total)
        {
            const auto before = recorder.takeWrittenSamples.load();
            const auto t0 = BenchFigures::Clock::now();
            recorder.processTakeBlock (block, blockSize);
            const double us = BenchFigures::microsecondsSince (t0);
            if (recorder.takeWrittenSamples.load() == before)
            {
                ++waits;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
            else
            {
                blockTimes.push_back (us);
            }
        }
        recorder.stopTake();
        recorder.processCommands (0.0);
        recorder.performHousekeeping();
        const double seconds = BenchFigures::microsecondsSince (start) * 1.0e-6;
        const auto figures = BenchFigures::figuresOf (blockTimes);
        const double blockPeriodUs = blockSize / rate * 1.0e6;

        std::printf ("%6.0f Hz  writer: 60 s of 24-bit stereo in %.3f s, %.0f x real time (%d waits for a full queue; %s)\n",
                     rate, seconds, 60.0 / seconds, waits, recorder.statusText.toRawUTF8());
        std::printf ("          audio thread per %d-sample block: min %.2f us, median %.2f us, max %.1f us, p99 %.2f us (%.2f %% of the block)\n",
                     blockSize, figures.min, figures.median, figures.max, figures.p99, 100.0 * figures.p99 / blockPeriodUs);
        file.deleteFile();
        file.withFileExtension (".mid").deleteFile();
    }

    // The longest stall survived: with the writer thread held, blocks arrive
    // at the audio rate until the first one finds no room.
    {
        LoopRecorder recorder;
        recorder.prepare (rate, blockSize);
        const auto file = scratchFile();
        int64_t survived = 0;
        {
            WriterStall stall (recorder.writerThread);
            recorder.startTakeRecording (file, 2, 120.0);
            recorder.processCommands (0.0);
            while (! recorder.takeDroppedAudio.load())
            {
                fill (block, recorder.takeSamples.load(), rate);
                recorder.processTakeBlock (block, blockSize);
            }
            survived = recorder.takeWrittenSamples.load();
        }
        recorder.stopTake();
        recorder.processCommands (0.0);
        recorder.performHousekeeping();
        std::printf ("          longest writer stall without a drop: %.3f s (%lld samples of %d-sample blocks queued)\n",
                     (double) survived / rate, (long long) survived, blockSize);
        file.deleteFile();
        file.withFileExtension (".mid").deleteFile();
    }
}
} // namespace

int main()
{
    for (const double rate : { 48000.0, 192000.0 })
        measure (rate);
    return 0;
}

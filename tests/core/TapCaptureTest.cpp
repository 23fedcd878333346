#include "core/TapCapture.h"

#include "tests/core/WavReadBack.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/RunPython.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// A block whose channel c holds c + 1 + frame / 1000 (the frame counted from
// the first block), so that a copy shows where each sample came from.
void fillBlock (juce::AudioBuffer<float>& block, int firstFrame)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (ch, i, (float) (ch + 1) * 0.25f + (float) ((firstFrame + i) % 1000) * 1.0e-4f);
}

float expectedSample (int ch, int frame)
{
    return (float) (ch + 1) * 0.25f + (float) (frame % 1000) * 1.0e-4f;
}

// What an independent reader (Python's wave module) finds in a WAV file:
// "channels sampwidth rate frames", then the first frame's two samples.
juce::String readWithPython (const juce::File& file)
{
    return runPython ({ "-c",
        "import sys, wave, struct\n"
        "w = wave.open(sys.argv[1], 'rb')\n"
        "n = w.getnframes()\n"
        "data = w.readframes(n)\n"
        "first = struct.unpack('<hh', data[:4]) if n else (0, 0)\n"
        "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), n, len(data), first[0], first[1])\n",
        file.getFullPathName() });
}
} // namespace

TEST (TapCapture, CopiesBlocksUntilTheLengthIsFull)
{
    TapCapture tap;
    tap.start (1000);
    EXPECT_TRUE (tap.isArmed());
    EXPECT_EQ (tap.getRemaining(), 1000);
    EXPECT_EQ (tap.getPosition(), 0);

    // Two blocks of 512: the second has only 488 frames left to give.
    juce::AudioBuffer<float> block (2, 512);
    int frame = 0;
    for (int b = 0; b < 3; ++b, frame += 512)
    {
        fillBlock (block, frame);
        tap.copyBlock (block, 512);
    }
    EXPECT_EQ (tap.getPosition(), 1000);
    EXPECT_EQ (tap.getRemaining(), 0);
    EXPECT_TRUE (tap.isArmed()); // full, not idle, until written

    auto file = juce::File::createTempFile (".wav");
    ASSERT_TRUE (tap.writeWav (file, 48000.0));
    const auto wav = readWav (file);
    ASSERT_EQ (wav.channels, 2);
    EXPECT_EQ (wav.frames, 1000);
    const auto& back = wav.audio;
    for (int ch = 0; ch < 2; ++ch)
        for (int i : { 0, 511, 512, 999 })
            EXPECT_NEAR (back.getSample (ch, i), expectedSample (ch, i), 1.0 / 32768.0 + 1.0e-6) << ch << " " << i;
    file.deleteFile();
}

TEST (TapCapture, AShortRemainderTakesOnlyWhatIsLeft)
{
    TapCapture tap;
    tap.start (612);
    juce::AudioBuffer<float> block (2, 512);
    fillBlock (block, 0);
    tap.copyBlock (block, 512);
    ASSERT_EQ (tap.getRemaining(), 100);

    tap.copyBlock (block, 512);
    EXPECT_EQ (tap.getRemaining(), 0);
    EXPECT_EQ (tap.getPosition(), 612);

    // Host blocks shorter than the buffer: only the frames the host asked for.
    tap.start (300);
    tap.copyBlock (block, 7);
    EXPECT_EQ (tap.getPosition(), 7);
    EXPECT_EQ (tap.getRemaining(), 293);
}

TEST (TapCapture, MonoAndSilentOutputs)
{
    TapCapture tap;
    tap.start (256);

    juce::AudioBuffer<float> mono (1, 128);
    fillBlock (mono, 0);
    tap.copyBlock (mono, 128);

    // A block the framework marks as silent copies as zeros, over whatever
    // its memory still holds.
    juce::AudioBuffer<float> silent (2, 128);
    fillBlock (silent, 0);
    silent.clear();
    tap.copyBlock (silent, 128);
    EXPECT_EQ (tap.getPosition(), 256);

    auto file = juce::File::createTempFile (".wav");
    ASSERT_TRUE (tap.writeWav (file, 44100.0));
    const auto wav = readWav (file);
    ASSERT_EQ (wav.channels, 2);
    ASSERT_EQ (wav.frames, 256);
    const auto& back = wav.audio;
    EXPECT_GT (back.getMagnitude (0, 0, 128), 0.2f);
    EXPECT_EQ (back.getMagnitude (1, 0, 128), 0.0f); // the mono output's missing channel
    EXPECT_EQ (back.getMagnitude (0, 128, 128), 0.0f);
    EXPECT_EQ (back.getMagnitude (1, 128, 128), 0.0f);
    file.deleteFile();
}

TEST (TapCapture, ReArmingStartsAgainFromSilence)
{
    TapCapture tap;
    juce::AudioBuffer<float> block (2, 64);
    fillBlock (block, 0);
    tap.start (128);
    tap.copyBlock (block, 64);
    tap.copyBlock (block, 64);

    tap.start (128); // same length: the buffer is kept, but cleared
    tap.copyBlock (block, 64);
    EXPECT_EQ (tap.getPosition(), 64);

    auto file = juce::File::createTempFile (".wav");
    ASSERT_TRUE (tap.writeWav (file, 48000.0));
    EXPECT_EQ (readWav (file).frames, 64); // only what this capture took

    // Disarmed by the write: later blocks are not taken.
    tap.copyBlock (block, 64);
    EXPECT_FALSE (tap.isArmed());
    EXPECT_EQ (tap.getPosition(), 64);
    file.deleteFile();
}

TEST (TapCapture, AnIndependentReaderReadsTheFile)
{
    struct Case { int frames; double rate; };
    for (auto c : { Case { 0, 44100.0 }, Case { 1, 48000.0 }, Case { 4801, 96000.0 } })
    {
        TapCapture tap;
        tap.start (c.frames);
        juce::AudioBuffer<float> block (2, 4096);
        for (int at = 0; at < c.frames; at += 4096)
        {
            fillBlock (block, at);
            tap.copyBlock (block, 4096);
        }

        auto file = juce::File::createTempFile (".wav");
        ASSERT_TRUE (tap.writeWav (file, c.rate));
        // 16-bit: 0.25 is 8192 and 0.5 is 16384 for the first frame.
        const auto expected = juce::String ("2 2 ") + juce::String ((int) c.rate) + " " + juce::String (c.frames) + " "
                              + juce::String (c.frames * 4) + (c.frames > 0 ? " 8192 16384" : " 0 0");
        EXPECT_EQ (readWithPython (file), expected);
        file.deleteFile();
    }
}

TEST (TapCapture, AFileThatCannotBeWrittenIsReported)
{
    TapCapture tap;
    tap.start (10);
    // The parent is a plain file, so no folder can be made there.
    auto blocker = juce::File::createTempFile (".txt");
    blocker.replaceWithText ("in the way");
    EXPECT_FALSE (tap.writeWav (blocker.getChildFile ("tap.wav"), 48000.0));
    blocker.deleteFile();
}

TEST (TapCapture, TheCopyStepAllocatesNothing)
{
    TapCapture tap;
    tap.start (48000);
    juce::AudioBuffer<float> block (2, 512);
    fillBlock (block, 0);
    for (int b = 0; b < 100; ++b)
    {
        ScopedAllocationCount heap;
        tap.copyBlock (block, 512);
        ASSERT_EQ (heap.allocations(), 0) << b;
    }
}

// The message thread re-arms and writes while the audio thread copies: the
// buffer never changes under a copy (ThreadSanitizer watches this test).
TEST (TapCapture, ReArmingAndWritingWhileTheAudioThreadCopies)
{
    TapCapture tap;
    tap.start (4096);
    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        fillBlock (block, 0);
        while (! stop.load())
            tap.copyBlock (block, 256);
    });

    auto file = juce::File::createTempFile (".wav");
    for (int round = 0; round < 50; ++round)
    {
        tap.start (round % 2 == 0 ? 4096 : 1000 + round);
        juce::Thread::sleep (1);
        EXPECT_TRUE (tap.writeWav (file, 48000.0));
        EXPECT_LE (tap.getPosition(), round % 2 == 0 ? 4096 : 1000 + round);
    }
    stop.store (true);
    audio.join();
    file.deleteFile();
}

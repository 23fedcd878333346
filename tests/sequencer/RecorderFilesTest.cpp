// The recorder's WAV files as other programs read them (python3-soundfile),
// and the staged writing that keeps a file whole when a write fails.
#include "sequencer/LoopRecorder.h"
#include "sequencer/StagedFile.h"
#include "tests/support/RunPython.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace
{

// What soundfile finds: "subtype channels rate frames", then the largest
// difference to the expected samples, which the script is given as the
// formula of the test signal.
juce::String readWavWithSoundfile (const juce::File& file, const char* expectedLeft, const char* expectedRight)
{
    return runPython ({ "-c",
        juce::String ("import sys, numpy as np, soundfile as sf\n"
                      "data, rate = sf.read(sys.argv[1], dtype='float64', always_2d=True)\n"
                      "info = sf.info(sys.argv[1])\n"
                      "i = np.arange(len(data))\n")
            + "left = " + expectedLeft + "\nright = " + expectedRight + "\n"
            + "err = max(np.max(np.abs(data[:, 0] - left)), np.max(np.abs(data[:, 1] - right))) if len(data) else 0.0\n"
              "print(info.subtype, info.channels, rate, info.frames, 'ok' if err <= 2.0 ** -23 else 'err %g' % err)\n",
        file.getFullPathName() });
}

// Test signals the reader can recompute: a ramp and a sine.
float rampAt (int i) { return (float) ((i % 1000) - 500) / 512.0f; }
float sineAt (int i) { return (float) (0.9 * std::sin (i * 0.01)); }
constexpr const char* rampFormula = "((i % 1000) - 500) / 512.0";
constexpr const char* sineFormula = "(0.9 * np.sin(i * 0.01)).astype(np.float32)";

std::unique_ptr<LoopLayer> layerWith (int channels, int capacity, int frames, double rate)
{
    auto layer = makeLoopLayer();
    layer->sampleRate = rate;
    layer->frames = frames;
    layer->audio.setSize (channels, capacity);
    for (int i = 0; i < capacity; ++i)
    {
        layer->audio.setSample (0, i, rampAt (i));
        if (channels > 1)
            layer->audio.setSample (1, i, sineAt (i));
    }
    return layer;
}
} // namespace

//==============================================================================
TEST (LayerWav, TheUsedLengthIsWrittenAsStereoTwentyFourBitsAtTheLayersRate)
{
    ScratchFolder scratch ("meridane-recorder-files");
    const auto file = scratch / "loop-1.wav";

    // Capacity 10000, 7000 samples used.
    ASSERT_TRUE (LoopRecorder::writeLayerToWav (file, *layerWith (2, 10000, 7000, 48000.0)));
    EXPECT_EQ (readWavWithSoundfile (file, rampFormula, sineFormula), "PCM_24 2 48000 7000 ok");

    // The whole buffer when frames is 0; a mono layer on both channels; the
    // file replaced whole.
    ASSERT_TRUE (LoopRecorder::writeLayerToWav (file, *layerWith (1, 4410, 0, 44100.0)));
    EXPECT_EQ (readWavWithSoundfile (file, rampFormula, rampFormula), "PCM_24 2 44100 4410 ok");

    // A layer without audio leaves a valid empty file.
    ASSERT_TRUE (LoopRecorder::writeLayerToWav (file, *makeLoopLayer()));
    EXPECT_EQ (readWavWithSoundfile (file, "0", "0"), "PCM_24 2 48000 0 ok");
    EXPECT_EQ (scratch.files(), 1) << "no temporary left beside it";
}

TEST (LayerWav, AWriteThatCannotBeMadeKeepsWhatTheFileHeld)
{
    ScratchFolder scratch ("meridane-recorder-files");
    const auto file = scratch / "loop-2.wav";
    ASSERT_TRUE (file.replaceWithText ("the saved loop"));

    auto layer = layerWith (2, 1000, 0, 48000.0);
    layer->sampleRate = 0.0;                // no WAV writer takes this
    EXPECT_FALSE (LoopRecorder::writeLayerToWav (file, *layer));
    EXPECT_EQ (file.loadFileAsString(), "the saved loop");
    EXPECT_EQ (scratch.files(), 1);

    layer->sampleRate = 48000.0;
    EXPECT_FALSE (LoopRecorder::writeLayerToWav ((scratch / "gone").getChildFile ("loop-1.wav"), *layer)) << "no folder";
    EXPECT_FALSE (LoopRecorder::writeLayerToWav (scratch.folder, *layer)) << "a folder is no file";
    EXPECT_TRUE (scratch.folder.isDirectory());
}

//==============================================================================
TEST (StagedFiles, OnlyAbsolutePathsInFoldersThatExistAndAreNotTheRootAreWritten)
{
    ScratchFolder scratch ("meridane-recorder-files");
    struct Case { juce::File target; bool writable; };
    const Case cases[] {
        { scratch / "a.mid", true },
        { juce::File(), false },                                    // a documents folder that is missing
        { juce::File ("/a.mid"), false },                           // the filesystem root
        { scratch.folder, false },
        { (scratch / "missing").getChildFile ("a.mid"), false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (StagedFile::isWritableTarget (c.target), c.writable) << c.target.getFullPathName();
        EXPECT_EQ (StagedFile (c.target, StagedFile::Naming::hidden).isValid(), c.writable) << c.target.getFullPathName();
    }
    EXPECT_FALSE (StagedFile::writeBytes (juce::File ("/meridane-test.mid"), "x", 1));
    EXPECT_FALSE (juce::File ("/meridane-test.mid").exists());
}

TEST (StagedFiles, AVisibleTemporaryIsNamedAfterItsTargetAndStaysWhenTheMoveFails)
{
    ScratchFolder scratch ("meridane-recorder-files");
    const auto target = scratch / "Take - 2026.wav";
    {
        StagedFile staged (target, StagedFile::Naming::visible);
        EXPECT_EQ (staged.getTemporary(), scratch / "Take - 2026 (recording).wav");
        ASSERT_TRUE (staged.getTemporary().replaceWithText ("audio"));
        ASSERT_TRUE (staged.moveIntoPlace());
    }
    EXPECT_EQ (target.loadFileAsString(), "audio");
    EXPECT_EQ (scratch.files(), 1);

    // A folder put in the target's place meanwhile: the move fails and the
    // recording stays where it was written.
    juce::File kept;
    {
        StagedFile staged (scratch / "Other.wav", StagedFile::Naming::visible);
        kept = staged.getTemporary();
        ASSERT_TRUE (kept.replaceWithText ("only copy"));
        ASSERT_TRUE ((scratch / "Other.wav").getChildFile ("inside").createDirectory());
        EXPECT_FALSE (staged.moveIntoPlace());
    }
    EXPECT_EQ (kept.loadFileAsString(), "only copy");

    // A temporary never moved goes with its object.
    juce::File dropped;
    {
        StagedFile staged (scratch / "Dropped.wav", StagedFile::Naming::visible);
        dropped = staged.getTemporary();
        ASSERT_TRUE (dropped.replaceWithText ("half"));
    }
    EXPECT_FALSE (dropped.exists());
}

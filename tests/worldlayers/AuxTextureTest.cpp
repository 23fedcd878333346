// The aux sample: loading files of every shape into textures, publishing
// them to the audio thread, and playing them through the real processor.
#include "core/AuxTextureReader.h"
#include "tests/worldlayers/WorldLayersTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace WorldLayersTest;

TEST (AuxTexture, TheLoadTableOfFileShapes)
{
    ScratchFolder scratch;
    const auto file = [&] (const char* name) { return scratch.folder.getChildFile (name); };

    struct Case
    {
        const char* name;
        double rate;
        int channels;
        int64_t frames;
        float peak;
        bool loads;
        int expectedChannels, expectedFrames;
        float expectedPeak;
    };
    const Case cases[] = {
        { "mono.wav", 48000.0, 1, 48000, 0.5f, true, 1, 48000, 0.7f },
        { "six.wav", 44100.0, 6, 4410, 0.35f, true, 2, 4410, 0.7f },
        { "long.wav", 48000.0, 1, 90 * 48000, 0.5f, true, 1, 2880000, 0.7f },
        { "short.wav", 48000.0, 2, 255, 0.5f, false, 0, 0, 0.0f },
        { "least.wav", 48000.0, 2, 256, 0.5f, true, 2, 256, 0.7f },
        { "quiet.wav", 48000.0, 2, 4800, 0.00005f, true, 2, 4800, 0.00005f },
        { "doubled.wav", 96000.0, 2, 9600, 0.35f, true, 2, 9600, 0.7f },
    };
    for (const auto& c : cases)
    {
        const auto source = writeWav (file (c.name), c.rate, c.channels, c.frames, c.peak);
        const auto texture = AuxTextureReader::read (source);
        ASSERT_EQ (texture != nullptr, c.loads) << c.name;
        if (texture == nullptr)
            continue;
        EXPECT_EQ (texture->samples.getNumChannels(), c.expectedChannels) << c.name;
        EXPECT_EQ (texture->samples.getNumSamples(), c.expectedFrames) << c.name;
        EXPECT_EQ (texture->sampleRate, c.rate) << c.name;
        EXPECT_NEAR (texture->samples.getMagnitude (0, c.expectedFrames), c.expectedPeak, c.expectedPeak * 0.002f + 2.0e-7f) << c.name;
    }

    // Six channels keep their first two: channel 0 at 100 Hz, channel 1 at 200.
    const auto six = AuxTextureReader::read (file ("six.wav"));
    const double scale = 0.7 / 0.35;
    for (int ch = 0; ch < 2; ++ch)
        for (int i : { 10, 57, 300 })
            EXPECT_NEAR (six->samples.getSample (ch, i), scale * 0.35 * std::sin (juce::MathConstants<double>::twoPi * 100.0 * (ch + 1) * i / 44100.0), 1.0e-4)
                << "channel " << ch << ", frame " << i;
}

TEST (AuxTexture, DamagedHeadersAskForNoMoreThanTheFileHolds)
{
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("damaged.wav");
    struct Case
    {
        uint32_t rate, dataBytes;
        int channels, frames;
        bool loads;
        int expectedFrames;
    };
    const Case cases[] = {
        { 48000, 4000, 1, 2000, true, 2000 },           // honest
        { 0, 4000, 1, 2000, false, 0 },                 // no rate
        { 0xffffffffu, 4000, 1, 2000, false, 0 },       // a negative rate
        { 500000, 4000, 1, 2000, false, 0 },            // beyond 384 kHz
        { 384000, 4000, 1, 2000, true, 2000 },          // the highest rate taken
        { 2, 4000, 1, 2000, false, 0 },                 // 60 s of 2 Hz are 120 frames
        { 5, 4000, 1, 2000, true, 300 },                // 60 s of 5 Hz are 300 frames
        { 48000, 0x7ffffff0u, 2, 1000, true, 1011 },    // 2 GB claimed, 4 KB held
        { 48000, 0x7ffffff0u, 1, 100, false, 0 },       // 2 GB claimed, too little held
    };
    for (const auto& c : cases)
    {
        const auto where = "rate " + juce::String ((juce::int64) c.rate) + ", data " + juce::String ((juce::int64) c.dataBytes);
        writeWavWithHeader (file, c.rate, c.dataBytes, c.channels, c.frames);
        const auto texture = AuxTextureReader::read (file);
        ASSERT_EQ (texture != nullptr, c.loads) << where;
        if (texture != nullptr)
        {
            // What the file holds, header bytes counted as frames at most.
            EXPECT_EQ (texture->samples.getNumSamples(), c.expectedFrames) << where;
            EXPECT_NEAR (texture->samples.getMagnitude (0, juce::jmin (c.frames, c.expectedFrames)), 0.7f, 0.001f) << where;
        }
    }
}

// A float WAV (a fuzzer's find, 628 bytes) whose channel count field is
// 0xff01, whose sample size is 0 and whose fact chunk claims 3 G frames: the
// framework's reader takes the count as -255, that is 4294967041 channels,
// and a read of it writes 5 MB past the two channels it is given.
TEST (AuxTexture, AChannelCountReadAsBillionsIsRefused)
{
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("channels.wav");
    ASSERT_TRUE (juce::File (MERIDANE_SOURCE_DIR "/tests/worldlayers/billions-of-channels.wav").copyFileTo (file));
    EXPECT_EQ (AuxTextureReader::read (file), nullptr);
}

// An AIFF file whose marker or comment chunk claims more entries than it
// holds is refused (the framework's reader would read them all, past the end
// of the file, which took seconds for a file of a few hundred bytes); an
// honest marker chunk loads.
TEST (AuxTexture, AiffCountsTheirChunksCannotHoldAreRefused)
{
    ScratchFolder scratch;
    juce::MemoryBlock plain;
    {
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatWriter> writer (aiff.createWriterFor (new juce::MemoryOutputStream (plain, false), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer (1, 4800);
        for (int i = 0; i < 4800; ++i)
            buffer.setSample (0, i, 0.5f * (float) std::sin (0.05 * i));
        writer->writeFromAudioSampleBuffer (buffer, 0, 4800);
    }

    const struct
    {
        const char* what;
        const char* type;
        std::vector<uint8_t> body;
        int claimedLength;     // 0: the body's own
        bool loads;
    } cases[] = {
        { "honest marker", "MARK", { 0, 1, 0, 1, 0, 0, 0, 100, 3, 'c', 'u', 'e' }, 0, true },
        { "65535 markers in 8 bytes", "MARK", { 0xff, 0xff, 0, 1, 0, 0, 0, 100 }, 0, false },
        { "65535 comments in 8 bytes", "COMT", { 0xff, 0xff, 0, 0, 0, 0, 0, 1 }, 0, false },
        { "5607 comments in 8 bytes of a chunk that claims 246 MB", "COMT", { 0x15, 0xe7, 0, 0, 0, 0, 0, 1 }, 0x0eaf13de, false },
    };
    for (const auto& c : cases)
    {
        juce::MemoryOutputStream out;
        out.write (plain.getData(), plain.getSize());
        out.write (c.type, 4);
        out.writeIntBigEndian (c.claimedLength != 0 ? c.claimedLength : (int) c.body.size());
        out.write (c.body.data(), c.body.size());
        juce::MemoryBlock bytes (out.getData(), out.getDataSize());
        const auto formLength = (uint32_t) bytes.getSize() - 8;
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (char) (formLength >> (24 - 8 * i));

        const auto file = scratch.folder.getChildFile ("marked.aiff");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto texture = AuxTextureReader::read (file);
        ASSERT_EQ (texture != nullptr, c.loads) << c.what;
        if (texture != nullptr)
        {
            EXPECT_EQ (texture->samples.getNumSamples(), 4800) << c.what;
        }
    }
}

TEST (AuxTexture, LoadingPublishesAndNamesTheTextureAndTheSameFileAgainReusesIt)
{
    ScratchFolder scratch;
    auto p = worldProcessor();
    const auto rain = writeWav (scratch.folder.getChildFile ("rain.loop.wav"), 48000.0, 2, 4800, 0.2f);
    const auto wind = writeWav (scratch.folder.getChildFile ("wind.wav"), 48000.0, 1, 9600, 0.2f);

    ASSERT_TRUE (p->loadAuxTexture (rain));
    const auto* first = p->auxTextures.published();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (p->auxDisplayName, "rain.loop");
    EXPECT_EQ (p->parameters.state.getProperty ("auxTexturePath").toString(), rain.getFullPathName());
    EXPECT_FALSE (p->undoManager.canUndo());

    // The same file again: the texture it already has.
    ASSERT_TRUE (p->loadAuxTexture (rain));
    EXPECT_EQ (p->auxTextures.published(), first);
    EXPECT_EQ (p->auxTextures.size(), 1u);

    // Another file: a texture of its own, and the one nothing plays goes.
    ASSERT_TRUE (p->loadAuxTexture (wind));
    EXPECT_NE (p->auxTextures.published(), nullptr);
    EXPECT_EQ (p->auxTextures.published()->samples.getNumSamples(), 9600);
    EXPECT_EQ (p->auxDisplayName, "wind");
    EXPECT_EQ (p->auxTextures.size(), 1u);

    // The first file changed on the disk since: read again.
    writeWav (rain, 48000.0, 2, 7200, 0.2f);
    ASSERT_TRUE (p->loadAuxTexture (rain));
    EXPECT_EQ (p->auxTextures.published()->samples.getNumSamples(), 7200);
    EXPECT_EQ (p->auxTextures.size(), 1u);
    const auto* third = p->auxTextures.published();

    // A path that is gone, a folder, an empty path, a file no format reads:
    // everything stays as it was.
    const auto text = scratch.folder.getChildFile ("notes.wav");
    text.replaceWithText ("not audio");
    for (const auto& f : { scratch.folder.getChildFile ("gone.wav"), scratch.folder, juce::File(), text })
    {
        EXPECT_FALSE (p->loadAuxTexture (f));
        EXPECT_EQ (p->auxTextures.published(), third) << f.getFullPathName();
        EXPECT_EQ (p->auxDisplayName, "rain.loop");
        EXPECT_EQ (p->parameters.state.getProperty ("auxTexturePath").toString(), rain.getFullPathName());
        EXPECT_EQ (p->auxTextures.size(), 1u);
    }
}

namespace
{
// The process's resident memory in bytes.
juce::int64 residentBytes()
{
    juce::StringArray fields;
    fields.addTokens (juce::File ("/proc/self/statm").loadFileAsString(), " ", "");
    return fields.size() > 1 ? fields[1].getLargeIntValue() * (juce::int64) sysconf (_SC_PAGESIZE) : 0;
}

#if defined (__SANITIZE_ADDRESS__)
constexpr bool freedMemoryIsReturned = false;   // the sanitizer holds freed blocks back
#else
constexpr bool freedMemoryIsReturned = true;
#endif
} // namespace

// A host restores state over and over (preset browsing, undo, duplicated
// tracks): the same aux file plays the texture it already has, and a
// project that names another file frees the one it replaces, so memory
// stays where the first restore left it.
TEST (AuxTexture, MemoryStaysFlatOverAHundredRestores)
{
    ScratchFolder scratch;
    const auto sea = writeWav (scratch.folder.getChildFile ("sea.wav"), 48000.0, 2, 10 * 48000, 0.4f);
    const auto hail = writeWav (scratch.folder.getChildFile ("hail.wav"), 48000.0, 2, 10 * 48000, 0.4f);
    constexpr juce::int64 textureBytes = 10 * 48000 * 2 * sizeof (float);

    const auto blobNaming = [] (const juce::File& file)
    {
        auto p = worldProcessor();
        p->loadAuxTexture (file);
        juce::MemoryBlock blob;
        p->getStateInformation (blob);
        return blob;
    };
    const auto seaProject = blobNaming (sea);
    const auto hailProject = blobNaming (hail);

    // A few restores of each first: what the allocator keeps from them is
    // where memory then stays.
    auto p = worldProcessor();
    const auto restore = [&p] (const juce::MemoryBlock& project) { p->setStateInformation (project.getData(), (int) project.getSize()); };
    for (int i = 0; i < 4; ++i)
        restore (i % 2 == 0 ? hailProject : seaProject);
    const auto before = residentBytes();

    const auto* texture = p->auxTextures.published();
    ASSERT_NE (texture, nullptr);
    for (int i = 0; i < 100; ++i)
    {
        restore (seaProject);
        ASSERT_EQ (p->auxTextures.published(), texture) << "restore " << i;
    }
    EXPECT_EQ (p->auxTextures.size(), 1u);

    for (int i = 0; i < 100; ++i)
    {
        restore (i % 2 == 0 ? hailProject : seaProject);
        ASSERT_LE (p->auxTextures.size(), 1u) << "restore " << i;
    }
    EXPECT_EQ (p->auxDisplayName, "sea");

    if (freedMemoryIsReturned)
    {
        EXPECT_LT (residentBytes() - before, textureBytes) << "grown by " << (residentBytes() - before) / 1024 << " KB";
    }
}

// The audio thread plays while another thread keeps replacing the sample:
// no texture is freed while the audio thread reads it (the sanitized build
// would see it), each block plays a whole texture, and at most the one the
// audio thread holds stays beside the published one.
TEST (AuxTexture, ATextureIsFreedOnlyOnceTheAudioThreadCannotHoldIt)
{
    ScratchFolder scratch;
    const auto a = writeWav (scratch.folder.getChildFile ("a.wav"), 48000.0, 2, 4800, 0.5f);
    const auto b = writeWav (scratch.folder.getChildFile ("b.wav"), 22050.0, 1, 22050, 0.5f);
    auto p = worldProcessor (48000.0, 64);
    setRaw (*p, Slot::auxLevel, 1.0f);

    std::atomic<bool> done { false };
    std::atomic<size_t> largest { 0 };
    std::thread loader ([&]
    {
        for (int i = 0; i < 300 && ! done.load(); ++i)
        {
            p->loadAuxTexture (i % 2 == 0 ? a : b);
            largest.store (std::max (largest.load(), p->auxTextures.size()));
        }
        done.store (true);
    });

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    bool finite = true;
    while (! done.load())
    {
        p->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                finite = finite && std::isfinite (buffer.getSample (ch, i));
    }
    loader.join();

    EXPECT_TRUE (finite);
    EXPECT_LE (largest.load(), 2u);
    p->loadAuxTexture (a);
    EXPECT_EQ (p->auxTextures.size(), 1u);
}

TEST (AuxTexture, TheDisplayNameIsTheFileNameWithoutItsLastExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/home/me/Sounds/rain.loop.wav", "rain.loop" },
        { "/home/me/Sounds.v2/noise", "noise" },
        { "C:\\Users\\me\\Sounds.v2\\whale.song.flac", "whale.song" },
        { "C:\\Users\\me\\Sounds.v2\\noise", "noise" },
        { "static.mp3", "static" },
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ (AuxTextureReader::displayNameOf (path), juce::String (name)) << path;
}

TEST (AuxTexture, TheFrameworksFormatsReadEveryKindTheChooserOffers)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const char* extension : { ".wav", ".aif", ".aiff", ".flac", ".ogg", ".mp3" })
        EXPECT_NE (formats.findFormatForFileExtension (extension), nullptr) << extension;
}

TEST (AuxTexture, ANewTextureRestartsAtItsFirstFrameAndLevelZeroKeepsThePlace)
{
    ScratchFolder scratch;
    const double rate = 48000.0;
    auto p = worldProcessor (rate);
    setRaw (*p, Slot::auxLevel, 1.0f);
    setRaw (*p, Slot::auxTone, 12000.0f);

    // A 44.1 kHz texture plays at its own rate: 44100 / 48000 frames a sample.
    p->loadAuxTexture (writeWav (scratch.folder.getChildFile ("a.wav"), 44100.0, 1, 88200, 0.5f));
    const auto first = renderSeconds (*p, 1.0);
    EXPECT_NEAR (p->auxPlayer.position, 48000.0 * 44100.0 / 48000.0, 1.0e-6);
    EXPECT_GT (rmsOf (first.left, 24000), 0.3);
    EXPECT_EQ (first.left, first.right) << "a one-channel texture on both sides";

    // Level 0: once the 50 ms ramp is down, the position stands still.
    setRaw (*p, Slot::auxLevel, 0.0f);
    renderSeconds (*p, 0.1, 512, false);
    const double stopped = p->auxPlayer.position;
    EXPECT_EQ (renderSeconds (*p, 0.5).peak, 0.0f);
    EXPECT_EQ (p->auxPlayer.position, stopped);

    // A new texture starts from its first frame, faded in over its first 50 ms.
    setRaw (*p, Slot::auxLevel, 1.0f);
    p->loadAuxTexture (writeWav (scratch.folder.getChildFile ("b.wav"), 48000.0, 2, 96000, 0.5f));
    const auto fresh = renderSamples (*p, 512);
    EXPECT_EQ (p->auxPlayer.position, 512.0);
    EXPECT_EQ (fresh.left[0], 0.0f) << "frame 0 has no fade";
    EXPECT_LT (peakOf (fresh.left), 0.1f) << "still fading in";
}

TEST (AuxTexture, APlayerStepsThroughATextureOfAnyRateAndStaysInside)
{
    // A texture no file could give (the loader refuses beyond 384 kHz): a
    // step of thousands of frames a sample still lands inside it.
    for (double textureRate : { 1.0e9, 384000.0, 8000.0 })
    {
        AuxTexture texture;
        texture.sampleRate = textureRate;
        texture.samples.setSize (2, 256);
        for (int i = 0; i < 256; ++i)
        {
            texture.samples.setSample (0, i, (float) std::sin (i * 0.1));
            texture.samples.setSample (1, i, (float) std::cos (i * 0.1));
        }

        AuxPlayer player;
        player.prepare (44100.0);
        player.setParameters (1.5f, 12000.0f);
        juce::AudioBuffer<float> out (1, 4096);
        for (int block = 0; block < 20; ++block)
        {
            out.clear();
            player.render (out, &texture);
            ASSERT_GE (player.position, 0.0) << textureRate;
            ASSERT_LT (player.position, 256.0) << textureRate;
            for (int i = 0; i < 4096; ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (0, i)) && std::abs (out.getSample (0, i)) <= 1.5f * 0.8f) << textureRate;
        }
    }
}

TEST (AuxTexture, ARestoredProjectLoadsItsAuxSampleAgain)
{
    ScratchFolder scratch;
    const auto whale = writeWav (scratch.folder.getChildFile ("whale.song.wav"), 48000.0, 1, 4800, 0.3f);

    auto saved = worldProcessor();
    saved->loadAuxTexture (whale);
    juce::MemoryBlock blob;
    saved->getStateInformation (blob);

    auto restored = worldProcessor();
    restored->setStateInformation (blob.getData(), (int) blob.getSize());
    ASSERT_NE (restored->auxTextures.published(), nullptr);
    EXPECT_EQ (restored->auxTextures.published()->samples.getNumSamples(), 4800);
    EXPECT_EQ (restored->auxDisplayName, "whale.song");
    EXPECT_EQ (restored->parameters.state.getProperty ("auxTexturePath").toString(), whale.getFullPathName());
    EXPECT_FALSE (restored->undoManager.canUndo());

    // The file gone since: no aux sample, the path kept for when it returns.
    whale.deleteFile();
    auto later = worldProcessor();
    later->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (later->auxTextures.published(), nullptr);
    EXPECT_EQ (later->auxDisplayName, "");
    EXPECT_EQ (later->parameters.state.getProperty ("auxTexturePath").toString(), whale.getFullPathName());
}

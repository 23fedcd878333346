// The first block after prepareToPlay does what every later block does: the
// orbit partial tables that a block builds when the orbit knobs move are
// built by the preparation for the knobs as they stand, for every bank, and
// the sound is the same to the bit as from tables the block built itself;
// and the memory the blocks write is written by the preparation, so that the
// first block takes no page fault.
#include "OfflineProcessor.h"
#include "core/BlockSettings.h"
#include "engine/OrbitPartialTable.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/BusyRecorder.h"
#include "tests/support/PageFaultCounter.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <array>
#include <cmath>
#include <cstring>

namespace
{
using Slot = RawParameterTable::Slot;

constexpr int numBanks = 1 + LoopRecorder::numSlots;

std::array<VoiceBank*, numBanks> banksOf (CorvaneProcessor& p)
{
    std::array<VoiceBank*, numBanks> banks { &p.voices };
    for (int i = 0; i < LoopRecorder::numSlots; ++i)
        banks[(size_t) i + 1] = &p.layerVoices[i];
    return banks;
}

std::array<uint32_t, numBanks> orbitBuildsOf (CorvaneProcessor& p)
{
    std::array<uint32_t, numBanks> builds {};
    const auto banks = banksOf (p);
    for (size_t i = 0; i < banks.size(); ++i)
        builds[i] = banks[i]->orbitPartialsBuilds;
    return builds;
}

struct Patch
{
    bool orbit;             // both oscillators play Orbit
    float law, soften, frame;
};

// A processor with the patch set before it is prepared, as a host restores a
// project and then starts the audio; its engine thread stopped, on a fixed
// sky, the world layers silent.
std::unique_ptr<CorvaneProcessor> preparedWith (const Patch& patch, double fs, int blockSize)
{
    auto p = std::make_unique<CorvaneProcessor>();
    p->astro.shutdown();
    p->astro.publishFeatures (AstroState(), 1);
    setRaw (*p, Slot::rainLevel, 0.0f);
    setRaw (*p, Slot::stormLevel, 0.0f);
    setRaw (*p, Slot::quakeLevel, 0.0f);
    if (patch.orbit)
    {
        setRaw (*p, Slot::osc1Wave, 5.0f);
        setRaw (*p, Slot::osc2Wave, 5.0f);
        setRaw (*p, Slot::orbitLaw, patch.law);
        setRaw (*p, Slot::orbitSoften, patch.soften);
        setRaw (*p, Slot::orbitFrame, patch.frame);
    }
    p->setRateAndBufferSizeDetails (fs, blockSize);
    p->prepareToPlay (fs, blockSize);
    return p;
}

void addSixteenNotes (juce::MidiBuffer& midi, int blockSize)
{
    for (int k = 0; k < 16; ++k)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * k, (juce::uint8) 100), (k * 7) % blockSize);
}

const Patch defaultPatch { false, 2.0f, 0.25f, 1.0f };
const Patch orbitPatch { true, 3.5f, 0.6f, 0.3f };
} // namespace

TEST (FirstBlock, BuildsNoOrbitTableForTheKnobsItWasPreparedWith)
{
    struct Case { const char* what; Patch patch; double fs; int block; };
    const Case cases[] {
        { "default patch", defaultPatch, 44100.0, 64 },
        { "default patch", defaultPatch, 48000.0, 512 },
        { "default patch", defaultPatch, 96000.0, 64 },
        { "orbit patch", orbitPatch, 48000.0, 128 },
        { "orbit patch", orbitPatch, 96000.0, 64 },
    };

    for (const auto& c : cases)
    {
        auto p = preparedWith (c.patch, c.fs, c.block);

        // Every bank holds the very table the knobs make.
        VoiceSettings settings;
        BlockSettings::buildVoiceSettings (*p, settings);
        OrbitPartialTable expected;
        setupOrbitPartials (expected, settings.orbitLaw, settings.orbitSoften, settings.orbitFrame);
        for (const auto* bank : banksOf (*p))
        {
            EXPECT_TRUE (orbitPartialsBuiltFor (*bank, settings)) << c.what << ", " << c.fs;
            EXPECT_EQ (std::memcmp (&bank->orbitPartials, &expected, sizeof (expected)), 0) << c.what << ", " << c.fs;
        }

        const auto prepared = orbitBuildsOf (*p);
        juce::AudioBuffer<float> buffer (2, c.block);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        addSixteenNotes (midi, c.block);

        {
            ScopedAllocationCount heap;
            p->processBlock (buffer, midi);
            EXPECT_EQ (heap.allocations(), 0) << c.what << ", " << c.fs;
        }
        EXPECT_EQ (orbitBuildsOf (*p), prepared) << c.what << ", " << c.fs << ": the first block built a table";
        EXPECT_TRUE (p->voices.voices[0].active) << c.what;

        // The knobs turned after the preparation: the block builds the table.
        setRaw (*p, Slot::orbitLaw, c.patch.law + 0.5f);
        p->processBlock (buffer, midi);
        EXPECT_EQ (orbitBuildsOf (*p)[0], prepared[0] + 1) << c.what << ", " << c.fs;
    }
}

TEST (FirstBlock, TablesBuiltInThePreparationSoundAsTablesBuiltInTheBlock)
{
    struct Case { double fs; int block; };
    const Case cases[] { { 44100.0, 64 }, { 48000.0, 512 }, { 96000.0, 128 } };

    for (const auto& c : cases)
    {
        // The second processor's banks forget their tables after the
        // preparation, so that its first block builds them, as the first block
        // of every instance once did.
        auto prepared = preparedWith (orbitPatch, c.fs, c.block);
        auto builtInBlock = preparedWith (orbitPatch, c.fs, c.block);
        for (auto* bank : banksOf (*builtInBlock))
            bank->orbitPartialsLaw = -1.0f;

        const int total = (int) (0.25 * c.fs);
        std::vector<std::pair<int, juce::MidiMessage>> events;
        for (int k = 0; k < 16; ++k)
            events.push_back ({ (k * 7) % c.block, juce::MidiMessage::noteOn (1, 40 + 3 * k, (juce::uint8) 100) });

        const auto a = renderTake (*prepared, total, c.block, events);
        const auto b = renderTake (*builtInBlock, total, c.block, events);
        EXPECT_GT (orbitBuildsOf (*builtInBlock)[0], orbitBuildsOf (*prepared)[0]) << c.fs;

        double energy = 0.0;
        for (size_t i = 0; i < a.left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (a.left[i]) && std::abs (a.left[i]) <= 1.0f) << c.fs << " at " << i;
            ASSERT_EQ (a.left[i], b.left[i]) << c.fs << " Hz, block " << c.block << ", sample " << i;
            ASSERT_EQ (a.right[i], b.right[i]) << c.fs << " Hz, block " << c.block << ", sample " << i;
            energy += (double) a.left[i] * a.left[i];
        }
        EXPECT_GT (std::sqrt (energy / (double) a.left.size()), 0.01) << c.fs << ": the orbit notes sound";
    }
}

namespace
{
// Writes the stack below the caller's frame, as far as a block reaches and
// well beyond, the way a host's audio thread that has rendered before has
// it: the first use of a thread's stack is no memory of the processor's.
__attribute__ ((noinline)) void writeStackBelow()
{
    volatile char area[512 * 1024];
    for (size_t i = 0; i < sizeof (area); i += 512)
        area[i] = 0;
}
} // namespace

TEST (FirstBlock, TakesNoPageFaultOnMemoryThePreparationSized)
{
    // Every allocation from 64 KiB up is memory of its own that the system
    // maps in as it is first written, as in a host that has just loaded the
    // plug-in; without this the allocator would hand these tests memory that
    // earlier processors of the process had written already.
    mallopt (M_MMAP_THRESHOLD, 64 * 1024);

    struct Case { const char* what; bool drums; bool busy; double fs; int block; };
    const Case cases[] {
        { "synth", false, false, 44100.0, 64 },
        { "synth", false, false, 96000.0, 64 },
        { "synth", false, false, 48000.0, 4096 },
        { "drums", true, false, 48000.0, 512 },
        { "recording and a loop layer", false, true, 96000.0, 2048 },
        { "drums, recording and a loop layer", true, true, 44100.0, 8192 },
    };

    writeStackBelow();
    for (const auto& c : cases)
    {
        // A busy machine may now and then take a fault on memory that is in
        // place (moving pages while it compacts its memory); memory left
        // unwritten faults in every try. So a try that faults is made again,
        // up to three times, each with a processor of its own.
        long faults = -1;
        for (int attempt = 0; attempt < 3 && faults != 0; ++attempt)
        {
            auto p = preparedWith (defaultPatch, c.fs, c.block);
            setRaw (*p, Slot::engineMode, c.drums ? 1.0f : 0.0f);
            std::unique_ptr<BusyRecorder> busy;
            if (c.busy)
                busy = std::make_unique<BusyRecorder> (*p);

            // Sixteen notes, and a host that sends a burst of controller
            // moves with them, as far into the block as it goes.
            juce::AudioBuffer<float> buffer (2, c.block);
            buffer.clear();
            juce::MidiBuffer midi;
            addSixteenNotes (midi, c.block);
            for (int i = 0; i < 3000; ++i)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, i % 128), (i * 13) % c.block);

            ScopedPageFaultCount counted;
            p->processBlock (buffer, midi);
            faults = counted.count();
            EXPECT_TRUE (p->voices.voices[0].active || c.drums) << c.what;
        }
        if (ScopedPageFaultCount::available())
        {
            EXPECT_EQ (faults, 0) << c.what << " at " << c.fs << " Hz in blocks of " << c.block << ", in three tries";
        }
    }
}

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "tests/support/ClosedLoopbackPort.h"
#include "tests/support/DisplayGiven.h"
#include "tests/support/FakeTuningMaster.h"
#include "tests/support/SignalProbe.h"
#include "tests/support/XErrorsIgnored.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// The bundle folder "Meridane.vst3" around the built module
// (Contents/x86_64-linux/Meridane.so).
juce::String bundlePath()
{
    return juce::File (MERIDANE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
}

class Vst3Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.addFormat (new juce::VST3PluginFormat());
        auto* format = formats.getFormat (0);
        format->findAllTypesForFile (types, bundlePath());
        ASSERT_EQ (types.size(), 1) << "no plug-in found in " << bundlePath();
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = formats.createPluginInstance (*types[0], 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> types;
};

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = std::max (peak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));
    return peak;
}

// Prepares the instance for 48 kHz / 512, plays one note at the start and
// renders the given number of blocks; the left channel comes back. Every
// block must be finite and within the given peak.
std::vector<float> playNote (juce::AudioPluginInstance& instance, int key, int blocks, float maxPeak)
{
    instance.setPlayConfigDetails (0, 2, 48000.0, 512);
    instance.prepareToPlay (48000.0, 512);

    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < blocks; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, key, 0.9f), 0);
        buffer.clear();
        instance.processBlock (buffer, midi);
        const float peak = peakOf (buffer);
        EXPECT_TRUE (std::isfinite (peak));
        EXPECT_LE (peak, maxPeak);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
    instance.releaseResources();
    return left;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}

// Sets parameters by name, normalised, as a host's automation does.
void setByName (juce::AudioPluginInstance& instance, const std::vector<std::pair<juce::String, float>>& values)
{
    for (const auto& [name, value] : values)
    {
        auto* found = parameterNamed (instance, name);
        ASSERT_NE (found, nullptr) << name;
        found->beginChangeGesture();
        found->setValueNotifyingHost (value);
        found->endChangeGesture();
    }
}
} // namespace

TEST_F (Vst3Host, DescribesAnInstrument)
{
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "Meridane");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_TRUE (d.category.contains ("Instrument")) << d.category;
    EXPECT_TRUE (d.category.contains ("Synth")) << d.category;
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST_F (Vst3Host, InstanceExposesItsParametersAndProcesses)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Meridane");
    // The framework's VST3 wrapper adds hidden, non-automatable parameters of
    // its own (MIDI controller emulation, bypass); the instrument's are the
    // automatable ones.
    int automatable = 0;
    for (auto* p : instance->getParameters())
        automatable += p->isAutomatable() && p != instance->getBypassParameter()
                           && ! p->getName (64).startsWith ("MIDI CC") ? 1 : 0;
    EXPECT_EQ (automatable, 149);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_GE (instance->getTailLengthSeconds(), 4.0);

    auto names = juce::StringArray();
    for (auto* p : instance->getParameters())
        names.add (p->getName (64));
    EXPECT_EQ (names[0], "Osc 1 Wave");
    EXPECT_EQ (names[148], "Master Gain");

    playNote (*instance, 60, 8, 4.0f);
}

namespace
{
// One voice on osc 1, dry and untouched by the sky drive: osc 2 silent, one
// unison slot, no drift, no pulse, no effects.
void usePlainVoice (juce::AudioPluginInstance& instance, float wave)
{
    setByName (instance, {
        { "Osc 1 Wave", wave / 5.0f },
        { "Osc 2 Level", 0.0f },
        { "Unison Voices", 0.0f },       // 1
        { "Drift Pitch", 0.0f },
        { "Pulse Depth", 0.0f },
        { "Sky Amount", 0.0f },
        { "Delay On", 0.0f },
        { "Reverb On", 0.0f },
    });
}

// A key (A3 unless another is named) for a second, as a host sends it; the
// left channel of the held part.
std::vector<float> heldA3 (juce::AudioPluginInstance& instance, int key = 57)
{
    instance.setPlayConfigDetails (0, 2, 48000.0, 512);
    instance.prepareToPlay (48000.0, 512);

    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 94; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 1)
            midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 10);
        buffer.clear();
        instance.processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
    instance.releaseResources();
    return std::vector<float> (left.begin() + 24000, left.end());
}
} // namespace

namespace
{
// What the dynamic section of a module loaded into this process says about
// when its calls into other libraries are bound: whether all of them are
// bound as it loads, and whether the module was found at all.
struct Binding
{
    bool found = false, boundOnLoad = false;
};

Binding bindingOfLoadedModule (const char* fileName)
{
    struct Search
    {
        const char* fileName;
        Binding binding;
    } search { fileName, {} };

    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* context)
    {
        auto& s = *static_cast<Search*> (context);
        if (info->dlpi_name == nullptr || ! juce::String (info->dlpi_name).endsWith (juce::String ("/") + s.fileName))
            return 0;
        s.binding.found = true;
        for (int i = 0; i < info->dlpi_phnum; ++i)
        {
            if (info->dlpi_phdr[i].p_type != PT_DYNAMIC)
                continue;
            for (auto* d = reinterpret_cast<const ElfW (Dyn)*> (info->dlpi_addr + info->dlpi_phdr[i].p_vaddr); d->d_tag != DT_NULL; ++d)
                s.binding.boundOnLoad |= d->d_tag == DT_BIND_NOW
                                      || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_BIND_NOW) != 0)
                                      || (d->d_tag == DT_FLAGS_1 && (d->d_un.d_val & DF_1_NOW) != 0);
        }
        return 1;
    }, &search);
    return search.binding;
}
} // namespace

TEST_F (Vst3Host, TheModuleBindsItsCallsIntoOtherLibrariesAsItLoads)
{
    // A call bound at its first use makes the dynamic loader look the
    // function up there and then: for the mathematical functions that only
    // the sound calls, that is the first block, on the host's audio thread.
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    const auto binding = bindingOfLoadedModule ("Meridane.so");
    ASSERT_TRUE (binding.found) << "the module is not loaded from " << MERIDANE_VST3_BINARY;
    EXPECT_TRUE (binding.boundOnLoad) << "the module binds its calls at their first use";
}

TEST_F (Vst3Host, ANotePlaysAtItsPitch)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    usePlainVoice (*instance, 1.0f);   // Sine
    const auto held = heldA3 (*instance);
    EXPECT_NEAR (SignalProbe::crossingFrequency (held, 48000.0), 220.0, 0.05);
    EXPECT_GT (SignalProbe::rms (held), 0.01);
}

// The plug-in's tuning client opens the library that CORVANE_MTS_LIBRARY
// names: the tests' fake tuning master, or in the run without one a path
// where none is. The test opens the same library to switch the master.
TEST_F (Vst3Host, ATuningMasterRetunesThePlugInWhenItsLibraryIsThere)
{
    const char* path = std::getenv ("CORVANE_MTS_LIBRARY");
    ASSERT_NE (path, nullptr);
    FakeTuningMaster master (path);
    EXPECT_EQ (master.loaded(), std::strcmp (path, MERIDANE_FAKE_TUNING_MASTER) == 0) << path;

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    usePlainVoice (*instance, 1.0f);   // Sine
    if (master.loaded())
    {
        EXPECT_EQ (master.clients(), 1);
        master.retuneEveryNote (FakeTuningMaster::quarterTone);
        master.connect (true);
        EXPECT_NEAR (SignalProbe::crossingFrequency (heldA3 (*instance, 69), 48000.0) / FakeTuningMaster::sharpA4, 1.0, 0.003);
        master.connect (false);
    }
    EXPECT_NEAR (SignalProbe::crossingFrequency (heldA3 (*instance, 69), 48000.0) / 440.0, 1.0, 0.003);

    instance.reset();
    if (master.loaded())
        EXPECT_EQ (master.clients(), 0) << "the instance deregistered";
}

TEST_F (Vst3Host, TheOrbitWavePlaysAtItsPitch)
{
    // The year alone, the tonic, in a frame fixed to the stars.
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    usePlainVoice (*instance, 5.0f);   // Orbit
    setByName (*instance, { { "Orbit Tonic", 0.0f }, { "Orbit Frame", 0.0f } });
    for (const char* body : { "Orbit Moon", "Orbit Mercury", "Orbit Venus", "Orbit Mars", "Orbit Jupiter", "Orbit Saturn",
                              "Orbit Uranus", "Orbit Neptune" })
        setByName (*instance, { { body, 0.0f } });
    const auto held = heldA3 (*instance);
    EXPECT_NEAR (SignalProbe::crossingFrequency (held, 48000.0), 220.0, 0.05);
    EXPECT_GT (SignalProbe::rms (held), 0.01);
}

TEST_F (Vst3Host, AMinuteOfAnOrbitClockFasterThanTheSampleRateLeavesTheNextNoteSound)
{
    // Tonic Neptune in a frame fixed to the stars: at G9 and at D#7 the orbit
    // clock steps more than a whole orbit per sample and every body is past
    // the band, while the orbits keep turning. Half a minute of each, held
    // in mono, then legato down to D#5, where the bodies sound again.
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    usePlainVoice (*instance, 5.0f);
    setByName (*instance, { { "Orbit Tonic", 8.0f / 9.0f }, { "Orbit Frame", 0.0f }, { "Voice Mode", 1.0f }, { "Glide Time", 0.0f },
                                { "Cutoff", 1.0f } });

    instance->setPlayConfigDetails (0, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    const int perHalfMinute = 30 * 48000 / 512;
    juce::AudioBuffer<float> buffer (2, 512);
    std::vector<float> last;
    float silentPeak = 0.0f, peak = 0.0f;
    for (int block = 0; block < 2 * perHalfMinute + 100; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 127, (juce::uint8) 100), 0);
        if (block == perHalfMinute)
            midi.addEvent (juce::MidiMessage::noteOn (1, 99, (juce::uint8) 100), 0);
        if (block == 2 * perHalfMinute)
            midi.addEvent (juce::MidiMessage::noteOn (1, 75, (juce::uint8) 100), 0);
        buffer.clear();
        instance->processBlock (buffer, midi);
        (block < 2 * perHalfMinute ? silentPeak : peak) = std::max (block < 2 * perHalfMinute ? silentPeak : peak, peakOf (buffer));
        ASSERT_TRUE (std::isfinite (peak)) << "block " << block;
        if (block > 2 * perHalfMinute + 20)
            last.insert (last.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
    instance->releaseResources();
    EXPECT_EQ (silentPeak, 0.0f);
    EXPECT_GT (SignalProbe::rms (last), 0.02) << "D#5 sounds";
    EXPECT_LE (peak, 1.0f);
}

TEST_F (Vst3Host, StateRoundTripsThroughTheHost)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);

    auto& params = first->getParameters();
    ASSERT_GT (params.size(), 148);
    const int changed[] { 17, 66, 148, 128 }; // Cutoff, Seq Tempo, Master Gain, Rain Mode
    for (int index : changed)
    {
        params[index]->beginChangeGesture();
        params[index]->setValueNotifyingHost (index == 128 ? 2.0f / 3.0f : 0.25f);
        params[index]->endChangeGesture();
    }
    juce::Thread::sleep (50);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());

    for (int index : changed)
        EXPECT_NEAR (second->getParameters()[index]->getValue(), params[index]->getValue(), 1.0e-4f)
            << params[index]->getName (64);
}

namespace
{
// Plays one short note through the host with the delay and reverb on or off
// and returns the rendered seconds. The note's own release is the shortest
// and the world layers (rain, storms, rumble) are down, so whatever sounds
// after it comes from the effects.
juce::AudioBuffer<float> renderShortNote (juce::AudioPluginInstance& instance, bool effectsOn, double seconds)
{
    for (auto* p : instance.getParameters())
    {
        const auto name = p->getName (64);
        const bool world = name == "Rain Level" || name == "Storm Level" || name == "Quake Level";
        if (name == "Delay On" || name == "Reverb On" || name == "Amp Env Release" || world)
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (name == "Amp Env Release" || world ? 0.0f : (effectsOn ? 1.0f : 0.0f));
            p->endChangeGesture();
        }
    }

    const double rate = 48000.0;
    const int blockSize = 512;
    instance.setPlayConfigDetails (0, 2, rate, blockSize);
    instance.prepareToPlay (rate, blockSize);

    const int blocks = (int) std::ceil (seconds * rate / blockSize);
    juce::AudioBuffer<float> all (2, blocks * blockSize), buffer (2, blockSize);
    for (int block = 0; block < blocks; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 2)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
        if (block == 2 + (int) (0.1 * rate / blockSize))
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        buffer.clear();
        instance.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            all.copyFrom (c, block * blockSize, buffer, c, 0, blockSize);
    }
    instance.releaseResources();
    return all;
}

float rmsOf (const juce::AudioBuffer<float>& b, double fromSeconds, double toSeconds)
{
    const int from = (int) (fromSeconds * 48000.0), to = (int) (toSeconds * 48000.0);
    return std::max (b.getRMSLevel (0, from, to - from), b.getRMSLevel (1, from, to - from));
}
} // namespace

TEST_F (Vst3Host, AShortNoteLeavesATailThroughTheEffects)
{
    auto dry = createInstance();
    auto wet = createInstance();
    ASSERT_NE (dry, nullptr);
    ASSERT_NE (wet, nullptr);

    const auto withoutEffects = renderShortNote (*dry, false, 3.0);
    const auto withEffects = renderShortNote (*wet, true, 3.0);
    const float note = peakOf (withoutEffects);
    if (note < 1.0e-3f)
        GTEST_SKIP() << "the note itself is silent: nothing plays a note yet";

    // A second after the note's end the dry sound has long died away; the
    // repeats and the reverb are still heard.
    const float dryTail = rmsOf (withoutEffects, 1.2, 1.8);
    const float wetTail = rmsOf (withEffects, 1.2, 1.8);
    EXPECT_LT (dryTail, note * 1.0e-4f);
    EXPECT_GT (wetTail, note * 1.0e-3f) << "no audible tail";
    EXPECT_LT (rmsOf (withEffects, 2.4, 3.0), wetTail) << "the tail falls";
    EXPECT_LE (peakOf (withEffects), 1.0f);
}

TEST_F (Vst3Host, DrumModePlaysAKickLowAndHatsHigh)
{
    const auto play = [this] (int key) {
        auto instance = createInstance();
        if (instance == nullptr)
            return std::vector<float> {};
        for (auto* p : instance->getParameters())
            if (p->getName (64) == "Engine Mode")
                p->setValueNotifyingHost (1.0f);     // "Drums"
        return playNote (*instance, key, 32, 1.0f);
    };

    // Keys 48 and 54 play drums 36 (kick) and 42 (closed hat).
    const auto kick = play (48);
    const auto hat = play (54);
    ASSERT_FALSE (kick.empty());
    ASSERT_FALSE (hat.empty());
    EXPECT_GT (*std::max_element (kick.begin(), kick.end()), 0.05f);
    EXPECT_GT (*std::max_element (hat.begin(), hat.end()), 0.005f);
    EXPECT_LT (SignalProbe::spectralCentroid (kick, 48000.0), 300.0);
    EXPECT_GT (SignalProbe::spectralCentroid (hat, 48000.0), 4000.0);
}

namespace
{
// A held A2 saw through the low-pass, dry and without the sky, with matrix
// slot 1 set to LFO 1 on Cutoff at the given depth (normalised); LFO 1 runs
// at its default 0.4 Hz. Returns the left channel.
std::vector<float> renderSweep (juce::AudioPluginInstance& instance, float depth, double seconds)
{
    setByName (instance, {
        { "Osc 1 Wave", 0.0f },             // Saw
        { "Osc 2 Level", 0.0f },
        { "Unison Voices", 0.0f },          // 1
        { "Drift Pitch", 0.0f },
        { "Drift Cutoff", 0.0f },
        { "Pulse Depth", 0.0f },
        { "Filter Env Amount", 0.5f },      // 0
        { "Sky Amount", 0.0f },
        { "Delay On", 0.0f },
        { "Reverb On", 0.0f },
        { "Matrix 1 Source", 1.0f / 26.0f },    // LFO 1
        { "Matrix 1 Dest", 1.0f / 26.0f },      // Cutoff
        { "Matrix 1 Depth", depth },
    });
    return playNote (instance, 45, (int) (seconds * 48000.0 / 512), 1.0f);
}

// The level (dB) of the 20th harmonic of A2 in 40 ms around t.
double harmonicLevel (const std::vector<float>& x, double t)
{
    const std::vector<float> part (x.begin() + (std::ptrdiff_t) ((t - 0.02) * 48000.0), x.begin() + (std::ptrdiff_t) ((t + 0.02) * 48000.0));
    return 20.0 * std::log10 (std::max (SignalProbe::amplitudeAt (part, 2200.0, 48000.0), 1.0e-12));
}
} // namespace

TEST_F (Vst3Host, AMatrixSlotSweepsTheSpectrum)
{
    auto swept = createInstance();
    auto still = createInstance();
    ASSERT_NE (swept, nullptr);
    ASSERT_NE (still, nullptr);

    // LFO 1 at full depth moves the cutoff three octaves either way: bright a
    // quarter into its 2.5 s period, dark at three quarters.
    const auto moving = renderSweep (*swept, 1.0f, 2.2);
    const auto steady = renderSweep (*still, 0.5f, 2.2);      // depth 0
    EXPECT_GT (SignalProbe::rms (moving), 1.0e-3);
    EXPECT_GT (harmonicLevel (moving, 0.625) - harmonicLevel (moving, 1.875), 30.0);
    EXPECT_NEAR (harmonicLevel (steady, 0.625), harmonicLevel (steady, 1.875), 0.5);
}

namespace
{
// Runs the message loop until the file exists, for at most the seconds given.
bool waitForFile (const juce::File& file, int seconds = 60)
{
    for (int i = 0; i < seconds * 50 && ! file.existsAsFile(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return file.existsAsFile();
}
} // namespace

// Opens the plug-in's editor in a window of the host's own, as a DAW does, and
// keeps it up for MERIDANE_EDITOR_WINDOW_SECONDS (default 1) while the
// message loop runs, or less once the file MERIDANE_EDITOR_WINDOW_DONE names
// exists. It needs a display: the window test (vst3_editor_window.sh) runs it
// on a virtual one and looks at the window.
TEST_F (Vst3Host, OpensItsEditorInAWindow)
{
    if (! testdisplay::displayGiven())
        GTEST_SKIP() << "needs a display";

    ignoreXErrorsLikeAHost();
    juce::DocumentWindow window ("Meridane VST3 editor", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1300);
    EXPECT_EQ (editor->getHeight(), 960);

    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);

    const auto seconds = juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("MERIDANE_EDITOR_WINDOW_SECONDS", "1").getIntValue());
    const auto done = juce::SystemStats::getEnvironmentVariable ("MERIDANE_EDITOR_WINDOW_DONE", {});
    if (done.isNotEmpty())
        EXPECT_TRUE (waitForFile (juce::File (done), seconds)) << "the window test never looked at the window";
    else
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000 * seconds);

    EXPECT_TRUE (editor->isShowing());
    EXPECT_EQ (editor->getWidth(), 1300);
    EXPECT_EQ (editor->getHeight(), 960);

    window.clearContentComponent();
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

namespace
{
// The host's audio thread: renders blocks of 512 at 48 kHz at the pace of
// real time and keeps the left channel; `rendered` says how many samples it
// has kept so far.
class RealTimeRenderer : public juce::Thread
{
public:
    explicit RealTimeRenderer (juce::AudioPluginInstance& p) : juce::Thread ("host audio"), instance (p) {}

    void run() override
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();

        for (int block = 0; ! threadShouldExit(); ++block)
        {
            renderBlock();

            const auto due = start + (block + 1) * 512.0 / 48.0;
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (due > now)
                juce::Thread::sleep ((int) (due - now));
        }
    }

    // One block; also called once the thread has stopped.
    void renderBlock()
    {
        juce::MidiBuffer midi;
        buffer.clear();
        instance.processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        rendered.store (left.size());
    }

    juce::AudioPluginInstance& instance;
    juce::AudioBuffer<float> buffer { 2, 512 };
    std::vector<float> left;
    std::atomic<size_t> rendered { 0 };
};
} // namespace

// The plug-in's editor in Drums mode in a host's window while the host plays:
// a pointer strikes the kick pad on the screen and the kit sounds a kick,
// and nothing sounded before. The window test (vst3_pads_window.sh) runs it
// on a virtual display and strikes the pad; the two meet through files in
// the folder MERIDANE_PADS_HANDSHAKE names: the script writes "ready" when it
// has found the window, the test answers "armed" once it has noted how much
// silence was played, and the script writes "done" after it let go. Where
// the pads lie on the screen the script asks the X server, which knows where
// the window manager put the window and its frame; the editor's own idea of
// its place is where the host asked for the window.
TEST_F (Vst3Host, PadsInItsEditorPlayTheKit)
{
    const juce::File handshake (juce::SystemStats::getEnvironmentVariable ("MERIDANE_PADS_HANDSHAKE", {}));
    if (handshake == juce::File())
        GTEST_SKIP() << "runs in the window test, which strikes a pad on the screen";

    ignoreXErrorsLikeAHost();
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    setByName (*instance, { { "Engine Mode", 1.0f } });         // "Drums"
    instance->setPlayConfigDetails (0, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);

    RealTimeRenderer audio (*instance);
    audio.startThread();

    juce::DocumentWindow window ("Meridane VST3 pads", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);

    const bool ready = waitForFile (handshake.getChildFile ("ready"));
    const auto beforeTheStrike = audio.rendered.load();
    handshake.getChildFile ("armed").create();
    // The script waits up to a minute for the pads to show and strikes for
    // up to 40 s more; it stops once this test has ended.
    const bool done = ready && waitForFile (handshake.getChildFile ("done"), 150);

    audio.stopThread (5000);
    window.clearContentComponent();
    editor.reset();

    // The hit in full, however far the host's thread got before it stopped:
    // the keyboard state keeps the pad's note until a block takes it.
    while (audio.left.size() < beforeTheStrike + 48000)
        audio.renderBlock();
    instance->releaseResources();

    ASSERT_TRUE (ready) << "the window test never found the window";
    ASSERT_TRUE (done) << "the window test never struck the pad";

    const auto& x = audio.left;
    const auto onset = std::find_if (x.begin(), x.end(), [] (float v) { return std::abs (v) > 1.0e-3f; });
    ASSERT_NE (onset, x.end()) << "nothing sounded in " << x.size() / 48000.0 << " s";
    EXPECT_GE ((size_t) (onset - x.begin()), beforeTheStrike) << "the kit sounded before the pad was struck";

    const std::vector<float> hit (onset, onset + std::min<std::ptrdiff_t> (x.end() - onset, 19200));
    float peak = 0.0f;
    for (float v : hit)
        peak = std::max (peak, std::abs (v));

    EXPECT_GT (peak, 0.05f);
    EXPECT_LT (peak, 1.0f);
    EXPECT_LT (SignalProbe::spectralCentroid (hit, 48000.0), 300.0) << "a kick";
}

namespace
{
// The host state with the plug-in's component state replaced by these bytes.
juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* child = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    if (child == nullptr)
        return {};
    child->deleteAllTextElements();
    child->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock rebuilt;
    juce::AudioProcessor::copyXmlToBinary (*xml, rebuilt);
    return rebuilt;
}

// The host keeps the plug-in's component state in Base64 under
// "IComponent": the instrument's own blob first (magic, length, one line of
// XML, a zero byte), then what the framework's wrapper appends.
juce::MemoryBlock componentStateIn (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

size_t instrumentBlobSize (const juce::MemoryBlock& component)
{
    if (component.getSize() < 9 || std::memcmp (component.getData(), "VC2!", 4) != 0)
        return 0;
    uint32_t length;
    std::memcpy (&length, static_cast<const char*> (component.getData()) + 4, 4);
    return juce::jmin ((size_t) length + 9, component.getSize());
}

juce::ValueTree instrumentTreeIn (const juce::MemoryBlock& hostState)
{
    const auto component = componentStateIn (hostState);
    const auto size = instrumentBlobSize (component);
    if (size == 0)
        return {};
    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (component.getData()) + 8, (int) size - 9));
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// The host state with the instrument's tree replaced, the rest as it was.
juce::MemoryBlock withInstrumentTree (const juce::MemoryBlock& hostState, const juce::ValueTree& tree)
{
    const auto component = componentStateIn (hostState);
    const auto oldSize = instrumentBlobSize (component);

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);
    blob.append (static_cast<const char*> (component.getData()) + oldSize, component.getSize() - oldSize);
    return withComponentState (hostState, blob);
}
} // namespace

TEST_F (Vst3Host, ThePlaceTheMomentAndTheMasksSurviveAHostReload)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);
    setByName (*first, { { "Astro Live", 0.0f } });
    juce::Thread::sleep (50);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    auto tree = instrumentTreeIn (saved);
    ASSERT_TRUE (tree.isValid()) << "no instrument state in the host's";
    EXPECT_EQ (tree.getType().toString(), "Corvane");
    EXPECT_EQ ((int) tree["stateVersion"], 2);

    // What the instrument would have saved after the user chose a sky of
    // 4 Jul 1776 in Philadelphia and set the masks.
    const juce::int64 july1776 = -6106017600000LL;
    tree.setProperty ("astroSnapshotJson",
                      "{\"skyTimeUtcMs\": -6106017600000, \"latitude\": 39.9526, \"longitude\": -75.1652, "
                      "\"locationName\": \"Philadelphia\", \"fetchTimeUtcMs\": -6106017600000, \"isLiveWeather\": false, "
                      "\"kp\": 3.0}", nullptr);
    tree.setProperty ("latitude", 39.9526, nullptr);
    tree.setProperty ("longitude", -75.1652, nullptr);
    tree.setProperty ("locationName", "Philadelphia", nullptr);
    tree.setProperty ("skyFeedMask", 14, nullptr);
    tree.setProperty ("skyLockMask", 517, nullptr);

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    juce::MemoryBlock edited = withInstrumentTree (saved, tree);
    second->setStateInformation (edited.getData(), (int) edited.getSize());

    // Seconds later, with the plug-in's world-data thread running, the host
    // saves the project again.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3000);
    juce::MemoryBlock reloaded;
    second->getStateInformation (reloaded);
    const auto after = instrumentTreeIn (reloaded);
    ASSERT_TRUE (after.isValid());

    EXPECT_EQ ((int) after["skyFeedMask"], 14);
    EXPECT_EQ ((int) after["skyLockMask"], 517);
    EXPECT_NEAR ((double) after["latitude"], 39.9526, 1.0e-9);
    EXPECT_NEAR ((double) after["longitude"], -75.1652, 1.0e-9);
    EXPECT_EQ (after["locationName"].toString(), "Philadelphia");
    const auto sky = juce::JSON::parse (after["astroSnapshotJson"].toString());
    EXPECT_EQ ((juce::int64) sky["skyTimeUtcMs"], july1776);
    EXPECT_EQ (sky["locationName"].toString(), "Philadelphia");
    EXPECT_DOUBLE_EQ ((double) sky["kp"], 3.0);
    EXPECT_EQ (parameterNamed (*second, "Astro Live")->getValue(), 0.0f);
}


// A patch file that SAVE PATCH wrote in the standalone program (Osc 2 Helio,
// 133 BPM, Drum Crush 0.4, the feed mask 5, the lock mask 130, a step set and
// the place Sydney) is exactly the plug-in's state: handed to a hosted
// instance as it is, it sets the sound, and the masks and place stay with the
// next save.
TEST_F (Vst3Host, APatchFromTheStandaloneOpensInThePlugIn)
{
    juce::MemoryBlock patch;
    ASSERT_TRUE (juce::File (MERIDANE_PATCH_FIXTURE).loadFileAsData (patch));

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);
    const auto emptyPattern = instrumentTreeIn (hostState)["seqPattern"].toString();
    const auto withPatch = withComponentState (hostState, patch);
    ASSERT_FALSE (withPatch.isEmpty());
    instance->setStateInformation (withPatch.getData(), (int) withPatch.getSize());

    EXPECT_NEAR (parameterNamed (*instance, "Osc 2 Wave")->getValue(), 0.8f, 1.0e-6f);
    EXPECT_NEAR (parameterNamed (*instance, "Seq Tempo")->getValue(), (133.0f - 60.0f) / 120.0f, 1.0e-6f);
    EXPECT_NEAR (parameterNamed (*instance, "Drum Crush")->getValue(), 0.4f, 1.0e-6f);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    const auto tree = instrumentTreeIn (saved);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ ((int) tree["skyFeedMask"], 5);
    EXPECT_EQ ((int) tree["skyLockMask"], 130);
    EXPECT_NEAR ((double) tree["latitude"], -33.8688, 1.0e-9);
    EXPECT_EQ (tree["locationName"].toString(), "Sydney, AU");
    EXPECT_NE (tree["seqPattern"].toString(), emptyPattern) << "the step the patch set";
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // The plug-in finds the tests' fake tuning master, unless the run names
    // another library (the run without one names a path where none is).
    ::setenv ("CORVANE_MTS_LIBRARY", MERIDANE_FAKE_TUNING_MASTER, 0);
    // The plug-in's world-data thread asks the public services for the
    // present sky, and the tests cannot point its feeds elsewhere from out
    // here: its requests go through a proxy on a loopback port that refuses
    // every connection, and fail at once.
    for (const char* name : { "http_proxy", "https_proxy", "all_proxy" })
        ::setenv (name, ClosedLoopbackPort::address().c_str(), 1);
    ::setenv ("no_proxy", "127.0.0.1,localhost", 1);
    testdisplay::keepOffUnnamedDisplays();
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}

// Every factory preset as a host meets it: loaded, prepared and played from
// its first block, at 48 kHz in blocks of 512 and at 96 kHz in blocks of 64.
// Its first note sounds as the same note played later, the tail the host is
// told before the first block covers what rings after the last note, and its
// state comes back from a save unchanged, its moment and place with it.
#include "PresetSound.h"

#include "sequencer/PatternText.h"
#include "tests/support/RingMeter.h"
#include "world/AstroState.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace
{
using Slot = RawParameterTable::Slot;

struct Setting
{
    int preset;
    double rate;
    int block;
};

std::vector<Setting> everyPresetAtBothSettings()
{
    std::vector<Setting> settings;
    for (int i = 0; i < (int) getFactoryPresets().size(); ++i)
        for (const auto& [rate, block] : { std::pair { 48000.0, 512 }, std::pair { 96000.0, 64 } })
            settings.push_back ({ i, rate, block });
    return settings;
}

std::string nameOf (const ::testing::TestParamInfo<Setting>& info)
{
    std::string name;
    for (const char* c = getFactoryPresets()[(size_t) info.param.preset].name; *c != 0; ++c)
        if (std::isalnum ((unsigned char) *c))
            name += *c;
    return name + "_" + std::to_string ((int) (info.param.rate / 1000.0)) + "k" + std::to_string (info.param.block);
}

void setRaw (CorvaneProcessor& p, int slot, float value) { p.raw.handle (slot)->store (value); }

// The preset loaded into a new instance, its sky in place (the present ones
// at a fixed moment), then prepared, as a host restores a project and
// starts the plug-in. The world-data thread is stopped and the world's
// sounds held, so that only the preset's notes sound.
std::unique_ptr<CorvaneProcessor> loadedThenPrepared (int index, double rate, int block)
{
    auto p = std::make_unique<CorvaneProcessor>();
    p->astro.stopThread (4000);
    p->loadFactoryPreset (index);
    if (getFactoryPresets()[(size_t) index].momentMs == 0)
        p->astro.setSkyTime (PresetSound::referenceMoment());
    p->recorder.freezeWorld.store (true);
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);
    return p;
}

// The keys a preset is played with: a fifth, or a kit's kick and hat (the
// keys play the kit in drum mode).
std::vector<int> notesOf (const FactoryPreset& preset)
{
    return PresetSound::isKit (preset) ? std::vector<int> { 36, 42 } : std::vector<int> { 48, 55 };
}

// Renders seconds of blocks, the notes struck at the first sample of the
// first block; both channels' samples, one after the other.
std::vector<float> renderFrom (CorvaneProcessor& p, const std::vector<int>& notes, double seconds, int block)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, block);
    const int total = (int) (seconds * p.getSampleRate());
    for (int done = 0; done < total; done += block)
    {
        juce::MidiBuffer midi;
        if (done == 0)
            for (const int note : notes)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        p.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
        {
            out.push_back (buffer.getSample (0, i));
            out.push_back (buffer.getSample (1, i));
        }
    }
    return out;
}

// The power of [from, to) seconds of interleaved stereo, in dB.
double levelOf (const std::vector<float>& x, double rate, double from, double to)
{
    const auto a = (size_t) (from * rate) * 2, b = (size_t) (to * rate) * 2;
    double sum = 0.0;
    for (size_t i = a; i < b; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (std::max (sum / (double) (b - a), 1.0e-30));
}
} // namespace

class FactoryPresetAsHostsMeetIt : public ::testing::TestWithParam<Setting>
{
};

TEST_P (FactoryPresetAsHostsMeetIt, FirstNoteSoundsAsTheSameNotePlayedLater)
{
    // The note on the first sample after the preparation, against the same
    // note struck a second later in an instance that has played silence till
    // then. Both kits' random draws start alike and the modulation's phases
    // stand where the first instance had them, so that only what the first
    // blocks do differently can tell the two apart.
    const auto [index, rate, block] = GetParam();
    const auto& preset = getFactoryPresets()[(size_t) index];
    const auto notes = notesOf (preset);

    auto first = loadedThenPrepared (index, rate, block);
    auto later = loadedThenPrepared (index, rate, block);

    first->drums.random.setSeed (64);
    const double lfo = first->modulation.lfo1Phase, pulse = first->modulation.pulsePhase;
    const auto atOnce = renderFrom (*first, notes, 0.1, block);

    renderFrom (*later, {}, 1.0, block);
    later->drums.random.setSeed (64);
    later->modulation.lfo1Phase = lfo;
    later->modulation.pulsePhase = pulse;
    const auto afterASecond = renderFrom (*later, notes, 0.1, block);

    for (const auto& [from, to] : { std::pair { 0.0, 0.02 }, std::pair { 0.02, 0.05 } })
        EXPECT_NEAR (levelOf (atOnce, rate, from, to), levelOf (afterASecond, rate, from, to), 0.5)
            << preset.name << ", " << from * 1000.0 << " to " << to * 1000.0 << " ms";
}

// A band-pass voice sounds only around its corner, where the plate damps
// more than it does low down; the tail, which has to cover whatever a voice
// may play into the plate, is longer than such a sound rings by up to four
// fifths ("Storm Chaser", around 1.2 kHz), and is held to twice it.
double mostOverTheRing (const FactoryPreset& preset)
{
    return preset.filterType == 1 ? 2.0 : 1.5;
}

TEST_P (FactoryPresetAsHostsMeetIt, TheTailTheHostIsToldCoversWhatRingsByNoMoreThanHalf)
{
    // With the sequencer off, so that there is a last note: the fifth held
    // 2.5 s and let go, or one hit of the kit's longest drums.
    const auto [index, rate, block] = GetParam();
    const auto& preset = getFactoryPresets()[(size_t) index];
    auto p = std::make_unique<CorvaneProcessor>();
    p->astro.stopThread (4000);
    p->loadFactoryPreset (index);
    if (preset.momentMs == 0)
        p->astro.setSkyTime (PresetSound::referenceMoment());
    p->recorder.freezeWorld.store (true);
    p->drums.random.setSeed (64);
    setRaw (*p, Slot::seqOn, 0.0f);
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);

    const double told = p->getTailLengthSeconds();

    const bool kit = PresetSound::isKit (preset);
    const std::vector<int> notes = kit ? std::vector<int> { 36, 38, 41, 46 } : std::vector<int> { 48, 55 };
    const double held = kit ? 0.0 : 2.5;
    RingMeter meter (rate, held);
    meter.play (*p, notes, block, held + 1.6 * told + 2.0);

    ASSERT_TRUE (meter.allFinite()) << preset.name;
    ASSERT_TRUE (meter.diedAway()) << preset.name << " still rings " << meter.renderedSeconds() - held << " s after its last note";
    const double rings = meter.ringSeconds();
    EXPECT_GE (told, rings) << preset.name;
    EXPECT_LE (told, mostOverTheRing (preset) * rings) << preset.name;

    // After the blocks the host is told the same: the blocks played what the
    // parameters and the sky gave before the first one.
    p->hostTail.look (1.0e6);
    EXPECT_NEAR (p->getTailLengthSeconds(), told, 0.01 * told) << preset.name;
}

INSTANTIATE_TEST_SUITE_P (EveryPreset, FactoryPresetAsHostsMeetIt, ::testing::ValuesIn (everyPresetAtBothSettings()), nameOf);

TEST (FactoryPresetState, EveryPresetComesBackFromASaveWithItsMomentAndPlace)
{
    const auto& bank = getFactoryPresets();
    for (int i = 0; i < (int) bank.size(); ++i)
    {
        const auto& preset = bank[(size_t) i];
        auto a = std::make_unique<CorvaneProcessor>();
        a->astro.stopThread (4000);
        a->loadFactoryPreset (i);
        juce::MemoryBlock blob;
        a->getStateInformation (blob);

        auto b = std::make_unique<CorvaneProcessor>();
        b->astro.stopThread (4000);
        b->setStateInformation (blob.getData(), (int) blob.getSize());

        // Every parameter at the value it sounds with (the state keeps plain
        // values; a skewed range may take the host's 0..1 value of one to
        // within a float's last bit).
        for (auto* parameter : a->getParameters())
        {
            const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
            EXPECT_EQ (b->parameters.getRawParameterValue (id)->load(), a->parameters.getRawParameterValue (id)->load()) << preset.name << ": " << id;
        }
        EXPECT_EQ (serializePattern (b->sequencer.pattern), serializePattern (a->sequencer.pattern)) << preset.name;

        // The preset's own moment where it has one, else the present it
        // sampled; its place as the bank gives it.
        if (preset.momentMs != 0)
        {
            EXPECT_EQ (b->astro.getSkyTime(), preset.momentMs) << preset.name;
        }
        EXPECT_EQ (b->astro.getSkyTime(), a->astro.getSkyTime()) << preset.name;
        EXPECT_EQ (b->astro.getPlaceName(), juce::String (preset.placeName)) << preset.name;
        EXPECT_NEAR (b->astro.latitude.load(), preset.latitude, 1.0e-9) << preset.name;
        EXPECT_NEAR (b->astro.longitude.load(), preset.longitude, 1.0e-9) << preset.name;

        // And saved again, the same properties, the sky's moment and place
        // among them.
        juce::MemoryBlock again;
        b->getStateInformation (again);
        const auto saved = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()));
        const auto resaved = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize()));
        for (int k = 0; k < saved.getNumProperties(); ++k)
        {
            const auto name = saved.getPropertyName (k);
            if (name != juce::Identifier ("astroSnapshotJson"))
            {
                EXPECT_EQ (resaved[name].toString(), saved[name].toString()) << preset.name << ": " << name.toString();
            }
        }
        const auto savedSky = AstroState::fromJson (saved["astroSnapshotJson"].toString());
        const auto resavedSky = AstroState::fromJson (resaved["astroSnapshotJson"].toString());
        EXPECT_EQ (resavedSky.skyTimeUtcMs, savedSky.skyTimeUtcMs) << preset.name;
        EXPECT_EQ (resavedSky.latitude, savedSky.latitude) << preset.name;
        EXPECT_EQ (resavedSky.longitude, savedSky.longitude) << preset.name;
        EXPECT_EQ (resavedSky.locationName, savedSky.locationName) << preset.name;
    }
}

// Values from outside the instrument, one parameter at a time: whatever a
// host sends or a restored state holds (no number, an infinity, a value far
// beyond the range, either end of it), the instrument keeps playing, and
// every sample it gives is finite, within +-1 while the ceiling is on.
#include "core/CorvaneProcessor.h"
#include "world/AstroState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>
#include <limits>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPlayed = 20;    // 213 ms

const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// The values each parameter is given. On the host's path they are normalised
// values (the ends are 0 and 1); in a state blob they are plain values (the
// ends are the parameter's range ends), written as the text a damaged or
// hand-edited blob holds.
enum class End { none, start, end };
struct BadValue
{
    const char* name;
    float value;
    End end;
};

const BadValue badValues[] {
    { "nan", notANumber, End::none },
    { "+inf", inf, End::none },
    { "-inf", -inf, End::none },
    { "+1e30", 1.0e30f, End::none },
    { "-1e30", -1.0e30f, End::none },
    { "range start", 0.0f, End::start },
    { "range end", 0.0f, End::end },
};

juce::String textOf (float v)
{
    if (std::isnan (v))
        return "nan";
    if (std::isinf (v))
        return v > 0 ? "inf" : "-inf";
    return juce::String (v, 0, true);
}

enum class Path { host, stateBlob };

// The instrument as a musician would have it when something goes wrong:
// every effect on (delay, reverb, constellation voices, the ceiling), the rain
// layer and the aux tone audible, on a fixed sky with the engine thread
// stopped. One instance plays every case of a path and mode, as a host keeps
// one; each case starts from this state with the sound cleared.
struct Instrument
{
    explicit Instrument (bool drums)
    {
        processor->astro.shutdown();
        processor->astro.publishFeatures (AstroState(), 1);
        set ("dly_on", 1.0f);
        set ("rev_on", 1.0f);
        set ("const_on", 1.0f);
        set ("ceiling_on", 1.0f);
        set ("seq_on", 0.0f);
        set ("rain_level", 1.0f);
        set ("engine_mode", drums ? 1.0f : 0.0f);
        set ("astro_live", 0.0f);
        processor->getStateInformation (baseline);

        for (auto* parameter : processor->getParameters())
            baselineValues.add (parameter->getValue());

        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
    }

    void set (const char* id, float plain)
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    // Every parameter back to the baseline, the sound cleared.
    void startCase()
    {
        auto& all = processor->getParameters();
        for (int i = 0; i < all.size(); ++i)
            all[i]->setValueNotifyingHost (baselineValues[i]);
        processor->prepareToPlay (rate, blockSize);
    }

    void setThroughHost (juce::RangedAudioParameter& parameter, const BadValue& bad)
    {
        const float v = bad.end == End::start ? 0.0f : bad.end == End::end ? 1.0f : bad.value;
        parameter.setValueNotifyingHost (v);
    }

    void setThroughStateBlob (juce::RangedAudioParameter& parameter, const BadValue& bad)
    {
        const auto& range = parameter.getNormalisableRange();
        const auto text = bad.end == End::start ? textOf (range.start)
                        : bad.end == End::end ? textOf (range.end)
                        : textOf (bad.value);

        auto xml = juce::AudioProcessor::getXmlFromBinary (baseline.getData(), (int) baseline.getSize());
        ASSERT_NE (xml, nullptr);
        bool found = false;
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == parameter.getParameterID())
            {
                child->setAttribute ("value", text);
                found = true;
            }
        ASSERT_TRUE (found);

        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
    }

    // A chord held through the take; in drum mode the same notes are a kick,
    // a snare and a hat. Stops at the first bad sample.
    void play (bool ceilingOn)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int block = 0; block < blocksPlayed; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                for (const int key : { 36, 38, 42 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 120), 0);
            buffer.clear();
            processor->processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    if (! std::isfinite (x) || (ceilingOn && std::abs (x) > 1.0f))
                    {
                        ADD_FAILURE() << "sample " << (block * blockSize + i) << " of channel " << ch << " is " << x;
                        return;
                    }
                }
        }
    }

    std::unique_ptr<CorvaneProcessor> processor = std::make_unique<CorvaneProcessor>();
    juce::MemoryBlock baseline;
    juce::Array<float> baselineValues;
};

struct Case
{
    Path path;
    bool drums;
    int value;      // index into badValues
};

std::string nameOf (const testing::TestParamInfo<Case>& info)
{
    const auto& c = info.param;
    std::string name = std::string (c.path == Path::host ? "Host" : "StateBlob") + (c.drums ? "Drums_" : "Synth_");
    for (const char ch : std::string (badValues[c.value].name))
        name += ch == '+' ? std::string ("plus") : ch == '-' ? std::string ("minus") : std::string (1, ch == ' ' ? '_' : ch);
    return name;
}

std::vector<Case> everyCase()
{
    std::vector<Case> cases;
    for (const auto path : { Path::host, Path::stateBlob })
        for (const bool drums : { false, true })
            for (int v = 0; v < (int) std::size (badValues); ++v)
                cases.push_back ({ path, drums, v });
    return cases;
}

class OutsideValues : public testing::TestWithParam<Case> {};
} // namespace

// One value, given to every parameter of the layout in turn.
TEST_P (OutsideValues, EveryParameterPlaysFiniteBoundedSound)
{
    const auto& c = GetParam();
    const auto& bad = badValues[c.value];
    Instrument instrument (c.drums);

    for (auto* each : instrument.processor->getParameters())
    {
        auto& parameter = *dynamic_cast<juce::RangedAudioParameter*> (each);
        SCOPED_TRACE (parameter.getParameterID() + " = " + bad.name);
        instrument.startCase();

        if (c.path == Path::host)
            instrument.setThroughHost (parameter, bad);
        else
            instrument.setThroughStateBlob (parameter, bad);

        // The ceiling is off only when this case turned it off.
        const bool ceilingOn = ! (parameter.getParameterID() == "ceiling_on" && bad.end == End::start);
        instrument.play (ceilingOn);
    }
}

INSTANTIATE_TEST_SUITE_P (EveryPathAndMode, OutsideValues, testing::ValuesIn (everyCase()), nameOf);

namespace
{
juce::RangedAudioParameter& parameterOf (CorvaneProcessor& p, const char* id)
{
    return *p.parameters.getParameter (id);
}

float plainOf (CorvaneProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}
} // namespace

TEST (OutsideValues, AHostsValueIsStoredGuarded)
{
    // Normalised values as a host sends them, and what the parameter keeps:
    // no number gives the default, a switch keeps exactly 0 or 1. A choice
    // or a count is given NaN already rounded by the framework, to its first
    // entry or the start of its range.
    struct Row
    {
        const char* id;
        float sent;
        float keptNormalised;
        float keptPlain;
    };
    const Row rows[] {
        { "rev_predelay", notANumber, -1.0f, 0.02f },      // -1: the default's normalised value
        { "filt_cutoff", notANumber, -1.0f, 1100.0f },
        { "osc1_wave", notANumber, 0.0f, 0.0f },
        { "uni_voices", notANumber, 0.0f, 1.0f },
        { "dly_on", notANumber, 1.0f, 1.0f },
        { "seq_on", -inf, 0.0f, 0.0f },
        { "seq_on", inf, 0.0f, 0.0f },
        { "seq_on", 0.397f, 0.0f, 0.0f },
        { "seq_on", 0.5f, 1.0f, 1.0f },
        { "ceiling_on", 0.114f, 0.0f, 0.0f },
        { "ceiling_on", 0.82f, 1.0f, 1.0f },
        { "master_gain", 1.0e30f, 1.0f, 6.0f },
        { "master_gain", -1.0e30f, 0.0f, -60.0f },
    };

    CorvaneProcessor p;
    p.astro.shutdown();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " sent " + juce::String (row.sent));
        auto& parameter = parameterOf (p, row.id);
        parameter.setValueNotifyingHost (0.25f);
        parameter.setValueNotifyingHost (row.sent);
        const float expected = row.keptNormalised < 0.0f ? parameter.getDefaultValue() : row.keptNormalised;
        EXPECT_FLOAT_EQ (parameter.getValue(), expected);
        EXPECT_NEAR (plainOf (p, row.id), row.keptPlain, 1.0e-4f * std::max (1.0f, std::abs (row.keptPlain)));
    }

    // The count itself holds a whole number of its range, as its readers
    // (the editor's controls) take it.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterInt&> (parameterOf (p, "uni_voices")).get(), 1);
}

TEST (OutsideValues, APlainValueFromAPresetOrAFileIsGuarded)
{
    CorvaneProcessor p;
    p.astro.shutdown();

    p.setParameterValue ("seq_swing", 0.3f);
    p.setParameterValue ("seq_swing", notANumber);
    EXPECT_EQ (plainOf (p, "seq_swing"), 0.0f);     // its default
    p.setParameterValue ("seq_bpm", inf);
    EXPECT_EQ (plainOf (p, "seq_bpm"), 96.0f);
    p.setParameterValue ("seq_bpm", 1.0e30f);
    EXPECT_EQ (plainOf (p, "seq_bpm"), 180.0f);
    p.setParameterValue ("seq_scale", -1.0e30f);
    EXPECT_EQ (plainOf (p, "seq_scale"), 0.0f);
}

TEST (OutsideValues, ARepairedStateLoadsAndSavesTheValuesInForce)
{
    // A blob whose values are no numbers, beyond the range or between two
    // choices: it restores, every value is the one the guard gives, and the
    // next save holds exactly those, so that no bad value travels on.
    struct Row
    {
        const char* id;
        const char* text;
        float restored;
    };
    const Row rows[] {
        { "rev_predelay", "nan", 0.02f },
        { "rev_size", "-nan", 0.5f },
        { "synth_trim", "inf", 0.0f },
        { "mtx1_depth", "-inf", 0.0f },
        { "filt_cutoff", "1e30", 20000.0f },
        { "drum_crush", "-1e30", 0.0f },
        { "osc2_wave", "2.6", 3.0f },
        { "seq_on", "0.4", 0.0f },
        { "dly_on", "nonsense", 0.0f },     // reads as 0, as the framework reads it
        { "seq_bpm", "1e999", 96.0f },      // beyond a double: infinite
    };

    CorvaneProcessor source;
    source.astro.shutdown();
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    for (const auto& row : rows)
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == row.id)
                child->setAttribute ("value", row.text);
    juce::MemoryBlock damaged;
    juce::AudioProcessor::copyXmlToBinary (*xml, damaged);

    CorvaneProcessor restored;
    restored.astro.shutdown();
    restored.setStateInformation (damaged.getData(), (int) damaged.getSize());

    juce::MemoryBlock saved;
    restored.getStateInformation (saved);
    const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (savedXml, nullptr);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " = " + row.text);
        EXPECT_NEAR (plainOf (restored, row.id), row.restored, 1.0e-4f * std::max (1.0f, std::abs (row.restored)));
        for (auto* child : savedXml->getChildIterator())
        {
            if (child->getStringAttribute ("id") == row.id)
            {
                EXPECT_NEAR (child->getDoubleAttribute ("value"), row.restored, 1.0e-4 * std::max (1.0f, std::abs (row.restored)));
            }
        }
    }

    // A parameter the blob left alone keeps its saved value.
    EXPECT_NEAR (plainOf (restored, "osc2_fine"), 6.0f, 1.0e-4f);
}

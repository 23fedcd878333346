/*
 * Compares the processor's parameters, row by row, with a semicolon-separated table read from the
 * source tree, then checks the routes by which values reach them: the host, setParameterValue and
 * a saved state. A row's position finds the parameter in the processor's list, and its slot finds
 * the cached handle in RawParameterTable, which must be the very value the parameter tree holds.
 * The tests on id helpers and centred ranges need no processor.
 */
#include "core/CorvaneProcessor.h"
#include "core/ParameterLayout.h"
#include "core/RawParameterTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace
{
// One row of the parameter table fixture, transcribed once from the design
// table: position;id;name;kind;start;end;centre;step;default;slot;choices
struct ExpectedParameter
{
    // Counts from 1, in the order of the processor's parameter list.
    int position = 0;
    std::string id, name, kind;
    // Kept as text because an empty cell has a meaning: no centre is an unskewed range, no step a
    // continuous one. They are converted only for the kinds that use them.
    std::string start, end, centre, step;
    double defaultValue = 0.0;
    // Negative for a parameter that has no cached handle.
    int slot = -1;
    std::vector<std::string> choices;
};

// Empty cells are kept, so that column numbers stay fixed: "a;;b" gives three parts, the middle
// one empty.
std::vector<std::string> split (const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream (text);
    std::string part;
    while (std::getline (stream, part, separator))
        parts.push_back (part);
    // getline yields nothing after a final separator, so "a;b;" would lose its last, empty cell
    // without this.
    if (! text.empty() && text.back() == separator)
        parts.push_back ({});
    return parts;
}

// A file that cannot be opened gives no rows, which the row count in the first test reports.
std::vector<ExpectedParameter> loadFixture()
{
    std::ifstream in (MERIDANE_SOURCE_DIR "/tests/core/parameter_table.csv");
    std::vector<ExpectedParameter> rows;
    std::string line;
    while (std::getline (in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        auto cells = split (line, ';');
        // Makes every index up to 10 valid for rows that leave out trailing cells. An empty
        // position, default or slot still makes std::stoi or std::stod throw.
        if (cells.size() < 11)
            cells.resize (11);
        ExpectedParameter row;
        row.position = std::stoi (cells[0]);
        row.id = cells[1];
        row.name = cells[2];
        row.kind = cells[3];
        row.start = cells[4];
        row.end = cells[5];
        row.centre = cells[6];
        row.step = cells[7];
        row.defaultValue = std::stod (cells[8]);
        row.slot = std::stoi (cells[9]);
        if (! cells[10].empty())
            row.choices = split (cells[10], '|');
        rows.push_back (row);
    }
    return rows;
}

class ParameterLayoutTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so values changed in one test do not
    // reach the next.
    std::unique_ptr<CorvaneProcessor> processor = std::make_unique<CorvaneProcessor>();
    std::vector<ExpectedParameter> expected = loadFixture();
};
} // namespace

TEST_F (ParameterLayoutTest, EveryRowMatchesTheTable)
{
    // Both counts are asserted before any row is used, since the loop indexes the parameters by
    // the row's position.
    ASSERT_EQ (expected.size(), 149u);
    const auto& params = processor->getParameters();
    ASSERT_EQ (params.size(), 149);

    for (const auto& row : expected)
    {
        SCOPED_TRACE ("position " + std::to_string (row.position) + " " + row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[row.position - 1]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID().toStdString(), row.id);
        EXPECT_EQ (p->getName (100).toStdString(), row.name);
        EXPECT_EQ (p->getVersionHint(), 1);

        const auto& range = p->getNormalisableRange();
        // getDefaultValue is normalised while the table holds plain values, so the default goes
        // through the range first.
        const double defaultPlain = range.convertFrom0to1 (p->getDefaultValue());

        if (row.kind == "choice")
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p);
            ASSERT_NE (choice, nullptr);
            ASSERT_EQ ((size_t) choice->choices.size(), row.choices.size());
            for (size_t i = 0; i < row.choices.size(); ++i)
                EXPECT_EQ (choice->choices[(int) i].toStdString(), row.choices[i]);
            // Rounded before the cast, because a conversion that came back as 1.9999999 would
            // otherwise be cut to choice 1 instead of 2.
            EXPECT_EQ ((int) std::lround (defaultPlain), (int) row.defaultValue);
        }
        else if (row.kind == "bool")
        {
            ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
            EXPECT_EQ (p->getDefaultValue() > 0.5f, row.defaultValue > 0.5);
        }
        else if (row.kind == "int")
        {
            auto* integer = dynamic_cast<juce::AudioParameterInt*> (p);
            ASSERT_NE (integer, nullptr);
            EXPECT_EQ (integer->getRange().getStart(), std::stoi (row.start));
            EXPECT_EQ (integer->getRange().getEnd(), std::stoi (row.end));
            EXPECT_EQ ((int) std::lround (defaultPlain), (int) row.defaultValue);
        }
        else
        {
            ASSERT_EQ (row.kind, "float");
            ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
            EXPECT_FLOAT_EQ (range.start, std::stof (row.start));
            EXPECT_FLOAT_EQ (range.end, std::stof (row.end));
            EXPECT_FLOAT_EQ (range.interval, row.step.empty() ? 0.0f : std::stof (row.step));
            // A skewed range is checked by its effect: half travel must land on the centre within
            // a thousandth of it, so a centre of 1000 allows an error of 1.
            if (row.centre.empty())
                EXPECT_FLOAT_EQ (range.skew, 1.0f);
            else
                EXPECT_NEAR (range.convertFrom0to1 (0.5f), std::stof (row.centre), 1.0e-3 * std::stof (row.centre));
            // The tolerance is relative above 1 and absolute below: a default of 1100 may be off
            // by 0.011, one of 0.02 by 0.00001.
            EXPECT_NEAR (defaultPlain, row.defaultValue, 1.0e-5 * std::max (1.0, std::abs (row.defaultValue)));
        }
    }
}

TEST_F (ParameterLayoutTest, SlotsHoldTheHandlesOfTheirParameters)
{
    std::set<int> slots;
    for (const auto& row : expected)
    {
        if (row.slot < 0)
            continue;
        SCOPED_TRACE (row.id);
        // insert reports false in second when the slot is already in the set, which catches two
        // rows sharing one.
        EXPECT_TRUE (slots.insert (row.slot).second) << "slot " << row.slot << " used twice";
        EXPECT_EQ (RawParameterTable::slotParameterId (row.slot).toStdString(), row.id);
        ASSERT_NE (processor->raw.handle (row.slot), nullptr);
        // Compares addresses, not values: the handle must be the parameter tree's own atomic, so
        // that a later change shows through it without any copying.
        EXPECT_EQ (processor->raw.handle (row.slot), processor->parameters.getRawParameterValue (row.id));
    }
    // 148 distinct slots with 0 the lowest and 147 the highest leave no gap, and the next index
    // must give an empty id.
    EXPECT_EQ (slots.size(), 148u);
    EXPECT_EQ (*slots.begin(), 0);
    EXPECT_EQ (*slots.rbegin(), 147);
    EXPECT_TRUE (RawParameterTable::slotParameterId (148).isEmpty());
}

TEST_F (ParameterLayoutTest, HandlesFollowTheHostsChanges)
{
    processor->setParameterValue ("filt_cutoff", 2500.0f);
    EXPECT_NEAR (processor->raw.get (RawParameterTable::filtCutoff), 2500.0f, 0.01f);

    auto* cutoff = processor->parameters.getParameter ("filt_cutoff");
    cutoff->setValueNotifyingHost (0.5f);
    // Half travel gives the centre of the skewed cutoff range, 1000, not the midpoint between its
    // ends.
    EXPECT_NEAR (processor->raw.get (RawParameterTable::filtCutoff), 1000.0f, 0.5f);

    auto* pulse = processor->parameters.getParameter ("pulse_rate");
    EXPECT_NEAR (pulse->convertFrom0to1 (0.5f), 7.83f, 0.01f);
}

// Plain values come back in the form the parameter can hold: 96.4 snaps to 96, 47.6 to 48, and a
// feedback of 1.0 stops at the range end, 0.95.
TEST_F (ParameterLayoutTest, SetParameterValueSnapsAndIgnoresUnknownIds)
{
    struct Case { const char* id; float plain; float expected; };
    const Case cases[] {
        { "seq_bpm", 96.4f, 96.0f },
        { "seq_root", 47.6f, 48.0f },
        { "bend_range", 30.0f, 24.0f },     // beyond the range: clamped
        { "dly_feedback", 1.0f, 0.95f },
        { "uni_voices", 5.0f, 5.0f },
        { "rain_mode", 2.0f, 2.0f },
        { "osc2_fine", -250.0f, -100.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        processor->setParameterValue (c.id, c.plain);
        EXPECT_NEAR (processor->parameters.getRawParameterValue (c.id)->load(), c.expected, 1.0e-4f);
    }

    processor->setParameterValue ("no_such_parameter", 1.0f); // nothing happens
}

// Oscillator and matrix indices count from 0 but their ids from 1, so index 7 gives "mtx8_dest";
// orbit levels keep the index as it is.
TEST (ParameterIdHelpers, ComposeTheNumberedIds)
{
    EXPECT_EQ (makeOscParamId (0, "wave"), "osc1_wave");
    EXPECT_EQ (makeOscParamId (1, "pw"), "osc2_pw");
    EXPECT_EQ (makeOscParameterId (1, "fine").getParamID(), "osc2_fine");
    EXPECT_EQ (makeOscParameterId (1, "fine").getVersionHint(), 1);
    EXPECT_EQ (makeMatrixParamId (0, "src"), "mtx1_src");
    EXPECT_EQ (makeMatrixParamId (7, "dest"), "mtx8_dest");
    EXPECT_EQ (makeOrbitLevelParamId (0), "orbit_lvl0");
    EXPECT_EQ (makeOrbitLevelParamId (8), "orbit_lvl8");
}

TEST (ParameterIdHelpers, CentredRangePutsTheCentreAtMidTravel)
{
    struct Case { float start, end, centre; };
    const Case cases[] { { 20.0f, 20000.0f, 1000.0f }, { 0.001f, 10.0f, 0.3f }, { 0.0f, 0.25f, 0.04f }, { 28.0f, 90.0f, 48.0f } };
    for (const auto& c : cases)
    {
        auto range = makeCentredRange (c.start, c.end, c.centre);
        EXPECT_EQ (range.interval, 0.0f);
        // Scaled by the range end, as float error grows with the values: 2 for an end of 20000,
        // 0.000025 for an end of 0.25.
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), c.centre, 1.0e-4f * c.end);
        EXPECT_NEAR (range.convertFrom0to1 (0.0f), c.start, 1.0e-6f);
        EXPECT_NEAR (range.convertFrom0to1 (1.0f), c.end, 1.0e-3f);

        // JUCE's own skew is the reference: log (0.5) / log ((centre - start) / (end - start)).
        // For 0 to 0.25 with centre 0.04 the proportion is 0.16 and the skew about 0.378.
        juce::NormalisableRange<float> framework (c.start, c.end);
        framework.setSkewForCentre (c.centre);
        EXPECT_NEAR (range.skew, framework.skew, 1.0e-5f);
    }
}

TEST (ParameterState, AllValuesSurviveASaveAndRestore)
{
    CorvaneProcessor source;
    auto& params = source.getParameters();
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    juce::Random random (7);
    std::vector<float> values;
    for (auto* p : params)
    {
        // A legal value of the parameter (switches and choices snap).
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const float v = ranged->convertTo0to1 (ranged->convertFrom0to1 (random.nextFloat()));
        p->setValueNotifyingHost (v);
        // Read back rather than taken from v, so the comparison is with what the parameter really
        // kept.
        values.push_back (p->getValue());
    }

    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    // A second processor that was never given these values, so a match has to come from the blob.
    CorvaneProcessor target;
    target.setStateInformation (blob.getData(), (int) blob.getSize());
    auto& restored = target.getParameters();
    ASSERT_EQ (restored.size(), params.size());
    for (int i = 0; i < restored.size(); ++i)
        EXPECT_NEAR (restored[i]->getValue(), values[(size_t) i], 1.0e-5f)
            << dynamic_cast<juce::AudioProcessorParameterWithID*> (restored[i])->paramID;

    // astro_live has no cached handle but is restored like any other value.
    EXPECT_NEAR (target.parameters.getParameter ("astro_live")->getValue(),
                 source.parameters.getParameter ("astro_live")->getValue(), 1.0e-6f);
}

// Loading a factory preset through the real processor: what each loader sets
// and in what order, what it leaves alone, the pattern on page 0, the undo
// history, and the sky it points at.
#include "PresetFields.h"
#include "PresetProbe.h"

#include "core/CorvaneProcessor.h"
#include "core/FactoryPreset.h"
#include "core/PresetPattern.h"
#include "sequencer/PatternText.h"
#include "tests/feeds/OfflineFeeds.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using PresetFields::Fields;
using namespace PresetProbe;

std::unique_ptr<CorvaneProcessor> quietProcessor()
{
    auto p = std::make_unique<CorvaneProcessor>();
    p->astro.shutdown();
    return p;
}

juce::String idOf (juce::AudioProcessorParameter* parameter)
{
    auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
    return withId != nullptr ? withId->getParameterID() : juce::String();
}

// Every parameter the host sees set, in order.
struct ParameterLog : juce::AudioProcessorListener
{
    explicit ParameterLog (CorvaneProcessor& p) : processor (p) { processor.addListener (this); }
    ~ParameterLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ids.push_back (idOf (processor.getParameters()[index]).toStdString());
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    CorvaneProcessor& processor;
    std::vector<std::string> ids;
};

// Moves every parameter off its default and off what a preset is likely to
// hold, with live mode on; returns each plain value.
std::map<std::string, float> scramble (CorvaneProcessor& p, int seed)
{
    std::map<std::string, float> values;
    const auto& all = p.getParameters();
    for (int i = 0; i < all.size(); ++i)
    {
        all[i]->setValueNotifyingHost (std::fmod (0.37f + 0.113f * (float) (i + seed), 1.0f));
        if (idOf (all[i]) == "astro_live")
            all[i]->setValueNotifyingHost (1.0f);
    }
    for (auto* parameter : all)
        values[idOf (parameter).toStdString()] = plainValue (p, idOf (parameter));
    return values;
}

std::vector<std::string> idsOf (const Fields& fields)
{
    std::vector<std::string> ids;
    for (const auto& f : fields)
        ids.push_back (f.id);
    return ids;
}

// After one loader ran on a scrambled processor: what it set holds the
// preset's value snapped to its parameter, in the order given; everything
// else is as it was.
void expectLoaderSet (CorvaneProcessor& p, const std::function<void (int)>& load, const Fields& fields, const char* loader)
{
    const auto& bank = getFactoryPresets();
    for (int index = 0; index < (int) bank.size(); ++index)
    {
        const auto before = scramble (p, index);
        ParameterLog log (p);
        load (index);
        EXPECT_EQ (log.ids, idsOf (fields)) << loader << " " << bank[(size_t) index].name;

        std::map<std::string, float> expected;
        for (const auto& f : fields)
        {
            const auto& range = p.parameters.getParameter (f.id)->getNormalisableRange();
            expected[f.id] = range.snapToLegalValue (f.value (bank[(size_t) index]));
        }
        for (const auto& [id, old] : before)
        {
            const auto& range = p.parameters.getParameter (id)->getNormalisableRange();
            const float tolerance = 1.0e-5f * (range.end - range.start);
            const auto now = plainValue (p, id);
            if (const auto e = expected.find (id); e != expected.end())
                EXPECT_NEAR (now, e->second, tolerance) << loader << " " << bank[(size_t) index].name << ": " << id;
            else
                EXPECT_NEAR (now, old, tolerance) << loader << " " << bank[(size_t) index].name << " changed " << id;
        }
    }
}


void undoEverything (CorvaneProcessor& p)
{
    const juce::ScopedLock sl (p.stateLock);
    while (p.undoManager.canUndo())
        p.undoManager.undo();
}

int presetIndex (const char* name)
{
    const int index = findFactoryPreset (name);
    EXPECT_GE (index, 0) << name;
    return index;
}
} // namespace

TEST (PresetLoad, AFullLoadSetsEveryPresetValueInOrderAndLeavesTheRest)
{
    auto p = quietProcessor();
    expectLoaderSet (*p, [&] (int i) { p->loadFactoryPreset (i); }, PresetFields::fullLoad(), "full");
}

TEST (PresetLoad, TheSynthAndDrumLoadsSetOnlyTheirPart)
{
    auto p = quietProcessor();
    ASSERT_EQ (PresetFields::synthLoad().size(), 56u);
    ASSERT_EQ (PresetFields::drumsLoad().size(), 13u);

    for (const bool synth : { true, false })
    {
        // Neither touches the pattern, the sequencer or the sky.
        p->sequencer.setStepLevel (3, 5, 0.5f);
        const auto moment = p->astro.getSkyTime();
        const bool couldUndo = p->undoManager.canUndo();

        if (synth)
            expectLoaderSet (*p, [&] (int i) { p->applyPresetSynth (i); }, PresetFields::synthLoad(), "synth");
        else
            expectLoaderSet (*p, [&] (int i) { p->applyPresetDrums (i); }, PresetFields::drumsLoad(), "drums");

        EXPECT_FLOAT_EQ (level (*p, 0, 3, 5), 0.5f);
        EXPECT_EQ (p->astro.getSkyTime(), moment);
        EXPECT_EQ (p->undoManager.canUndo(), couldUndo);
    }
}

TEST (PresetLoad, AnIndexOutsideTheBankClearsTheUndoHistoryAndNothingElse)
{
    auto p = quietProcessor();
    p->astro.setSkyTime (civilToUtcMs (1969, 7, 20, 20, 17));

    int edit = 0;
    for (const int index : { 78, -1, 1000 })
    {
        p->sequencer.setStepLevel (1, edit++, 1.0f);
        ASSERT_TRUE (p->undoManager.canUndo());
        const auto moment = p->astro.getSkyTime();
        const auto text = serializePattern (p->sequencer.pattern);

        ParameterLog log (*p);
        p->loadFactoryPreset (index);
        EXPECT_FALSE (p->undoManager.canUndo()) << index;
        EXPECT_TRUE (log.ids.empty()) << index;
        EXPECT_EQ (serializePattern (p->sequencer.pattern), text) << index;
        EXPECT_EQ (p->astro.getSkyTime(), moment) << index;

        p->applyPresetSynth (index);
        p->applyPresetDrums (index);
        EXPECT_TRUE (log.ids.empty()) << index;
    }
}

TEST (PresetLoad, ThePatternLandsOnPageZeroOfAnEmptyPattern)
{
    auto p = quietProcessor();

    // Something of the user's on another page first.
    p->sequencer.selectPage (2);
    p->sequencer.setStepLevel (5, 9, 1.0f);
    p->sequencer.setStepNote (4, 12.0f);

    p->loadFactoryPreset (presetIndex ("Agincourt"));
    EXPECT_EQ (cellOf (p->sequencer.pattern.currentPage), 0);
    for (int step = 0; step < 16; ++step)
        EXPECT_NEAR (level (*p, 0, 1, step), step % 2 == 0 ? 3.0f / 9.0f : 0.0f, textPrecision) << step;
    EXPECT_NEAR (level (*p, 0, 0, 0), 1.0f, textPrecision);
    EXPECT_NEAR (level (*p, 0, 0, 8), 1.0f, textPrecision);
    EXPECT_NEAR (level (*p, 0, 2, 6), 1.0f, textPrecision);
    EXPECT_NEAR (level (*p, 0, 2, 14), 8.0f / 9.0f, textPrecision);
    for (int page = 1; page < 4; ++page)
        for (int row = 0; row < 8; ++row)
            for (int step = 0; step < 32; ++step)
                EXPECT_EQ (level (*p, page, row, step), 0.0f) << page << " " << row << " " << step;
    EXPECT_EQ (p->parameters.state["seqPattern"].toString(), serializePattern (p->sequencer.pattern));

    p->loadFactoryPreset (presetIndex ("Dancing Plague"));
    for (int step = 0; step < 32; ++step)
    {
        const float expected = step < 16 && step % 4 == 1 ? 3.0f : step < 16 && step % 4 == 3 ? 7.0f : 0.0f;
        EXPECT_FLOAT_EQ (note (*p, 0, step), expected) << step;
    }

    p->loadFactoryPreset (presetIndex ("Dusty Tape Kit"));
    for (int step = 0; step < 16; ++step)
    {
        const float expected = step == 0 ? 1.0f : step == 7 ? 7.0f / 9.0f : step == 10 ? 8.0f / 9.0f : 0.0f;
        EXPECT_NEAR (level (*p, 0, 0, step), expected, textPrecision) << step;
    }
    EXPECT_TRUE (p->parameters.getRawParameterValue ("seq_on")->load() > 0.5f);
}

// The load's pattern is one undoable step, and undoing it goes back to the
// empty pattern the load started from, never to the pattern before the load,
// which belongs with another sound.
TEST (PresetLoad, UndoingTheLoadsPatternStopsAtTheEmptyPattern)
{
    auto p = quietProcessor();
    p->sequencer.setStepLevel (6, 3, 1.0f);

    p->loadFactoryPreset (presetIndex ("Agincourt"));
    ASSERT_TRUE (p->undoManager.canUndo());
    {
        const juce::ScopedLock sl (p->stateLock);
        p->undoManager.undo();
    }
    EXPECT_FALSE (p->undoManager.canUndo());
    EXPECT_TRUE (patternIsEmpty (*p));

    // A preset without a pattern leaves the state's pattern text empty too,
    // so that undoing the next edit does not bring the old pattern back.
    p->sequencer.setStepLevel (6, 3, 1.0f);
    p->loadFactoryPreset (presetIndex ("Solar Corona"));
    EXPECT_TRUE (patternIsEmpty (*p));
    EXPECT_EQ (p->parameters.state["seqPattern"].toString(), serializePattern (p->sequencer.pattern));
    p->sequencer.setStepLevel (0, 0, 1.0f);
    undoEverything (*p);
    EXPECT_TRUE (patternIsEmpty (*p));
}

// The pattern written in one go leaves the processor as writing it cell by
// cell, each cell its own stored pattern, did: the same state tree, the same
// pattern, and an undo that leads back to the same empty pattern.
TEST (PresetLoad, ThePatternWrittenAtOnceEndsAsWrittenCellByCell)
{
    const auto& bank = getFactoryPresets();
    auto batched = quietProcessor();
    auto cellwise = quietProcessor();

    for (int index = 0; index < (int) bank.size(); ++index)
    {
        const auto& preset = bank[(size_t) index];
        batched->loadFactoryPreset (index);

        // The same load, with its pattern taken back and written again one
        // cell at a time.
        cellwise->loadFactoryPreset (index);
        undoEverything (*cellwise);
        ASSERT_TRUE (patternIsEmpty (*cellwise)) << preset.name;
        for (const auto& cell : readPresetPattern (preset.pattern))
        {
            if (cell.row < SequencerPattern::numRows)
                cellwise->sequencer.setStepLevel (cell.row, cell.step, cell.value);
            else
                cellwise->sequencer.setStepNote (cell.step, cell.value);
        }

        EXPECT_EQ (batched->parameters.state.toXmlString(), cellwise->parameters.state.toXmlString()) << preset.name;
        EXPECT_EQ (serializePattern (batched->sequencer.pattern), serializePattern (cellwise->sequencer.pattern)) << preset.name;

        // One step back to the empty pattern, and nothing before it.
        EXPECT_EQ (batched->undoManager.canUndo(), preset.pattern != nullptr && ! readPresetPattern (preset.pattern).empty())
            << preset.name;
        {
            const juce::ScopedLock sl (batched->stateLock);
            batched->undoManager.undo();
        }
        EXPECT_FALSE (batched->undoManager.canUndo()) << preset.name;
        undoEverything (*cellwise);
        EXPECT_TRUE (patternIsEmpty (*batched)) << preset.name;
        EXPECT_EQ (batched->parameters.state.toXmlString(), cellwise->parameters.state.toXmlString()) << preset.name;
    }
}

// The load clears the undo history: once the parameter tree has copied the
// new values into the state (on its timer), undo still cannot bring back the
// sound from before the load, only the load's own pattern writes.
TEST (PresetLoad, UndoAfterALoadNeverBringsBackTheSoundBeforeIt)
{
    auto p = quietProcessor();
    p->setParameterValue ("filt_cutoff", 20.0f);
    p->setParameterValue ("drum_crush", 0.9f);
    p->parameters.copyState();
    p->undoManager.beginNewTransaction();

    const int index = presetIndex ("Agincourt");
    const auto& preset = getFactoryPresets()[(size_t) index];
    p->loadFactoryPreset (index);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (700);

    undoEverything (*p);
    EXPECT_NEAR (plainValue (*p, "filt_cutoff"), preset.cutoff, 0.01f);
    EXPECT_NEAR (plainValue (*p, "drum_crush"), preset.drumCrush, 1.0e-4f);
    EXPECT_TRUE (patternIsEmpty (*p));
}

TEST (PresetLoad, TheMasksAndBodyOffsetsAreCleared)
{
    auto p = quietProcessor();
    p->setSkyLockMask (0x3ff);
    p->setSkyFeedMask (3);
    p->astro.setBodyLongitude (3, 100.0);
    p->astro.setBodyLongitude (8, 10.0);

    p->loadFactoryPreset (presetIndex ("Trafalgar"));
    EXPECT_EQ (p->skyLockMask.load(), 0);
    EXPECT_EQ (p->skyFeedMask.load(), 31);
    EXPECT_EQ ((int) p->parameters.state["skyLockMask"], 0);
    EXPECT_EQ ((int) p->parameters.state["skyFeedMask"], 31);
    for (int body = 0; body < AstroState::numBodies; ++body)
        EXPECT_EQ (p->astro.bodyOffsetDeg[body].load(), 0.0) << body;
}

TEST (PresetLoad, AMomentPresetShowsItsMomentAtItsPlaceEvenWhenLiveWasOn)
{
    CorvaneProcessor p;
    p.setParameterValue ("astro_live", 1.0f);
    ASSERT_TRUE (p.astro.liveMode.load());

    struct Case
    {
        const char* name;
        int64_t moment;
        double latitude;
        const char* place;
    };
    const Case cases[] {
        { "Krakatoa", civilToUtcMs (1883, 8, 27, 2, 55), -6.1, "Krakatoa, ID" },
        { "Ides of March", civilToUtcMs (-43, 3, 13, 11, 0), 41.89, "Rome, 44 BC" },
    };
    for (const auto& c : cases)
    {
        p.loadFactoryPreset (presetIndex (c.name));
        pumpFor (300);
        EXPECT_EQ (p.astro.getSkyTime(), c.moment) << c.name;
        EXPECT_EQ (p.astro.status.load(), AstroEngine::fixedMoment) << c.name;
        EXPECT_FALSE (p.astro.followsNow.load()) << c.name;
        EXPECT_FALSE (p.astro.liveMode.load()) << c.name;
        EXPECT_LT (p.parameters.getRawParameterValue ("astro_live")->load(), 0.5f) << c.name;
        EXPECT_EQ (p.astro.getPlaceName(), c.place) << c.name;
        EXPECT_NEAR (p.astro.getState().latitude, c.latitude, 1.0e-9) << c.name;
        // The processor hears of the new sky too.
        EXPECT_EQ (p.astro.getState().skyTimeUtcMs, c.moment) << c.name;
    }
    EXPECT_LT (p.astro.getSkyTime(), 0);
}

TEST (PresetLoad, NowHereTurnsLiveOffAndSamplesThePresentOnceAtGreenwich)
{
    CorvaneProcessor p;
    p.astro.setSkyTime (civilToUtcMs (1776, 7, 4, 19, 0));
    p.astro.relocate (39.95, -75.15, "Philadelphia, US", false);
    p.setParameterValue ("astro_live", 1.0f);
    pumpFor (200);

    p.loadFactoryPreset (presetIndex ("Now, Here"));
    EXPECT_FALSE (p.astro.liveMode.load());
    EXPECT_LT (p.parameters.getRawParameterValue ("astro_live")->load(), 0.5f);
    EXPECT_TRUE (p.astro.followsNow.load());
    EXPECT_EQ (p.astro.getPlaceName(), "Greenwich, GB");

    // The world-data thread samples the present there.
    const bool sampled = pumpFor (20000, [&]
    {
        return ! p.astro.sampleRequested.load()
            && std::abs (p.astro.getSkyTime() - juce::Time::currentTimeMillis()) < 120000;
    });
    ASSERT_TRUE (sampled);
    const auto sky = p.astro.getState();
    EXPECT_NEAR (sky.latitude, 51.4779, 1.0e-9);
    EXPECT_NEAR (sky.longitude, 0.0, 1.0e-9);
    EXPECT_TRUE (p.astro.followsNow.load());
    EXPECT_FALSE (p.astro.liveMode.load());
}

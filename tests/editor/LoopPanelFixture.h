#pragma once

#include "editor/LoopPanel.h"
#include "tests/editor/EditorHarness.h"
#include "toolkit/PhoneChoiceSheet.h"

// The LOOPS page in the editor on a real processor prepared to play, the
// panel's own timer stopped so that the test decides when it ticks.
namespace loopharness
{
struct LoopPanelTest : editorharness::EditorTest
{
    void SetUp() override
    {
        EditorTest::SetUp();
        processor.prepareToPlay (rate, blockSize);
        buffer.setSize (processor.getTotalNumOutputChannels(), blockSize);
        editor->showPage (loopsPage);
        panel().stopTimer();
    }

    void TearDown() override
    {
        processor.releaseResources();
        EditorTest::TearDown();
    }

    LoopPanel& panel() { return editorharness::childWithId<LoopPanel> (canvas(), LoopPanel::componentId); }
    LoopRecorder& recorder() { return processor.recorder; }

    // Blocks of the processor, as the host's audio thread runs them; the
    // first one carries the MIDI.
    void blocks (int count, juce::MidiBuffer midi = {})
    {
        for (int i = 0; i < count; ++i)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            midi.clear();
        }
    }

    // A finished layer put straight into a slot, as a session brings one.
    void putLayer (int slot, int source, int steps = 0, bool withNote = true)
    {
        const auto length = (int64_t) (rate * 2.0);
        auto* layer = recorder().createOwnedLayer (length, "full", "no memory");
        ASSERT_NE (layer, nullptr);
        layer->sampleRate = rate;
        layer->frames = (int32_t) length;
        layer->source = source;
        layer->sequenceSteps = steps;
        layer->bars = 1;
        if (withNote)
        {
            layer->midi.add (0, juce::MidiMessage::noteOn (1, 60, 0.8f), 1);
            layer->midi.add (12000, juce::MidiMessage::noteOff (1, 60), 1);
        }
        RecorderCommand command;
        command.type = cmdReplaceLayer;
        command.slot = slot;
        command.layer = layer;
        ASSERT_TRUE (recorder().postCommand (command));
        recorder().processCommands (0.0);
    }

    // The choice sheet the panel opened, its title and its tiles, and a
    // tile picked as a click would.
    PhoneChoiceSheet* sheet()
    {
        const auto sheets = editorharness::descendantsOfType<PhoneChoiceSheet> (*editor);
        return sheets.empty() ? nullptr : sheets.front();
    }

    juce::String sheetTitle() { return widgetharness::childrenOfType<juce::Label> (*sheet()).front()->getText(); }

    std::vector<juce::TextButton*> sheetTiles()
    {
        static const juce::StringArray frame { "Done", "Back", "Next" };
        return widgetharness::childrenOfType<juce::TextButton> (*sheet(), [] (juce::TextButton& b)
        {
            return b.isVisible() && ! frame.contains (b.getButtonText());
        });
    }

    juce::String tileTexts()
    {
        juce::StringArray texts;
        for (auto* tile : sheetTiles())
            texts.add (tile->getButtonText() + (tile->isEnabled() ? "" : " [off]"));
        return texts.joinIntoString ("|");
    }

    void pick (int index)
    {
        sheetTiles().at ((size_t) index)->triggerClick();
        widgetharness::deliverMessages();
    }

    juce::String caption (const juce::String& id) { return editorharness::childWithId<juce::Button> (panel(), id).getButtonText(); }

    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;
    juce::AudioBuffer<float> buffer;
};
} // namespace loopharness

using loopharness::LoopPanelTest;

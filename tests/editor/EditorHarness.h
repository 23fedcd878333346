#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/CorvaneProcessor.h"
#include "core/UpdateCheck.h"
#include "editor/CorvaneEditor.h"
#include "tests/feeds/OfflineFeeds.h"
#include "tests/support/ScopedHome.h"
#include "tests/support/ScopedNetworkMask.h"
#include "tests/toolkit/PaintProbe.h"
#include "tests/toolkit/WidgetHarness.h"
#include "world/FeedTable.h"

// What the editor's tests and the views' tests on the editor share: a real
// processor with its editor, built headless in a home of its own with every
// feed switched off, and ways to find the editor's children, drive its timer
// and wait for parameter changes to reach the state tree.

namespace editorharness
{

// The process-wide update state and record for the length of a scope.
class ScopedUpdateState
{
public:
    ScopedUpdateState (int state, const juce::String& version = {}, const juce::String& notes = {});
    ~ScopedUpdateState();

private:
    int previousState;
    UpdateInfo previousInfo;
};

// The children of a component and all their children, depth first.
inline void forEachDescendant (juce::Component& parent, const std::function<void (juce::Component&)>& visit)
{
    for (auto* child : parent.getChildren())
    {
        visit (*child);
        forEachDescendant (*child, visit);
    }
}

template <typename Type>
std::vector<Type*> descendantsOfType (juce::Component& parent)
{
    std::vector<Type*> found;
    forEachDescendant (parent, [&found] (juce::Component& c)
    {
        if (auto* typed = dynamic_cast<Type*> (&c))
            found.push_back (typed);
    });
    return found;
}

// The child of a panel with the component ID, which must be of the type.
template <typename Type>
Type& childWithId (juce::Component& parent, const juce::String& id)
{
    auto* found = dynamic_cast<Type*> (parent.findChildWithID (id));
    EXPECT_NE (found, nullptr) << id;
    return *found;
}

// A label among the children of a panel by its text, or null.
inline juce::Label* labelWithText (juce::Component& parent, const juce::String& text)
{
    for (auto* label : widgetharness::childrenOfType<juce::Label> (parent))
        if (label->getText() == text)
            return label;
    return nullptr;
}

// The left channel of the given number of blocks of 512 (the processor
// prepared for them), each with an empty MIDI buffer but for a note-on on
// channel 10 at the start, when a note is given.
inline std::vector<float> render (CorvaneProcessor& p, int blocks, int channel10Note = -1)
{
    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, 512);

    for (int i = 0; i < blocks; ++i)
    {
        juce::MidiBuffer midi;
        if (i == 0 && channel10Note >= 0)
            midi.addEvent (juce::MidiMessage::noteOn (10, channel10Note, 1.0f), 0);
        buffer.clear();
        p.processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }

    return left;
}

inline float peakOf (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::abs (v));
    return peak;
}

// Counts the change gestures of a parameter.
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    explicit GestureCount (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCount() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }

    juce::AudioProcessorParameter& parameter;
    int begun = 0, ended = 0;
};

// A test on a real processor and its editor, as the host opens it. The
// theme flag, the network mask and the home are put back afterwards. The
// editor's own timer is stopped, so that the test decides when a tick
// happens (tick()).
class EditorTest : public ::testing::Test
{
protected:
    // The editor opens in the normal layout; the orrery's tests open it in
    // the view the state asks for.
    void SetUp() override
    {
        processor.setStateProperty ("orreryView", false);
        openEditor();
    }
    void TearDown() override { closeEditor(); }

    // As a host or the standalone window opens and closes the editor.
    void openEditor()
    {
        editor.reset (dynamic_cast<CorvaneEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->stopTimer();
    }

    void closeEditor()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::Component& canvas() { return editor->getCanvas(); }

    // A page tab by its text, or null.
    juce::Button* tab (const juce::String& text) { return canvasButton (text, true); }

    // A button of the top bar by its text, or null: the tabs SYNTH and DRUMS
    // are not mistaken for the buttons of the same texts.
    juce::Button* topBarButton (const juce::String& text) { return canvasButton (text, false); }

    // A control group by its title, or null.
    SectionComponent* group (const juce::String& title)
    {
        for (auto* g : widgetharness::childrenOfType<SectionComponent> (canvas()))
            if (g->getName() == title)
                return g;
        return nullptr;
    }

    template <typename Type>
    Type* findOnCanvas()
    {
        auto found = widgetharness::childrenOfType<Type> (canvas());
        return found.empty() ? nullptr : found.front();
    }

    juce::MidiKeyboardComponent& keyboard() { return *findOnCanvas<juce::MidiKeyboardComponent>(); }

    void tick() { editor->timerCallback(); }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.parameters.getParameter (id); }

    // Sets a parameter the way a host's automation does: no gesture, no
    // transaction of its own.
    void automate (const juce::String& id, float normalised) { parameter (id).setValueNotifyingHost (normalised); }

    // Lets the parameter tree copy the parameter's value into the state
    // tree, where the undo manager records it; fails after two seconds.
    ::testing::AssertionResult waitForStateTree (const juce::String& id);

    juce::Button* canvasButton (const juce::String& text, bool isTab)
    {
        for (auto* b : widgetharness::childrenOfType<juce::TextButton> (canvas()))
            if ((b->getComponentID() == CorvaneLookAndFeel::tabId) == isTab && b->getButtonText() == text)
                return b;
        return nullptr;
    }

    ScopedHome home;
    ScopedNetworkMask network { 0 };
    paintprobe::ScopedTheme theme { true };
    CorvaneProcessor processor;
    std::unique_ptr<CorvaneEditor> editor;
};

inline ScopedUpdateState::ScopedUpdateState (int state, const juce::String& version, const juce::String& notes)
    : previousState (getUpdateState().load())
{
    const juce::SpinLock::ScopedLockType lock (getUpdateInfoLock());
    previousInfo = getUpdateInfo();
    getUpdateInfo().version = version;
    getUpdateInfo().notes = notes;
    getUpdateState().store (state);
}

inline ScopedUpdateState::~ScopedUpdateState()
{
    const juce::SpinLock::ScopedLockType lock (getUpdateInfoLock());
    getUpdateInfo() = previousInfo;
    getUpdateState().store (previousState);
}

inline ::testing::AssertionResult EditorTest::waitForStateTree (const juce::String& id)
{
    auto& p = parameter (id);
    const auto expected = p.convertFrom0to1 (p.getValue());

    const auto reached = [&]
    {
        const auto child = processor.parameters.state.getChildWithProperty ("id", id);
        return child.isValid() && juce::approximatelyEqual ((float) child.getProperty ("value"), expected);
    };

    if (widgetharness::deliverUntil (reached))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << id << " never reached the state tree";
}

} // namespace editorharness

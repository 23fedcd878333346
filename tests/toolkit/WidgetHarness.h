#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/toolkit/PaintProbe.h"
#include "toolkit/CorvaneLookAndFeel.h"

// What the widget tests share: a small parameter tree, a window that holds a
// stand-in for the editor carrying the look and feel, synthetic mouse and key
// events, and a way to let the message loop deliver what the framework posts
// (button clicks, text changes, the deletion of dismissed modal cards).

namespace widgetharness
{

// A processor with nothing but a handful of parameters of every kind the
// groups bind to.
class TestParameterTree : public juce::AudioProcessor
{
public:
    TestParameterTree()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          state (*this, nullptr, "Test", createLayout())
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        auto add = [&layout] (const char* id, const char* name, juce::NormalisableRange<float> range, float value)
        {
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, value));
        };

        add ("cutoff", "Cutoff", { 20.0f, 20000.0f, 0.0f, 0.25f }, 1200.0f);
        add ("resonance", "Resonance", { 0.0f, 1.0f }, 0.3f);
        add ("attack", "Attack", { 0.001f, 5.0f, 0.0f, 0.3f }, 0.01f);
        add ("decay", "Decay", { 0.001f, 5.0f, 0.0f, 0.3f }, 0.4f);
        add ("sustain", "Sustain", { 0.0f, 1.0f }, 0.7f);
        add ("release", "Release", { 0.001f, 8.0f, 0.0f, 0.3f }, 0.9f);
        add ("detune", "Detune", { -200.0f, 200.0f }, -150.0f);
        add ("drift", "Drift", { 0.0f, 1.0f }, 0.25f);
        add ("level", "Level", { 0.0f, 1.0f }, 0.8f);
        add ("pan", "Pan", { -1.0f, 1.0f }, 0.0f);
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "wave", 1 }, "Wave",
                                                                  juce::StringArray { "Saw", "Sine", "Pulse", "Orbit", "Helio" }, 1));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "hold", 1 }, "Hold", false));
        return layout;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *state.getParameter (id); }

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};

// Runs the message loop until the condition holds, for as long as a busy
// machine may take (a minute unless said otherwise); returns the condition.
template <typename Condition>
bool deliverUntil (Condition holds, double seconds = 60.0)
{
    const auto giveUp = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;
    while (! holds() && juce::Time::getMillisecondCounterHiRes() < giveUp)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return holds();
}

// Lets the message loop run for the time given and deliver what is pending:
// whatever was posted before the call, and what that posts in turn, however
// long a busy machine keeps the loop from it.
inline void deliverMessages (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);

    for (int round = 0; round < 2; ++round)
    {
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
        deliverUntil ([&delivered] { return delivered->load(); });
    }
}

// A framework button click, as the button delivers it: posted, then handled.
inline void click (juce::Button& button)
{
    button.triggerClick();
    deliverMessages();
}

inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, position, now, 1, false);
}

// The window the tests open widgets in: a top-level component that does not
// carry the look and feel, holding a stand-in for the editor that does.
struct TestWindow
{
    explicit TestWindow (int width, int height)
    {
        window.setSize (width, height);
        editor.setLookAndFeel (&lookAndFeel);
        editor.setBounds (window.getLocalBounds());
        window.addAndMakeVisible (editor);
    }

    ~TestWindow()
    {
        // Dismiss whatever card is still open and let the framework delete it.
        for (int i = juce::ModalComponentManager::getInstance()->getNumModalComponents(); --i >= 0;)
            if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (i))
                modal->exitModalState (0);

        deliverMessages();
        editor.setLookAndFeel (nullptr);
    }

    // The child of the editor with the given component ID, or null.
    juce::Component* find (const juce::String& componentId) const
    {
        return editor.findChildWithID (componentId);
    }

    CorvaneLookAndFeel lookAndFeel;
    juce::Component window, editor;
};

// The children of a component of one type, in order, optionally filtered.
template <typename Type>
std::vector<Type*> childrenOfType (juce::Component& parent, std::function<bool (Type&)> keep = {})
{
    std::vector<Type*> found;

    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<Type*> (child))
            if (! keep || keep (*typed))
                found.push_back (typed);

    return found;
}

inline juce::Button* buttonWithText (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;

    return nullptr;
}

// Paints the component with everything in it onto an image filled with the
// palette's ground, as it shows in the editor.
inline juce::Image paintOnGround (juce::Component& component, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true);
    juce::Graphics g (image);
    g.fillAll (getPalette()[0]);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, false);
    return image;
}

} // namespace widgetharness

namespace juce
{
// Rectangles in test failures read as "x y w h".
template <typename ValueType>
void PrintTo (const Rectangle<ValueType>& r, std::ostream* os)
{
    *os << r.toString();
}
} // namespace juce

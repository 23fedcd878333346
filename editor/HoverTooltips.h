#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The editor's tooltip window (the framework's, a child of the editor that
// shows every tooltip of its window), there only while the pointer is over
// the editor.
//
// The framework's tooltip window looks at the pointer on a timer of its own,
// about 8 times a second, each look a round trip to the window system and a
// due moment of the framework's timer thread (a wake of the message thread),
// for as long as the window exists, wherever the pointer is. A tooltip can
// only be wanted while the pointer is over the editor, so the window is made
// when the pointer comes in and goes when it leaves; while it exists it
// works as the framework's does, so a tip appears after the framework's
// delay and a click or a wheel turn dismisses it.
//
// Message thread only.
class HoverTooltips : private juce::MouseListener,
                      private juce::AsyncUpdater
{
public:
    explicit HoverTooltips (juce::Component& editor);
    ~HoverTooltips() override;

    // The tooltip window while the pointer is over the editor; null otherwise.
    juce::TooltipWindow* getWindow() const noexcept { return window.get(); }

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void handleAsyncUpdate() override;

    bool isOverTheEditor (const juce::Component* c) const;

    juce::Component& editor;
    std::unique_ptr<juce::TooltipWindow> window;
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class StandaloneContent;

// Keeps the standalone window to sizes its editor accepts. A size asked of
// the window (a drag of its border, the window manager) is taken down to the
// editor's part, checked by the editor's own constrainer (its limits and
// shape), and the window's frame and title bar are added back; the edge held
// still in a drag stays where it was. Without that, the window would first
// take the size asked and then the editor's, one after the other.
//
// Message thread only.
class StandaloneConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    explicit StandaloneConstrainer (juce::ResizableWindow& window);

    void setContent (StandaloneContent* content) noexcept { contentComponent = content; }

    void checkBounds (juce::Rectangle<int>& bounds,
                      const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits,
                      bool isStretchingTop,
                      bool isStretchingLeft,
                      bool isStretchingBottom,
                      bool isStretchingRight) override;

private:
    // What lies around the editor: the native frame (where the window system
    // reports one) and the window's own border and title bar.
    juce::BorderSize<int> computeBorder() const;

    juce::ResizableWindow& window;
    StandaloneContent* contentComponent = nullptr;
};

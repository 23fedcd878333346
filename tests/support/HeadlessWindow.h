#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A desktop window for tests that needs no display: a top-level component put
// on the desktop through a window peer of the test's own. Pointer and wheel
// events are injected at the peer, the way the window system hands them to
// the framework, so the framework's own machinery runs as in the instrument:
// the component under the pointer, drag tracking, click counting (double
// clicks), the modifier keys an event carries, and isShowing().
//
// The content is added as the window's only child at (0, 0) and the window
// takes its size; event positions are in the content's coordinates.
class HeadlessWindow : public juce::Component
{
public:
    explicit HeadlessWindow (juce::Component& content, bool visible = true);
    ~HeadlessWindow() override;

    // The keyboard modifiers (Shift, Ctrl, Alt, Command) held from now on.
    void holdModifiers (juce::ModifierKeys keys);

    void press (juce::Point<float> position);
    void moveTo (juce::Point<float> position); // with the button down: a drag
    void release (juce::Point<float> position);
    void click (juce::Point<float> position);
    void doubleClick (juce::Point<float> position);
    void drag (juce::Point<float> from, juce::Point<float> to, int steps = 4);
    void turnWheel (juce::Point<float> position, float deltaY);

    // One finger of a touch screen (0, 1, ...) touching at the position, or
    // lifting there. A finger already down that touches elsewhere moves.
    void touch (int finger, juce::Point<float> position, bool down);

    // Whether the framework made an input source for the touches sent so far.
    // Some platforms' windows never report touches; the framework drops them.
    static bool touchReachesTheFramework();

    // Lets time pass between events, so that two clicks are no longer one
    // double click.
    void pause (int milliseconds);

    // One refresh of the window's display, which a screen's window gets 60
    // to 100 times a second; this window gets one only from this call.
    void refresh();

    // The window's picture, kept as a screen keeps a window's: the first
    // call paints all of it; every later call paints only the areas the
    // window's components asked to be repainted since (as the framework's
    // window peers do: each area cleared, then the components painted with
    // the clip held to those areas) and returns those areas.
    juce::RectangleList<int> paintRequestedAreas();

    // How the picture is made at its first paint (a clear ARGB image unless
    // set): pixels of another kind, such as a window system's own.
    std::function<juce::Image (int width, int height)> makePicture;
    const juce::Image& getPicture() const noexcept { return picture; }

    // The areas asked to be repainted since the last paint, without painting.
    juce::RectangleList<int> getRequestedAreas() const;

    juce::ComponentPeer* createNewPeer (int styleFlags, void* nativeWindowToAttachTo) override;

private:
    void send (juce::Point<float> position, bool buttonDown);

    juce::Component& content;
    juce::ModifierKeys keys;
    juce::int64 time = 0;
    juce::Image picture;
};

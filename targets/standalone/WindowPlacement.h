#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The standalone window's place on the screen, kept between runs in the
// settings file as "windowX" and "windowY": the top-left corner of the
// program's own window (its title bar and border included, a window
// manager's frame around it not), where the window was when the program
// ended.
//
// A window manager that frames windows without telling the program how far
// its frame reaches (twm does) takes a place asked for the window as the
// place of its frame, so that the window comes up lower and further right
// than asked; the framework asks for its place once more as it first paints,
// and that moves it again. A window restored to where it was would come up
// further down each run, and in the end below the screen. So once the window
// has been shown and painted and the window manager has framed it, it is
// moved to where it belongs: the saved place, or for a first run the place
// it came up at, in either case pulled in, frame and all, into the usable
// area of its screen. Where the window manager keeps to the place asked, or
// there is none, nothing moves.
//
// Message thread only.
class WindowPlacement : private juce::Timer
{
public:
    WindowPlacement (juce::ResizableWindow& window, juce::PropertySet* settings);
    ~WindowPlacement() override;

    // Gives the window (already at its size) its place: the saved one kept on
    // its screen, else the centre of the main screen.
    void restore();

    // Called once the window is on the screen, and whenever it has painted:
    // after its first paint, as soon as the window manager has framed it and
    // left it still, it is moved where it belongs.
    void windowShown();
    void windowPainted() noexcept { painted = true; }

    // The window is where it belongs, or no more moves are tried.
    bool isSettled() const noexcept { return ! isTimerRunning(); }

    // Keeps the window's present place in the settings.
    void save();

    // Where a window of this area, with a frame reaching this far beyond it,
    // goes so that frame and all lie in the usable area: moved in as little
    // as it takes; a frame larger than the area keeps its top-left corner
    // (the start of its title bar) in it.
    static juce::Point<int> fitted (juce::Rectangle<int> window, juce::BorderSize<int> frame,
                                    juce::Rectangle<int> usableArea);

private:
    void timerCallback() override;

    juce::ResizableWindow& window;
    juce::PropertySet* settings;
    std::optional<juce::Point<int>> wanted;     // the saved place, when there was one
    juce::Point<int> asked;                     // what the window was last asked for
    juce::Rectangle<int> lastWindow, lastFrame; // the previous reading
    int ticks = 0, moves = 0;
    bool painted = false;

    JUCE_DECLARE_NON_COPYABLE (WindowPlacement)
};

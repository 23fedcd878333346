#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Where the window system shows a top-level window, read from the window
// system itself: the window's own area on the screen and the area of the
// frame a window manager put around it (title bar and borders), both in the
// component's screen coordinates. A window manager draws that frame in a
// window of its own, into which it moves the program's window; the frame is
// the outermost of the window's parents below the screen's root. Without a
// window manager, or before it has taken the window in, the frame is the
// window itself.
//
// The framework knows the frame only where the window manager publishes its
// size (the newer window managers do); a small one such as twm does not, and
// there the frame is found only this way. On systems other than Linux with
// X11 nothing is read.
//
// Message thread only.
class WindowFrame
{
public:
    struct Reading
    {
        bool viewable = false;                 // mapped, with every parent mapped
        juce::Rectangle<int> window;           // the program's own window
        juce::Rectangle<int> frame;            // the window manager's frame around it (or the window)

        // How far the frame reaches beyond the window on each side.
        juce::BorderSize<int> decoration() const;
    };

    // Reads the frame around the component's native window; nothing when the
    // component is not on the desktop or the window system cannot be asked.
    static std::optional<Reading> read (juce::Component& topLevel);
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/FrameTimer.h"

// Keeps the keyboard focus on one component while its window has it. A
// window that gains the focus gives it to itself (or to whichever of its
// components had it last), so a component added to a window before the
// window showed never hears a key. The keeper looks ten times a second:
// while the component's window has the system's focus and the framework's
// focus sits on the window or another of the component's ancestors, in
// another window, or nowhere, it hands the focus on to the component.
// Components inside the component keep the focus they take (a text box being
// typed in), and so do other components of its window, with the keys they
// use.
//
// When a dialog window of the program closes (a file chooser, the audio
// settings), the framework's focus goes with it, and comes back, if at all,
// to whatever had it before in the window: a button of the window's own
// title bar that opened the dialog, which uses no typed keys. Nor need the
// window system give its focus back to the window: with no window manager,
// or one whose focus follows the pointer, it rests on the desktop, and keys
// typed with the pointer over the window reach only the window itself. Either
// way the keys end at the window, which does nothing with them. The keeper
// listens at the window for keys that nothing in the window used: such a key
// shows that the user types into the window, so the focus comes to the
// component and the key is the component's too.
//
// Where the window system's focus goes with a closing dialog and comes back
// nowhere (a window manager that frames each window and whose focus follows
// the pointer, with the pointer resting on the window beside the dialog, so
// that it enters nothing as the dialog goes), no key reaches the window at
// all. In the standalone program the keeper then gives the window the
// system's focus again, once, as the dialog goes: when the window does not
// have it and the pointer is over the window, where the user types. Inside a
// host the host's windows decide where keys go, and nothing is asked for.
//
// Message thread only.
class KeyFocusKeeper : private FrameTimer,
                       private juce::KeyListener,
                       private juce::ComponentListener
{
public:
    static constexpr int intervalMs = 100;

    explicit KeyFocusKeeper (juce::Component& component);
    ~KeyFocusKeeper() override;

private:
    void timerCallback() override;

    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

    // The component went into a window, out of one or to another.
    void componentParentHierarchyChanged (juce::Component&) override;

    // Whether the framework's focus is nowhere the component's keys belong:
    // on no component, on the component's window or another of its
    // ancestors, or in another window.
    bool focusIsMisplaced() const;

    // Whether a key that reached the window unused goes on to the component,
    // taking the focus with it when asked.
    bool takesStrayKey (bool takeFocus);

    // Listens at the window the component now stands in, and no longer at
    // the one it left.
    void listenAtWindow();

    // Notes another window of the program that has the framework's focus (a
    // dialog), and once it has gone, brings the system's focus back to the
    // component's window when it rests elsewhere with the pointer over the
    // window (in the standalone program only).
    void followDialog (juce::ComponentPeer& peer);

    juce::Component& component;
    juce::Component::SafePointer<juce::Component> window;

    // The dialog that had the focus at a look, until it has gone.
    juce::Component::SafePointer<juce::Component> dialog;
    bool followingDialog = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyFocusKeeper)
};

#include "editor/KeyFocusKeeper.h"

#include "toolkit/OnScreen.h"

KeyFocusKeeper::KeyFocusKeeper (juce::Component& c) : FrameTimer (c), component (c)
{
    component.addComponentListener (this);
    startTimer (intervalMs);
}

KeyFocusKeeper::~KeyFocusKeeper()
{
    stopTimer();
    component.removeComponentListener (this);

    if (auto* w = window.getComponent())
        w->removeKeyListener (this);
}

bool KeyFocusKeeper::focusIsMisplaced() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused == nullptr || focused->getPeer() != component.getPeer()
        || (focused != &component && focused->isParentOf (&component));
}

void KeyFocusKeeper::timerCallback()
{
    listenAtWindow();

    auto* peer = component.getPeer();
    if (peer == nullptr)
        return;

    followDialog (*peer);

    // The framework's idea of the focus can also be left behind in another
    // window of the program that showed after this one. Where it is where it
    // should be, the window system is not asked (each question is a round
    // trip to the display server).
    if (focusIsMisplaced() && peer->isFocused() && isOnScreen (component))
        component.grabKeyboardFocus();
}

void KeyFocusKeeper::followDialog (juce::ComponentPeer& peer)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (auto* focusedPeer = focused != nullptr ? focused->getPeer() : nullptr; focusedPeer != nullptr && focusedPeer != &peer)
    {
        dialog = &focusedPeer->getComponent();
        followingDialog = true;
        return;
    }

    // Still open (the focus may be in another program meanwhile).
    if (! followingDialog || (dialog != nullptr && dialog->isShowing()))
        return;

    followingDialog = false;
    dialog = nullptr;

    // Each question here is a round trip to the display server, asked once
    // as a dialog goes.
    if (! juce::JUCEApplicationBase::isStandaloneApp() || ! isOnScreen (component) || peer.isFocused()
        || ! peer.getComponent().getScreenBounds().contains (juce::Desktop::getMousePosition()))
        return;

    peer.grabFocus();
    component.grabKeyboardFocus();
}

void KeyFocusKeeper::componentParentHierarchyChanged (juce::Component&)
{
    listenAtWindow();
}

void KeyFocusKeeper::listenAtWindow()
{
    auto* peer = component.getPeer();
    auto* now = peer != nullptr ? &peer->getComponent() : nullptr;

    if (now == &component)
        now = nullptr; // the component is the window: its keys reach it

    if (now == window.getComponent())
        return;

    if (auto* old = window.getComponent())
        old->removeKeyListener (this);

    window = now;

    if (now != nullptr)
        now->addKeyListener (this);
}

bool KeyFocusKeeper::takesStrayKey (bool takeFocus)
{
    if (window == nullptr || component.getPeer() == nullptr || ! isOnScreen (component))
        return false;

    // A key reaches the window only when nothing in the chain from the
    // focused component up used it, so the focus sits outside the component
    // (or nowhere) on something that does not type. A key coming up moves
    // nothing: a text box elsewhere lets releases pass while it keeps its
    // presses.
    if (takeFocus)
        component.grabKeyboardFocus();

    return true;
}

bool KeyFocusKeeper::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return takesStrayKey (true) && component.keyPressed (key);
}

bool KeyFocusKeeper::keyStateChanged (bool isKeyDown, juce::Component*)
{
    return takesStrayKey (isKeyDown) && component.keyStateChanged (isKeyDown);
}

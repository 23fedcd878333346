/*
 * Puts a component on JUCE's desktop through a peer that has no native window, then hands that
 * peer mouse, wheel and touch events stamped with a clock that the tests advance. Each injected
 * event moves the clock on by stepMs and sets the process-wide modifier state before the peer sees
 * it. Repaint requests collect in the peer until paintRequestedAreas draws them into the kept
 * picture and empties the list.
 */
#include "tests/support/HeadlessWindow.h"

namespace
{

// The window peer without a window: bounds are the component's, nothing is
// ever drawn to a screen, focus is always ours.
class HeadlessPeer : public juce::ComponentPeer
{
public:
    HeadlessPeer (juce::Component& c, int flags) : juce::ComponentPeer (c, flags) {}

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    using juce::ComponentPeer::localToGlobal;
    using juce::ComponentPeer::globalToLocal;
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    // Requests are cut to the window: in a window of 100 x 50, a 20 x 20 area at (90, 40) is kept
    // as 10 x 10.
    void repaint (const juce::Rectangle<int>& area) override { requested.add (area.getIntersection (bounds.withZeroOrigin())); }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

    // One refresh of the display, as a screen's hands it to the window.
    void refresh() { vBlankListeners.call ([] (auto& l) { l.onVBlank(); }); }

    // What the window's components asked to be repainted.
    juce::RectangleList<int> requested;

private:
    juce::Rectangle<int> bounds;
};

constexpr int stepMs = 15;

} // namespace

// The clock starts at the real time but from then on moves only with events and pause(). The
// content's size has to be set before this runs, as the window copies it once here. addToDesktop
// comes last and obtains the peer through createNewPeer.
HeadlessWindow::HeadlessWindow (juce::Component& c, bool visible)
    : content (c), time (juce::Time::currentTimeMillis())
{
    addAndMakeVisible (content);
    content.setTopLeftPosition (0, 0);
    setSize (content.getWidth(), content.getHeight());
    setVisible (visible);
    addToDesktop (0);
}

HeadlessWindow::~HeadlessWindow()
{
    // The modifier state belongs to the process, so a key still held here would otherwise reach
    // the next test's events. The content is the caller's, so it is only detached.
    juce::ModifierKeys::currentModifiers = {};
    removeFromDesktop();
    removeChildComponent (&content);
}

juce::ComponentPeer* HeadlessWindow::createNewPeer (int styleFlags, void*)
{
    // The framework takes ownership of the peer and deletes it when the window leaves the desktop.
    return new HeadlessPeer (*this, styleFlags);
}

juce::RectangleList<int> HeadlessWindow::getRequestedAreas() const
{
    if (auto* peer = dynamic_cast<HeadlessPeer*> (getPeer()))
        return peer->requested;

    return {};
}

juce::RectangleList<int> HeadlessWindow::paintRequestedAreas()
{
    auto* peer = dynamic_cast<HeadlessPeer*> (getPeer());

    if (peer == nullptr)
        return {};

    juce::RectangleList<int> area;

    // A first paint or a changed window size starts a new picture and paints it whole, whatever
    // was requested.
    if (! picture.isValid() || picture.getBounds() != getLocalBounds())
    {
        // An image needs at least one pixel each way, even when the window is empty.
        const int w = juce::jmax (1, getWidth()), h = juce::jmax (1, getHeight());
        picture = makePicture ? makePicture (w, h) : juce::Image (juce::Image::ARGB, w, h, true);
        area.add (picture.getBounds());
    }
    else
    {
        area = peer->requested;
    }

    // Emptied before painting, so that a repaint requested from within a paint call stays for the
    // next round.
    peer->requested.clear();
    area.clipTo (picture.getBounds());

    if (area.isEmpty())
        return area;

    // Without clearing, translucent drawing would build up on the pixels of the previous paint.
    for (const auto& r : area)
        picture.clear (r);

    juce::LowLevelGraphicsSoftwareRenderer context (picture, {}, area);
    peer->handlePaint (context);
    return area;
}

void HeadlessWindow::holdModifiers (juce::ModifierKeys newKeys)
{
    // Button flags are dropped because send and touch add the left button themselves, according to
    // whether it is down.
    keys = newKeys.withoutMouseButtons();
}

void HeadlessWindow::send (juce::Point<float> position, bool buttonDown)
{
    time += stepMs;
    const auto mods = buttonDown ? keys.withFlags (juce::ModifierKeys::leftButtonModifier) : keys;

    // A window system updates the process-wide modifier state before it
    // hands an event on; the framework reads the keys an event carries there.
    juce::ModifierKeys::currentModifiers = mods;

    if (auto* peer = getPeer())
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

// The pointer first arrives with the button up, so the component under it is found before the
// button goes down there.
void HeadlessWindow::press (juce::Point<float> position)   { send (position, false); send (position, true); }
void HeadlessWindow::moveTo (juce::Point<float> position)  { send (position, true); }
void HeadlessWindow::release (juce::Point<float> position) { send (position, false); }

void HeadlessWindow::click (juce::Point<float> position)
{
    press (position);
    release (position);
}

void HeadlessWindow::doubleClick (juce::Point<float> position)
{
    // Each click is three events of 15 ms, so the second button press comes 45 ms after the first,
    // near enough to count as a double click.
    click (position);
    click (position);
}

void HeadlessWindow::drag (juce::Point<float> from, juce::Point<float> to, int steps)
{
    press (from);

    // From x = 0 to 100 in 4 steps, the moves land on 25, 50, 75 and 100. With no steps, the
    // button goes down at the start and comes up at the end with no move between.
    for (int i = 1; i <= steps; ++i)
        moveTo (from + (to - from) * ((float) i / (float) steps));

    release (to);
}

void HeadlessWindow::turnWheel (juce::Point<float> position, float deltaY)
{
    time += stepMs;
    juce::ModifierKeys::currentModifiers = keys;

    juce::MouseWheelDetails wheel;
    wheel.deltaX = 0.0f;
    wheel.deltaY = deltaY;
    wheel.isReversed = false;
    wheel.isSmooth = false;
    wheel.isInertial = false;

    if (auto* peer = getPeer())
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, time, wheel);
}

// The finger number goes along as the touch index, which keeps the fingers apart as separate input
// sources. Unlike press, no event with the finger up comes first.
void HeadlessWindow::touch (int finger, juce::Point<float> position, bool down)
{
    time += stepMs;
    const auto mods = down ? keys.withFlags (juce::ModifierKeys::leftButtonModifier) : keys;
    juce::ModifierKeys::currentModifiers = mods;

    if (auto* peer = getPeer())
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::touch, position, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time, {}, finger);
}

bool HeadlessWindow::touchReachesTheFramework()
{
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isTouch())
            return true;

    return false;
}

void HeadlessWindow::pause (int milliseconds)
{
    // Only the event clock moves: nothing sleeps, and no timers or messages run.
    time += milliseconds;
}

void HeadlessWindow::refresh()
{
    if (auto* peer = dynamic_cast<HeadlessPeer*> (getPeer()))
        peer->refresh();
}

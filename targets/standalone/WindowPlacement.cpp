#include "targets/standalone/WindowPlacement.h"

#include "targets/standalone/WindowFrame.h"

namespace
{
// The framework's own standalone window wrote these keys, and its settings
// files are read as they are.
const char* const xKey = "windowX";
const char* const yKey = "windowY";

// The window manager frames a window within a moment of its showing; a
// machine that is very busy may take longer. After this many ticks of 50 ms
// (20 s) the window is left where it is.
constexpr int tickMs = 50;
constexpr int maxTicks = 400;

// A window manager that answers each move differently gets this many moves;
// twm needs two (it takes the first place asked as its frame's, later ones as
// the window's less its border).
constexpr int maxMoves = 3;
} // namespace

WindowPlacement::WindowPlacement (juce::ResizableWindow& w, juce::PropertySet* s) : window (w), settings (s)
{
}

WindowPlacement::~WindowPlacement()
{
    stopTimer();
}

void WindowPlacement::restore()
{
    const auto size = window.getBounds().withZeroOrigin();
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    wanted.reset();
    if (settings != nullptr && settings->containsKey (xKey) && settings->containsKey (yKey))
    {
        const auto saved = size.withPosition (settings->getIntValue (xKey), settings->getIntValue (yKey));
        if (const auto* display = displays.getDisplayForRect (saved))
            wanted = fitted (saved, {}, display->userArea);
    }

    if (wanted)
    {
        asked = *wanted;
    }
    else
    {
        const auto area = displays.getPrimaryDisplay() != nullptr ? displays.getPrimaryDisplay()->userArea : size;
        asked = area.getCentre() - juce::Point<int> (size.getWidth() / 2, size.getHeight() / 2);
    }

    window.setBoundsConstrained (size.withPosition (asked));
}

void WindowPlacement::windowShown()
{
    ticks = moves = 0;
    lastWindow = lastFrame = {};
    startTimer (tickMs);
}

void WindowPlacement::save()
{
    if (settings == nullptr)
        return;

    // Still on its way, the window belongs where it was going; else it is
    // where the window system shows it (the framework's own idea of the
    // window's place lags behind a window manager's moves).
    auto place = window.getPosition();
    if (isTimerRunning() && wanted)
        place = *wanted;
    else if (const auto reading = WindowFrame::read (window); reading && reading->viewable)
        place = reading->window.getPosition();

    settings->setValue (xKey, place.x);
    settings->setValue (yKey, place.y);
}

juce::Point<int> WindowPlacement::fitted (juce::Rectangle<int> w, juce::BorderSize<int> frame, juce::Rectangle<int> area)
{
    const auto outer = frame.addedTo (w);
    const auto x = juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - outer.getWidth()), outer.getX());
    const auto y = juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - outer.getHeight()), outer.getY());
    return { x + frame.getLeft(), y + frame.getTop() };
}

void WindowPlacement::timerCallback()
{
    if (++ticks > maxTicks)
    {
        stopTimer();
        return;
    }

    // The framework asks for the window's place again as it first paints: a
    // move before that would be undone.
    if (! painted)
        return;

    const auto reading = WindowFrame::read (window);
    if (! reading || ! reading->viewable)
        return;

    // The window manager may frame and place a window in more than one step:
    // a reading counts once it has been seen twice.
    if (reading->window != lastWindow || reading->frame != lastFrame)
    {
        lastWindow = reading->window;
        lastFrame = reading->frame;
        return;
    }

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (reading->frame);
    if (display == nullptr)
    {
        stopTimer();
        return;
    }

    const auto here = reading->window.getPosition();
    const auto target = fitted (reading->window.withPosition (wanted.value_or (here)), reading->decoration(), display->userArea);
    if (here == target || moves >= maxMoves)
    {
        stopTimer();
        return;
    }

    // The window lies as far from where it was asked to be as it will lie
    // from the next place asked.
    ++moves;
    wanted = target;
    asked = target - (here - asked);
    lastWindow = lastFrame = {};
    window.setTopLeftPosition (asked);
}

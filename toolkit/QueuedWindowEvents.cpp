#if defined(__linux__)
 // The framework's own X window system and its Xlib bindings.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "toolkit/QueuedWindowEvents.h"

#if defined(__linux__)
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#if defined(__linux__)
QueuedWindowEvents::QueuedWindowEvents (juce::Component& watched)
    : refresh (&watched, [] { deliverWaitingEvents(); })
{
}
#else
QueuedWindowEvents::QueuedWindowEvents (juce::Component&)
{
}
#endif

QueuedWindowEvents::~QueuedWindowEvents() = default;

bool QueuedWindowEvents::deliverWaitingEvents()
{
#if defined(__linux__)
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr)
        return false;

    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return false;

    auto* x11 = juce::X11Symbols::getInstance();
    int waiting = 0;
    int connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // QueuedAlready looks at what Xlib holds and does no I/O.
        waiting = x11->xEventsQueued (display, QueuedAlready);
        connection = x11->xConnectionNumber (display);
    }

    if (waiting <= 0)
        return false;

    // The same handler the loop runs when the socket turns readable.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
#else
    return false;
#endif
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Hands on window-system events that have been read from the display
// connection but not yet delivered.
//
// On Linux the framework delivers X events when the connection's socket
// becomes readable. A call that waits for a reply from the server (a pointer
// query, a sync) reads whatever else is on the socket into Xlib's queue, and
// events parked there wait for the next byte to arrive. Inside a plug-in
// whose host runs the loop, with the pointer held still, nothing more may
// arrive: a press stays undelivered, and the drum pad under it neither
// lights nor plays. While one of these exists it looks at that queue on
// every refresh of the display the component's window stands on (60 to 100
// times a second) and delivers what waits. It rides on the refresh the
// window paints on, so it adds no wake of its own to the message thread, and
// while the component is in no window it does nothing. Elsewhere than Linux
// it does nothing at all.
//
// Message thread only.
class QueuedWindowEvents
{
public:
    explicit QueuedWindowEvents (juce::Component& watched);
    ~QueuedWindowEvents();

    // Delivers the events that wait in the queue; true when there were any.
    static bool deliverWaitingEvents();

private:
   #if defined(__linux__)
    juce::VBlankAttachment refresh;
   #endif

    JUCE_DECLARE_NON_COPYABLE (QueuedWindowEvents)
};

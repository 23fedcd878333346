#pragma once

#include <atomic>
#include <functional>

#include <juce_events/juce_events.h>

// A thread of the process's own that draws one piece of a paint while the
// message thread draws another: a large picture made of parts that do not
// touch each other (a chart and the layers beside it) is ready in the time of
// the longer part, not of both, where the machine has a core to spare.
// start hands the job over; finish waits for it, or does the job itself when
// the thread has not begun it yet (it may be waiting for a busy core), so
// that a paint never waits longer than doing both parts in turn would take.
// One job at a time, handed in and waited for by the message thread only;
// the job must touch nothing the caller touches until finish returns.
class PaintHelper : public juce::DeletedAtShutdown,
                    private juce::Thread
{
public:
    PaintHelper();
    ~PaintHelper() override;

    void start (std::function<void()> job);
    void finish();

    JUCE_DECLARE_SINGLETON (PaintHelper, false)

private:
    void run() override;

    enum State { idle, pending, taken };

    std::function<void()> job;
    std::atomic<int> state { idle };
    juce::WaitableEvent jobReady, jobDone;
    bool handedOver = false; // a job handed in that finish has not seen done
};

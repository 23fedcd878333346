#pragma once

#include <juce_core/juce_core.h>

// Holds a time-slice thread (the recorder's writer thread) inside a client of
// its own from construction until release or destruction, as a disk that
// stops answering would hold the writer.
class WriterStall : public juce::TimeSliceClient
{
public:
    explicit WriterStall (juce::TimeSliceThread& threadToHold) : thread (threadToHold)
    {
        thread.addTimeSliceClient (this);
        thread.moveToFrontOfQueue (this);
        entered.wait();
    }

    ~WriterStall() override
    {
        release();
        thread.removeTimeSliceClient (this);
    }

    void release() { released.signal(); }

    int useTimeSlice() override
    {
        entered.signal();
        released.wait();
        return 1000;
    }

private:
    juce::TimeSliceThread& thread;
    juce::WaitableEvent entered { true }, released { true };
};

#include "toolkit/PaintHelper.h"

JUCE_IMPLEMENT_SINGLETON (PaintHelper)

PaintHelper::PaintHelper() : juce::Thread ("Paint helper")
{
}

PaintHelper::~PaintHelper()
{
    finish();
    signalThreadShouldExit();
    jobReady.signal();
    stopThread (2000);
    clearSingletonInstance();
}

void PaintHelper::start (std::function<void()> newJob)
{
    finish();

    if (! isThreadRunning() && ! startThread())
    {
        newJob();
        return;
    }

    job = std::move (newJob);
    handedOver = true;
    state.store (pending, std::memory_order_release);
    jobReady.signal();
}

void PaintHelper::finish()
{
    if (! handedOver)
        return;

    handedOver = false;

    // Whoever takes the job first does it: here, if the thread has not woken
    // to it yet.
    if (int expected = pending; state.compare_exchange_strong (expected, taken, std::memory_order_acq_rel))
        job();
    else
        jobDone.wait (-1);

    job = nullptr;
    state.store (idle, std::memory_order_relaxed);
}

void PaintHelper::run()
{
    for (;;)
    {
        jobReady.wait (-1);

        if (threadShouldExit())
            return;

        // (A wake for a job that finish took itself finds nothing to do.)
        if (int expected = pending; state.compare_exchange_strong (expected, taken, std::memory_order_acq_rel))
        {
            job();
            jobDone.signal();
        }
    }
}

#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// The loop and take recorder. Its writer thread runs from construction to
// destruction; the recording itself is not built yet.
class LoopRecorder
{
public:
    LoopRecorder();
    ~LoopRecorder();

    std::atomic<bool> transportRunning { false };
    std::atomic<int> captureLayerIndex { -1 };
    std::atomic<int> takeState { 0 };

    bool isWriterRunning() const { return writer.isThreadRunning(); }

private:
    class WriterThread : public juce::Thread
    {
    public:
        WriterThread() : juce::Thread ("Meridane recording writer") {}
        void run() override
        {
            while (! threadShouldExit())
                wait (100);
        }
    };

    WriterThread writer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopRecorder)
};

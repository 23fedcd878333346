#include "world/AstroEngine.h"

AstroEngine::AstroEngine()
    : juce::Thread ("AstroFetch")
{
    startThread();
}

AstroEngine::~AstroEngine()
{
    // The thread goes first; afterwards the weak-reference master is cleared
    // so that results posted earlier and delivered later find nothing.
    signalThreadShouldExit();
    notify();
    stopThread (4000);
    masterReference.clear();
}

void AstroEngine::run()
{
    while (! threadShouldExit())
        wait (1000);
}

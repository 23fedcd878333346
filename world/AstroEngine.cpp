#include "world/AstroEngine.h"

AstroEngine::AstroEngine()
    : juce::Thread ("AstroFetch")
{
    startThread();
}

AstroEngine::~AstroEngine()
{
    shutdown();
}

void AstroEngine::shutdown()
{
    // The thread goes first; afterwards the weak-reference master is cleared
    // so that results posted earlier and delivered later find nothing.
    signalThreadShouldExit();
    notify();
    stopThread (4000);
    onState = nullptr;
    onPlaceName = nullptr;
    onQuakeEvents = nullptr;
    masterReference.clear();
}

void AstroEngine::run()
{
    while (! threadShouldExit())
        wait (1000);
}

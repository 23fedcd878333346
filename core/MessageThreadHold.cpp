/*
 * Parks the message thread inside a posted callback by means of two events: the callback signals
 * `entered` and then sleeps on `done`, while the constructor waits for `entered` and release()
 * signals `done`.
 */
#include "core/MessageThreadHold.h"

MessageThreadHold::MessageThreadHold()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return;

    // Owned jointly with the callback, which may run after this object is gone and still needs the
    // events and the flag.
    auto waiting = std::make_shared<Shared>();
    const bool posted = juce::MessageManager::callAsync ([waiting]
    {
        if (waiting->abandoned.load())
            return;

        waiting->entered.signal();
        waiting->done.wait (longestHoldMs);
    });

    if (posted && waiting->entered.wait (enterWaitMs))
    {
        shared = std::move (waiting);
        return;
    }

    // Not taken in time: the wait returns at once whenever it comes.
    waiting->abandoned.store (true);
    waiting->done.signal();
}

MessageThreadHold::~MessageThreadHold()
{
    release();
}

void MessageThreadHold::release()
{
    if (shared == nullptr)
        return;

    shared->done.signal();
    shared.reset();
}

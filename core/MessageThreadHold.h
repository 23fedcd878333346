#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

// Keeps the message thread waiting while another thread builds something
// whose timers and posts the message thread serves. A plug-in's processor can
// be made on a host thread while the framework's own message thread already
// runs beside it: the parameter state starts its timer before it has taken
// in all its parameters, so a tick that came before the processor was whole
// would read the parameter table while it is still being filled.
//
// Made on the message thread, or where there is none, it holds nothing. Made
// elsewhere, it posts a wait to the message thread and goes on once that
// wait has begun; when the message thread does not take it within
// `enterWaitMs` (it is busy, or waiting for this very thread), it goes on
// without a hold, and the wait, when it comes, returns at once. A hold never
// lasts longer than `longestHoldMs`, even if it is never released.
class MessageThreadHold
{
public:
    static constexpr int enterWaitMs = 500;
    static constexpr int longestHoldMs = 10000;

    MessageThreadHold();
    ~MessageThreadHold();

    // Lets the message thread go on; the first call does, later ones nothing.
    void release();

    // Whether the message thread is waiting on this hold now.
    bool isHolding() const noexcept { return shared != nullptr; }

private:
    struct Shared
    {
        juce::WaitableEvent entered, done;
        std::atomic<bool> abandoned { false };
    };

    std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadHold)
};

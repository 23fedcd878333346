/*
 * Climbs from a component to its top-level parent, failing at the first hidden one, then asks
 * whether that parent's window is minimised through a small shared cache of timed answers.
 */
#include "toolkit/OnScreen.h"

#include <array>

namespace
{
constexpr double askAgainMs = 250.0;

// The last answers, one per window, the oldest replaced first.
struct Answer
{
    juce::uint32 window = 0;
    bool minimised = false;
    // Far enough in the past that an unused slot counts as stale.
    double askedAt = -1.0e12;
};

std::array<Answer, 8> answers;
std::size_t nextSlot = 0;

bool isMinimised (juce::ComponentPeer& peer)
{
    const auto id = peer.getUniqueID();
    const double now = juce::Time::getMillisecondCounterHiRes();

    for (auto& answer : answers)
        if (answer.window == id && now - answer.askedAt < askAgainMs)
            return answer.minimised;

    Answer* slot = nullptr;

    for (auto& answer : answers)
        if (answer.window == id)
            slot = &answer;

    // A stale answer is renewed in its own slot, so a window never holds two; only a window not
    // yet known takes the next slot in turn.
    if (slot == nullptr)
    {
        slot = &answers[nextSlot];
        nextSlot = (nextSlot + 1) % answers.size();
    }

    *slot = { id, peer.isMinimised(), now };
    return slot->minimised;
}
} // namespace

bool isOnScreen (const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;

        if (c->getParentComponent() == nullptr)
        {
            auto* peer = c->getPeer();
            return peer != nullptr && ! isMinimised (*peer);
        }
    }

    return false;
}

#pragma once

#include "world/FeedTable.h"

// The process-wide network allow mask at a value for the length of a scope.
class ScopedNetworkMask
{
public:
    explicit ScopedNetworkMask (int mask) : previous (netAllowMask.load()) { netAllowMask.store (mask); }
    ~ScopedNetworkMask() { netAllowMask.store (previous); }

    ScopedNetworkMask (const ScopedNetworkMask&) = delete;
    ScopedNetworkMask& operator= (const ScopedNetworkMask&) = delete;

private:
    int previous;
};

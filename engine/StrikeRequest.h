#pragma once

#include <atomic>

// A lightning strike asked for by the message thread and taken by the audio
// thread.
struct StrikeRequest
{
    std::atomic<bool> pending { false };
    std::atomic<float> intensity { 0.0f };
};

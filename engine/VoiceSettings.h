#pragma once

// The per-block voice settings built from the raw parameter values.
class VoiceSettings
{
public:
    VoiceSettings() = default;
};

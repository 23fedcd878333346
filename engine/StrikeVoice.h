#pragma once

// One storm strike with its thunder. Silent until the world layers are built.
class StrikeVoice
{
public:
    StrikeVoice() = default;
};

#pragma once

// Stereo delay and reverb. Passes nothing through yet.
class FxUnit
{
public:
    FxUnit() = default;
};

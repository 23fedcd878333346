#pragma once

// One earthquake thump. Silent until the world layers are built.
class ThumpVoice
{
public:
    ThumpVoice() = default;
};

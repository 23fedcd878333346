#pragma once

// The drum kit. Renders nothing yet.
class DrumKit
{
public:
    DrumKit() = default;
};

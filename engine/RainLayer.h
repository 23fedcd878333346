#pragma once

// The rain layer. Silent until the world layers are built.
class RainLayer
{
public:
    RainLayer() = default;
};

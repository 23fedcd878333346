#pragma once

// The low rumble bed under quakes. Silent until the world layers are built.
class RumbleBed
{
public:
    RumbleBed() = default;
};

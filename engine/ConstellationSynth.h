#pragma once

// The eight constellation voices. Silent until they are built.
class ConstellationSynth
{
public:
    ConstellationSynth() = default;
};

#pragma once

// The per-block effect settings built from the raw parameter values.
class FxSettings
{
public:
    FxSettings() = default;
};

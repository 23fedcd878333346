#pragma once

// The drum kits' block parameters. Stand-in until the drum kit is built.
struct DrumParams
{
};

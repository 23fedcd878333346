/*
 * Keeps a table of levels current from raw MIDI bytes and turns its entries back into note-on
 * messages.
 */
#include "sequencer/HeldNoteMatrix.h"

#include <algorithm>
#include <cmath>
#include <iterator>

void HeldNoteMatrix::track (const uint8_t* data, int size) noexcept
{
    // A stray data byte or a system message names no channel, so it must not reach the table.
    if (size < 1 || data[0] < 0x80 || data[0] >= 0xF0)
        return;

    const int kind = data[0] & 0xF0;
    const int channel = data[0] & 0x0F;
    if (size >= 3 && (kind == 0x90 || kind == 0x80))
        levels[channel][data[1] & 0x7F] = kind == 0x90 && data[2] > 0 ? data[2] / 127.0f : 0.0f;
    else if (size >= 2 && kind == 0xB0 && (data[1] == 120 || data[1] == 123))
        std::fill (std::begin (levels[channel]), std::end (levels[channel]), 0.0f);
}

void HeldNoteMatrix::clear() noexcept
{
    for (auto& channel : levels)
        std::fill (std::begin (channel), std::end (channel), 0.0f);
}

std::array<uint8_t, 3> HeldNoteMatrix::noteOnAtLevel (int channel, int note, float level) noexcept
{
    // Rounding undoes the division in track: velocity 100, held as about 0.787, comes back as 100
    // where truncation could give 99.
    return { (uint8_t) (0x90 + channel), (uint8_t) note, (uint8_t) std::clamp ((int) std::lround (level * 127.0f), 0, 127) };
}

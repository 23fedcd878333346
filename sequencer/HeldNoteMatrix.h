#pragma once

#include <array>
#include <cstdint>

// The synth notes the player holds, channel by channel and note by note, at
// their level (velocity / 127; 0 for a note that is not held), kept from the
// live MIDI so that a capture or a take that starts while notes are held
// begins with them (audio thread only).
class HeldNoteMatrix
{
public:
    static constexpr int numChannels = 16;
    static constexpr int numNotes = 128;
    using Channel = float[numNotes];

    // A note-on holds its note, a note-off (or a note-on at velocity 0)
    // lets it go, and All Sound Off or All Notes Off lets go of the
    // channel's notes. Other messages change nothing.
    void track (const uint8_t* data, int size) noexcept;

    // No note held.
    void clear() noexcept;

    // write (bytes, 3) once for each held note, channel by channel and note
    // by note: a note-on that sounds it again at its level.
    template <typename Write>
    void writeNoteOns (Write&& write) const noexcept
    {
        for (int channel = 0; channel < numChannels; ++channel)
            for (int note = 0; note < numNotes; ++note)
                if (const float level = levels[channel][note]; level > 0.0f)
                    write (noteOnAtLevel (channel, note, level).data(), 3);
    }

    Channel& operator[] (int channel) noexcept { return levels[channel]; }
    const Channel& operator[] (int channel) const noexcept { return levels[channel]; }
    Channel* begin() noexcept { return levels; }
    Channel* end() noexcept { return levels + numChannels; }
    const Channel* begin() const noexcept { return levels; }
    const Channel* end() const noexcept { return levels + numChannels; }

private:
    static std::array<uint8_t, 3> noteOnAtLevel (int channel, int note, float level) noexcept;

    float levels[numChannels][numNotes] {};
};

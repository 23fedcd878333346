/*
 * Tracks per channel and note what is still sounding, so that ending the notes reads a small
 * table. The table is trusted only while the followed store's size equals the ledger's own count,
 * so follow comes first and every event must go through add. Once that match is lost, closing
 * falls back to the store's own walk.
 */
#include "sequencer/NoteLedger.h"

#include <algorithm>

void NoteLedger::follow (const MidiEventStore& store) noexcept
{
    for (auto& channel : state)
        std::fill (std::begin (channel), std::end (channel), (uint8_t) 0);
    followed = &store;
    // Events already stored were never noted, so -1 makes knows fail until follow meets an empty
    // store.
    followedCount = store.size() == 0 ? 0 : -1;
}

bool NoteLedger::knows (const MidiEventStore& store) const noexcept
{
    return followed == &store && followedCount >= 0 && followedCount == store.size();
}

bool NoteLedger::add (MidiEventStore& store, int64_t position, const uint8_t* bytes, int numBytes, uint8_t notDrum) noexcept
{
    const bool known = knows (store);
    const int before = store.size();
    store.add (position, bytes, numBytes, notDrum);
    // An unchanged size means the store refused the event, so the table must not change either.
    if (store.size() == before)
        return false;

    if (! known)
    {
        followedCount = -1;
        return true;
    }

    ++followedCount;
    const int kind = bytes[0] & 0xF0;
    if (numBytes >= 3 && (kind == 0x80 || kind == 0x90))
    {
        const bool on = kind == 0x90 && bytes[2] > 0;
        // Note-on 0x93, 60, 100 with notDrum 1 stores 3 at [3][60]; its note-off then leaves 2.
        state[bytes[0] & 0x0F][bytes[1] & 0x7F] = (uint8_t) ((on ? 1 : 0) | (notDrum != 0 ? 2 : 0));
    }
    return true;
}

void NoteLedger::closeHangingNotes (MidiEventStore& store, int64_t endPosition) noexcept
{
    if (! knows (store))
    {
        store.closeHangingNotes (endPosition);
        follow (store);
        return;
    }

    const int64_t at = std::max<int64_t> (endPosition - 1, 0);
    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note)
            if (const auto noted = state[channel][note]; (noted & 1) != 0)
            {
                const uint8_t off[3] { (uint8_t) (0x80 + channel), (uint8_t) note, 0 };
                // add clears bit 0 in the table, while noted is a copy that still holds the drum
                // bit.
                add (store, at, off, 3, (uint8_t) ((noted & 2) != 0 ? 1 : 0));
            }

    for (int channel = 0; channel < 16; ++channel)
    {
        const uint8_t sustainOff[3] { (uint8_t) (0xB0 + channel), 64, 0 };
        add (store, at, sustainOff, 3, 1);
    }
}

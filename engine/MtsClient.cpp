#include "engine/MtsClient.h"

#include <atomic>
#include <cmath>

struct MTSClient
{
};

namespace
{
    // The process's tuning: one master at a time, and per note its retuning
    // in semitones. Constant-initialised, so no thread ever waits for it to
    // be set up.
    std::atomic<bool> masterConnected { false };
    std::atomic<double> noteRetuning[128] {};

    void clearTuning()
    {
        for (auto& r : noteRetuning)
            r.store (0.0, std::memory_order_relaxed);
    }
}

MTSClient* MTS_RegisterClient()
{
    return new MTSClient();
}

void MTS_DeregisterClient (MTSClient* client)
{
    delete client;
}

bool MTS_HasMaster (const MTSClient* client)
{
    return client != nullptr && masterConnected.load (std::memory_order_acquire);
}

double MTS_RetuningInSemitones (const MTSClient* client, int midiNote, int /*midiChannel*/)
{
    if (! MTS_HasMaster (client) || midiNote < 0 || midiNote > 127)
        return 0.0;
    return noteRetuning[midiNote].load (std::memory_order_relaxed);
}

bool MTS_RegisterMaster()
{
    bool expected = false;
    if (! masterConnected.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
        return false;
    clearTuning();
    return true;
}

void MTS_DeregisterMaster()
{
    masterConnected.store (false, std::memory_order_release);
    clearTuning();
}

void MTS_SetNoteTuning (double frequencyHz, int midiNote)
{
    if (midiNote < 0 || midiNote > 127)
        return;

    const double equal = 440.0 * std::exp2 ((midiNote - 69) / 12.0);
    const double semitones = frequencyHz > 0.0 && std::isfinite (frequencyHz) ? 12.0 * std::log2 (frequencyHz / equal) : 0.0;
    noteRetuning[midiNote].store (semitones, std::memory_order_relaxed);
}

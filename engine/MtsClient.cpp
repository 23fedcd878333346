#include "engine/MtsClient.h"

#include <array>

struct MTSClient
{
    // Retuning per note in semitones, written by a connected master. No master
    // is looked for on this platform, so the table stays at zero.
    std::array<double, 128> retuning {};
    bool masterConnected = false;
};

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
    return client != nullptr && client->masterConnected;
}

double MTS_RetuningInSemitones (const MTSClient* client, int midiNote, int /*midiChannel*/)
{
    if (client == nullptr || ! client->masterConnected || midiNote < 0 || midiNote > 127)
        return 0.0;
    return client->retuning[(std::size_t) midiNote];
}

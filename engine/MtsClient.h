#pragma once

// Microtuning client. A master that retunes notes may be present at run time;
// without one every note keeps twelve-tone equal temperament and the calls
// below report no retuning.
struct MTSClient;

MTSClient* MTS_RegisterClient();
void MTS_DeregisterClient (MTSClient* client);

// True while a tuning master is connected.
bool MTS_HasMaster (const MTSClient* client);

// Retuning of a MIDI note (0..127) in semitones relative to equal temperament;
// channel -1 means any channel. 0 without a master or outside the note range.
double MTS_RetuningInSemitones (const MTSClient* client, int midiNote, int midiChannel);

#pragma once

// Microtuning. A tuning master (another plug-in in the same host process, or
// a test) publishes a retuning for each MIDI note; the instrument registers a
// client and asks it for the retuning of each voice's note. Without a master
// every note keeps twelve-tone equal temperament and the client reports no
// retuning. The tuning lives once per process and is read without locks, so
// the audio thread may ask at any time.
struct MTSClient;

MTSClient* MTS_RegisterClient();
void MTS_DeregisterClient (MTSClient* client);

// True while a tuning master is connected.
bool MTS_HasMaster (const MTSClient* client);

// Retuning of a MIDI note (0..127) in semitones relative to equal temperament;
// channel -1 means any channel. 0 without a client or master or outside the
// note range.
double MTS_RetuningInSemitones (const MTSClient* client, int midiNote, int midiChannel);

// The master's side. Registering fails (false) while another master is
// connected. A fresh master's notes are in equal temperament; setting a note
// gives its frequency in Hz (a frequency that is not positive and finite
// leaves the note in equal temperament). Deregistering returns every client
// to equal temperament.
bool MTS_RegisterMaster();
void MTS_DeregisterMaster();
void MTS_SetNoteTuning (double frequencyHz, int midiNote);

#include "engine/VoiceBank.h"

// The instrument's bank is compiled once, here.
template class VoiceBankOf<SynthVoice>;

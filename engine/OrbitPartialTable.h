#pragma once

#include "engine/VoiceSettings.h"

struct SynthVoice;
template <class Voice> class VoiceBankOf;
using VoiceBank = VoiceBankOf<SynthVoice>;

// The partials of the orbit wave, one table per voice bank. Stand-in until
// the orbit wave is built: it holds no partials yet.
struct OrbitPartialTable
{
};

// Copies a block's settings into the bank (and will rebuild the bank's
// partial table when law, soften or frame changed).
void updateOrbitPartialsIfChanged (VoiceBank& bank, const VoiceSettings& next);

#include "engine/OrbitPartialTable.h"

#include "engine/VoiceBank.h"

void updateOrbitPartialsIfChanged (VoiceBank& bank, const VoiceSettings& next)
{
    bank.settings = next;
}

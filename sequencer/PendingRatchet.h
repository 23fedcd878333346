#pragma once

// A ratchet repeat waiting to sound.
struct PendingRatchet
{
    int note = 36;
    float velocity = 0.5f;
    int samplesUntilDue = 0;
};

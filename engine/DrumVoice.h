#pragma once

#include <cstdint>

// One of a drum kit's ten slots: a sine body whose pitch glides from a start
// to an end frequency, and a burst of high-passed noise, each decaying
// exponentially. The kit sets it up on a hit and renders it.
struct DrumVoice
{
    bool active = false;
    int32_t note = 36;
    float phase = 0.0f;         // cycles, 0..1
    float freq = 100.0f;        // Hz, the body's current frequency
    float endFreq = 50.0f;      // Hz
    float glideCoef = 0.999f;   // per sample, towards endFreq
    float bodyAmp = 0.0f;
    float bodyDecay = 0.999f;   // per-sample factor
    float noiseAmp = 0.0f;
    float noiseDecay = 0.999f;  // per-sample factor
    float noiseCoef = 0.3f;     // one-pole coefficient of the noise's low-pass
    float noiseLp = 0.0f;       // its state; the voice plays the noise minus it
    float gainL = 0.7071f;
    float gainR = 0.7071f;
};

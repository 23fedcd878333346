/*
 * Instantiates the header's drive templates for four lanes and single floats.
 */
#include "engine/VoiceDrive.h"

void VoiceDrive::run (float* samples, int length, float gain, float comp, float& previousInput) noexcept
{
    runLanes<FloatLanes> (samples, length, gain, comp, previousInput);
}

float VoiceDrive::exponentialOf (float x) noexcept
{
    // Past |x| = 43.5 the exponent stays at -87.
    return expOfNegative (-2.0f * lanesAbs (x));
}

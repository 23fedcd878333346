/*
 * Holds the mask cache's single instance and its teardown.
 */
#include "views/SharedWheelMasks.h"

JUCE_IMPLEMENT_SINGLETON (SharedWheelMasks)

SharedWheelMasks::~SharedWheelMasks()
{
    // Without this, getInstance() would hand out the deleted object.
    clearSingletonInstance();
}

#include "sequencer/LoopRecorder.h"

LoopRecorder::LoopRecorder()
{
    writer.startThread();
}

LoopRecorder::~LoopRecorder()
{
    writer.signalThreadShouldExit();
    writer.notify();
    writer.stopThread (5000);
}

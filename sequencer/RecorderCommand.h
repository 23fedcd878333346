#pragma once

#include <cstdint>

struct LoopLayer;

// What the message thread asks of the recorder's audio side.
enum RecorderCommandType : int32_t
{
    cmdSeekTransport = 0,
    cmdArmCapture = 1,
    cmdCancelCapture = 2,
    cmdClearLayer = 3,
    cmdUndoLayer = 4,
    cmdClearAllLayers = 5,
    cmdReplaceLayer = 6,
    cmdEditLayer = 7,
    cmdStartTake = 8,
    cmdStopTake = 9,
    cmdFinishCapture = 10,
    cmdTrimLayer = 11
};

// One message to the audio thread, copied by value. The layer stays owned by
// the recorder's owner list; the command only points at it.
struct RecorderCommand
{
    int32_t type = cmdSeekTransport;
    int32_t slot = 0;               // 0..3
    LoopLayer* layer = nullptr;
    double beats = 0.0;             // target of a seek, else 0
};

#pragma once

#include "core/CorvaneProcessor.h"

// Keeps every part of a processor's render busy that only the loop recorder
// sets going: a layer is being captured from the synth (the recording buffer
// and its effect unit) while a MIDI layer plays (the layer buffers, their
// MIDI and the loop-layer unit). Set after the processor is prepared, whose
// preparation drops a capture. The captured layer is long enough to stay
// busy through two seconds of blocks, and written through, as the recorder
// writes every layer it makes for a capture.
struct BusyRecorder
{
    explicit BusyRecorder (CorvaneProcessor& p)
    {
        capturing.source = 1;
        capturing.audio.setSize (2, (int) (2.0 * p.getSampleRate()));
        capturing.audio.clear();
        playing.source = 1;
        p.recorder.captureLayer = &capturing;
        p.recorder.slots[1].current = &playing;
        p.recorder.slots[1].published.store (&playing);
        p.recorder.slots[1].midiMode.store (true);
        p.recorder.transportRunning.store (true);
    }

    LoopLayer capturing, playing;
};

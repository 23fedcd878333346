#pragma once

#include <juce_core/juce_core.h>

// The framework's WAV reader takes the length a metadata chunk ("bext",
// "smpl", "inst", "cue " or "LIST") claims at its word: it allocates that
// much and walks the chunk's loops, cue points or labels up to the claimed
// end, however little of it the file holds. A damaged header of a hundred
// bytes claiming a sampler chunk of a gigabyte kept the reader busy for many
// seconds; a label list claiming more than the file holds never ends. Such a
// chunk marks a damaged file, which is refused before the framework reads
// it. The data chunk may claim more than the file holds (a take cut short
// still reads up to its end), and a file of another kind passes.
bool wavChunksFitTheFile (const juce::File& file);

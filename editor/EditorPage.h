#pragma once

// The editor's pages, by the numbers the page tabs, the tour and the
// send-to-loop binding pass around. 7 and 8 are not used.
enum EditorPage
{
    synthPage     = 0,
    drumsPage     = 1,
    sequencerPage = 2,
    matrixPage    = 3,
    worldPage     = 4,
    fxPage        = 5,
    loopsPage     = 6,
    orbitPage     = 9
};

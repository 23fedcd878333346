// Linked into every benchmark program and fuzz harness (bench/ and fuzz/
// CMakeLists.txt). Such a program run without a display named would have the
// framework open display :0, whatever answers there: often the virtual
// display of a window test that runs beside it, whose windows and window
// manager it would then meet, and whose end would end it. Before main, such a run is given a display name no
// server answers, as the test programs are.
#include "tests/support/DisplayGiven.h"

namespace
{
const bool unnamedDisplaysKeptOff = (testdisplay::keepOffUnnamedDisplays(), true);
} // namespace

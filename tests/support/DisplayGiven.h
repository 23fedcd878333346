#pragma once

#include <cstdlib>
#include <cstring>

// The framework opens display :0 when DISPLAY names none, whatever answers
// there: a person's desktop, or the virtual display of a window test that
// runs beside (its server takes the first free number, often 0). A test
// program meant to run without a display would then put its windows on that
// server and fail on its errors, or on its window manager. Test programs
// call keepOffUnnamedDisplays first: a run given no display gets a name no
// server answers (one that cannot be parsed, so nothing is looked up on the
// network), and runs without a display on any machine.
namespace testdisplay
{
constexpr const char* none = ":none";

inline void keepOffUnnamedDisplays()
{
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == '\0')
        ::setenv ("DISPLAY", none, 1);
}

// Whether the run was given a display to show windows on.
inline bool displayGiven()
{
    const char* name = std::getenv ("DISPLAY");
    return name != nullptr && *name != '\0' && std::strcmp (name, none) != 0;
}
} // namespace testdisplay

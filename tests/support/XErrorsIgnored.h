#pragma once

#include <dlfcn.h>

// Every host's GUI toolkit sets an X error handler of its own; a console
// program has none, and Xlib's default one ends the process at the first
// error. A window manager without the newer window-state atoms (twm) makes
// the framework's windows report such errors, which hosts ignore. Test
// programs that open windows on a display call this first.
inline void ignoreXErrorsLikeAHost()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}

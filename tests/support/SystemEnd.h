#pragma once

#include <QList>
#include <functional>

class Program;

// The ways this system asks a running client to end, as a test can cause them in its own
// process: SystemEndPosix.cpp SIGTERM and SIGHUP; SystemEndWin32.cpp a logoff's
// WM_QUERYENDSESSION and WM_ENDSESSION. unavailable gives the reason where a way cannot be
// caused here, else nullptr; a way that is not repeatable works once per process (Qt emits
// aboutToQuit for WM_ENDSESSION once).
struct SystemEnd {
    const char* name;
    std::function<void(Program&)> cause;
    bool repeatable = true;
    const char* (*unavailable)() = [] { return static_cast<const char*>(nullptr); };
};
QList<SystemEnd> systemEnds();

#pragma once

class Program;

namespace sessionend {

// From now on the end of the desktop session and the system's polite requests to end end the
// program through Program::endSession on the event loop: the queued steps carried out within
// the grace, what was not sent kept, the profile marked absent. Once per process.
//
// Both systems: the session manager's quit, which Qt gives as aboutToQuit (on Windows from
// WM_ENDSESSION, inside that message, after which the system ends the process: the whole
// leaving runs there). The rest is each system's (watchSystem).
void watch(Program& program);

// The system's own ways to end a program. SessionEndPosix.cpp: SIGTERM and SIGHUP, and a lost
// display connection. SessionEndWin32.cpp: the console's control events (Ctrl+C, Ctrl+Break,
// its window closed), and the reason the shutdown screen shows while the client leaves.
void watchSystem(Program& program);

} // namespace sessionend

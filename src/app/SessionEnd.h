#pragma once

class Program;

namespace sessionend {

// From now on SIGTERM and SIGHUP (logout, shutdown, a closed terminal) and the desktop
// session's quit end the program through Program::endSession on the event loop. The handler
// itself only writes one byte to a socket pair, which is async-signal-safe; a notifier on
// the other end makes the call. SIGKILL cannot be caught: a client killed by it stays
// "present" in its profile. A lost display connection (the X server or the Wayland compositor
// gone), after which Qt ends the process itself, marks the profile absent first
// (Program::displayLost), seen from the warning Qt logs just before. Once per process.
void watch(Program& program);

} // namespace sessionend

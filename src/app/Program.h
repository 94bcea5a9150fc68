#pragma once

#include "widgets/Client.h"

// The program's root: a client with its eleven windows, made once in the program's order
// (the main window first) and deleted in the reverse order. Created from the working folder
// at start, and from a temporary folder in tests (two can run side by side in one process).
class Program final : public Client {
    Q_OBJECT
public:
    explicit Program(Options options);
    ~Program() override;

    Colour styleColour() const override;

    // The desktop session or the system ends the program (logout, shutdown, SIGTERM,
    // SIGHUP): the profile is marked absent as by "ВЫХОД", with no box that would hold the
    // session up, then the program ends. Does nothing once the program has ended.
    void endSession();
    // The display connection is lost and the platform ends the process as soon as this
    // returns: the profile is marked absent as endSession does, waiting for the work queue
    // without the event loop (whose display is gone).
    void displayLost();
};

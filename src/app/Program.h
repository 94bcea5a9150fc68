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
    // SIGHUP): as by "ВЫХОД", the steps already queued are carried out and the profile is
    // marked absent within the session's grace, the sends that did not get out kept for the
    // next start (TCAT::leave), with no box that would hold the session up; then the program
    // ends. Does nothing once the program has ended or while it is ending (a second signal).
    void endSession();
    // The display connection is lost and the platform ends the process as soon as this
    // returns: the profile is marked absent as endSession does, waiting for the work queue
    // without the event loop (whose display is gone).
    void displayLost();

private:
    bool m_ending = false;
};

#include "app/Program.h"

#include "accounts/Registration.h"
#include "accounts/int.h"
#include "admin/Administrator.h"
#include "admin/CPRO.h"
#include "chat/CHAT.h"
#include "extras/Developers.h"
#include "extras/His.h"
#include "extras/Save.h"
#include "store/Error.h"
#include "tools/BAN.h"
#include "tools/Smile.h"
#include "tools/pos.h"
#include "widgets/Accessible.h"

namespace {
// How long a lost display waits for the profile to be marked absent.
constexpr int SessionEndWaitMs = 5000;
// How long the end of the session waits for the steps posted and the profile marked absent:
// within what a session manager allows before it kills the program.
constexpr int SessionEndGraceMs = 9000;
} // namespace

Program::Program(Options options) : Client(std::move(options))
{
    accessibility::installInterfaces();
    // The order of creation is the program's: the main window first.
    addWindow(CAT = new TCAT(*this));
    addWindow(BANNER = new TBANNER(*this));
    addWindow(SCB = new TSCB(*this));
    addWindow(QM = new TQM(*this));
    addWindow(IntP = new TIntP(*this));
    addWindow(Cadm = new TCadm(*this));
    addWindow(PPos = new TPPos(*this));
    addWindow(hist = new Thist(*this));
    addWindow(Reg = new TReg(*this));
    addWindow(Admin = new TAdmin(*this));
    addWindow(Dev = new TDev(*this));
    for (QWidget* window : windows()) {
        accessibility::nameControls(window);
        if (window != CAT)
            accessibility::markAsDialog(window);
    }
}

Program::~Program()
{
    QList<QWidget*> all = windows();
    while (!all.isEmpty())
        delete all.takeLast();
}

Colour Program::styleColour() const
{
    return CAT->styleColour();
}

void Program::displayLost()
{
    if (hasEnded())
        return;
    runBeforeExit(CAT->absentWork(), SessionEndWaitMs);
    CAT->keepUnsent();
}

void Program::endSession()
{
    if (hasEnded() || m_ending)
        return;
    m_ending = true;
    // Nobody is there to read a box: a profile that cannot be marked absent stays as it was.
    CAT->leave(SessionEndGraceMs, false);
    end();
}

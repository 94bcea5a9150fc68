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

Program::Program(Options options) : Client(std::move(options))
{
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
    windowsMade();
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

void Program::endSession()
{
    if (hasEnded())
        return;
    try {
        CAT->markAbsent();
    } catch (const store::StoreError&) {
        // Nobody is there to read a box: the profile stays as it was.
    }
    end();
}

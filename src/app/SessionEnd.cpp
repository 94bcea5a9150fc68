#include "app/SessionEnd.h"

#include "app/Program.h"

#include <QCoreApplication>

namespace sessionend {

void watch(Program& program)
{
    watchSystem(program);
    // The session manager's "die" quits the event loop; a quit that is not the program's
    // own end (the exit command, the registration window's) is the session's.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &program,
                     [&program] { program.endSession(); });
}

} // namespace sessionend

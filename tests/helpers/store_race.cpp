// Process-test helper for a lock race between processes, also of two systems on one folder:
//   store_race ROOT COUNT HOLD_MS NAME START
//       prints "ready" and waits until the file START exists (so that processes started one
//       after the other, some slowly under Wine, race from one moment). Then COUNT times takes
//       the shared folder's lock and, while holding it, makes the marker file "race-holder"
//       exclusively (a second holder at the same moment finds it there), appends NAME to the
//       file "race-order" (who held the lock in turn), raises line 3 of Users/Default.fil by
//       one (a second holder's raise in between is lost), waits HOLD_MS, removes the marker
//       and lets the lock go. A step that finds the folder busy or its lock lost is tried
//       again. Prints "done RAISES DOUBLE BUSY LOST": DOUBLE the holds that found the marker
//       of another.
// Exits 0 once COUNT raises were written, 1 with the failure's message on any other failure.

#include "store/Error.h"
#include "store/files/Profile.h"
#include "store/files/SharedFolder.h"
#include "store/formats/Integer.h"
#include "support/Share.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: store_race ROOT COUNT HOLD_MS NAME START\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const store::SharedFolder folder(root);
    const int count = std::atoi(argv[2]);
    const auto hold = std::chrono::milliseconds(std::atoi(argv[3]));
    const QString path = store::profile::path(QStringLiteral("Default"));
    const QString marker = QDir(root).filePath(QStringLiteral("race-holder"));
    const QByteArray name = QByteArray(argv[4]) + '\n';
    std::printf("ready\n");
    std::fflush(stdout);
    while (!QFile::exists(QString::fromLocal8Bit(argv[5])))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int raised = 0, doubled = 0, busy = 0, lost = 0;
    while (raised < count) {
        try {
            const auto held = folder.lock();
            // Made after the lock and removed before it goes, a failed step's too.
            QFile mark(marker);
            const bool made = mark.open(QIODevice::WriteOnly | QIODevice::NewOnly);
            const auto unmark = qScopeGuard([&] {
                if (made)
                    mark.remove();
            });
            doubled += made ? 0 : 1;
            QFile order(QDir(root).filePath(QStringLiteral("race-order")));
            if (!order.open(QIODevice::Append) || order.write(name) != name.size()) {
                std::fprintf(stderr, "cannot append to race-order\n");
                return 1;
            }
            order.close();
            store::Lines lines = folder.load(path);
            raiseGuestCounter(lines);
            std::this_thread::sleep_for(hold);
            folder.save(path, lines);
            ++raised;
        } catch (const store::StoreError& error) {
            if (!countedRetry(error, busy, lost)) {
                std::fprintf(stderr, "%s\n", error.what());
                return 1;
            }
        }
    }
    std::printf("done %d %d %d %d\n", raised, doubled, busy, lost);
    return 0;
}

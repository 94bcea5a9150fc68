// Process-test helper: raises one counter of the shared folder, step after step, for a while.
//   share_counter ROOT SECONDS
//       raises line 3 of Users/Default.fil under the lock again and again for SECONDS
//       (wall clock: a process stopped meanwhile ends soon after it is let go on) and goes
//       on after a failed step. Prints "done ok=N failed=M", then each failure's message
//       once with its count. Every "ok" step must be in the counter once and no failed one:
//       the sum of all ok counts is the counter's value.

#include "store/Error.h"
#include "store/files/Profile.h"
#include "store/files/SharedFolder.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: share_counter ROOT SECONDS\n");
        return 2;
    }
    const store::SharedFolder folder(QString::fromLocal8Bit(argv[1]));
    const auto until = std::chrono::system_clock::now() + std::chrono::seconds(std::atol(argv[2]));
    long ok = 0, failed = 0;
    QMap<QString, long> failures;
    while (std::chrono::system_clock::now() < until) {
        try {
            store::incrementCounter(folder, store::profile::path(QStringLiteral("Default")),
                                    store::profile::MessagesWritten);
            ++ok;
        } catch (const store::StoreError& error) {
            ++failed;
            ++failures[error.message()];
        }
    }
    std::printf("done ok=%ld failed=%ld\n", ok, failed);
    for (auto it = failures.cbegin(); it != failures.cend(); ++it)
        std::printf("  %ldx %s\n", it.value(), it.key().toUtf8().constData());
    return 0;
}

// Process-test helper: many locked read-modify-write steps on one shared folder.
//   store_append ROOT announce TAG COUNT   appends "TAG-i" to the chat log COUNT times, each
//                                          from an empty (stale) view, as announcements do
//   store_append ROOT counter  TAG COUNT   raises line 3 of Users/Default.fil COUNT times
// Exits 0 when every step succeeded, 1 with the failure's message on stderr otherwise.

#include "store/ChatLog.h"
#include "store/Error.h"
#include "store/Profile.h"
#include "store/SharedFolder.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: store_append ROOT announce|counter TAG COUNT\n");
        return 2;
    }
    const store::SharedFolder folder(QString::fromLocal8Bit(argv[1]));
    const bool announce = std::strcmp(argv[2], "announce") == 0;
    const QByteArray tag(argv[3]);
    const int count = std::atoi(argv[4]);
    try {
        for (int i = 0; i < count; ++i) {
            if (announce) {
                store::Lines staleView;
                store::appendAnnouncement(folder, staleView, false, tag + '-' + QByteArray::number(i));
            } else {
                store::incrementCounter(folder, store::profile::path(QStringLiteral("Default")),
                                        store::profile::MessagesWritten);
            }
        }
    } catch (const store::StoreError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

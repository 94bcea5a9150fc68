// Process-test helper: many locked read-modify-write steps on one shared folder.
//   store_append ROOT announce TAG COUNT   appends "TAG-i" to the chat log COUNT times, each
//                                          from an empty (stale) view, as announcements do
//   store_append ROOT counter  TAG COUNT   raises line 3 of Users/Default.fil COUNT times
//   store_append ROOT long     TAG COUNT   appends long lines "TAG-i:" + LongFill 'x' as
//                                          announcements, COUNT times (0: until killed);
//                                          prints "started" after the first
// Exits 0 when every step succeeded, 1 with the failure's message on stderr otherwise.

#include "store/Error.h"
#include "store/files/ChatLog.h"
#include "store/files/Profile.h"
#include "store/files/SharedFolder.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstring>

namespace {
constexpr int LongFill = 300000;
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: store_append ROOT announce|counter|long TAG COUNT\n");
        return 2;
    }
    const store::SharedFolder folder(QString::fromLocal8Bit(argv[1]));
    const bool announce = std::strcmp(argv[2], "announce") == 0;
    const bool longLines = std::strcmp(argv[2], "long") == 0;
    const QByteArray tag(argv[3]);
    const int count = std::atoi(argv[4]);
    try {
        for (int i = 0; count == 0 || i < count; ++i) {
            if (announce) {
                store::appendAnnouncement(folder, store::Lines(), false, tag + '-' + QByteArray::number(i));
            } else if (longLines) {
                store::appendAnnouncement(folder, store::Lines(), false,
                                          tag + '-' + QByteArray::number(i) + ':' + QByteArray(LongFill, 'x'));
                if (i == 0) {
                    std::printf("started\n");
                    std::fflush(stdout);
                }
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

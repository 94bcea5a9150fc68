// Network-test helper: a send whose write the share holds up past the stale time, and a client
// that sends meanwhile, on one shared folder from two hosts.
//   store_late_append ROOT hold GOFILE TICKS   sends "late-A" under the nick "A"; right before
//                                              the append's write it prints "writing" and waits
//                                              until GOFILE exists (the test stops this host's
//                                              file server meanwhile), then writes. Prints
//                                              "outcome PROGRESS MESSAGE", then ticks for TICKS s
//   store_late_append ROOT send TAG SECONDS TICKS RECORD
//                                              sends "TAG-i" under the nick TAG, one every
//                                              0.3 s for SECONDS s, then ticks for TICKS s; a
//                                              tick (every 0.5 s, and after each send) keeps
//                                              what it appended whole, as the client's tick
//                                              does. RECORD gets one line per send: "sent TEXT",
//                                              "may TEXT" (may be in the log) or "none TEXT",
//                                              then the time it ended (seconds since 1970)
// Exits 0 when it ran to its end (failed sends are recorded, not fatal), 2 on bad arguments.

#include "store/Error.h"
#include "store/files/ChatLog.h"
#include "store/files/FileIo.h"
#include "store/files/SharedFolder.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const char* goFile = nullptr;
bool held = false;

std::int64_t writeWhenLetGo(int fd, const void* bytes, std::int64_t size)
{
    if (!held) {
        held = true;
        std::printf("writing\n");
        std::fflush(stdout);
        for (int i = 0; i < 6000 && ::access(goFile, F_OK) != 0; ++i)
            std::this_thread::sleep_for(10ms);
    }
    return ::write(fd, bytes, size_t(size));
}

const char* progressName(store::SendProgress p)
{
    switch (p) {
    case store::SendProgress::Nothing:
        return "nothing";
    case store::SendProgress::BlockReady:
        return "ready";
    case store::SendProgress::LogWritten:
        return "written";
    case store::SendProgress::MayBeInLog:
        return "may";
    case store::SendProgress::Done:
        return "done";
    }
    return "?";
}

// Sends text; the progress it reached and the failure's message (empty when done).
store::SendProgress send(const store::SharedFolder& folder, const QString& nick, const QString& text, QString* message)
{
    store::Lines profile;
    store::SendProgress progress = store::SendProgress::Nothing;
    try {
        store::sendMessage(folder, QStringLiteral("Default"), nick, text, profile, &progress);
    } catch (const store::StoreError& error) {
        *message = error.message();
    }
    return progress;
}

void tickFor(const store::SharedFolder& folder, std::chrono::seconds seconds, int& again)
{
    const auto end = std::chrono::steady_clock::now() + seconds;
    while (std::chrono::steady_clock::now() < end) {
        again += folder.keepAppendsWhole();
        std::this_thread::sleep_for(500ms);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool hold = argc == 5 && std::strcmp(argv[2], "hold") == 0;
    const bool sending = argc == 7 && std::strcmp(argv[2], "send") == 0;
    if (!hold && !sending) {
        std::fprintf(stderr, "usage: store_late_append ROOT hold GOFILE TICKS | ROOT send TAG SECONDS TICKS RECORD\n");
        return 2;
    }
    const store::SharedFolder folder(QString::fromLocal8Bit(argv[1]));
    int again = 0;
    if (hold) {
        goFile = argv[3];
        store::fileio::setAppendWriteForTesting(writeWhenLetGo);
        QString message;
        const store::SendProgress progress = send(folder, QStringLiteral("A"), QStringLiteral("late-A"), &message);
        store::fileio::setAppendWriteForTesting(nullptr);
        std::printf("outcome %s %s\n", progressName(progress), qPrintable(message));
        std::fflush(stdout);
        tickFor(folder, std::chrono::seconds(std::atoi(argv[4])), again);
        std::printf("appended again %d\n", again);
        return 0;
    }
    const QString tag = QString::fromLocal8Bit(argv[3]);
    QFile record(QString::fromLocal8Bit(argv[6]));
    if (!record.open(QIODevice::WriteOnly | QIODevice::Append))
        return 2;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[4]));
    int sent = 0;
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        const QString text = tag + QLatin1Char('-') + QString::number(i);
        QString message;
        const store::SendProgress progress = send(folder, tag, text, &message);
        const bool done = progress == store::SendProgress::Done || progress == store::SendProgress::LogWritten;
        sent += done ? 1 : 0;
        const char* what = done ? "sent" : progress == store::SendProgress::MayBeInLog ? "may" : "none";
        record.write(QByteArray(what) + ' ' + text.toUtf8() + ' ' +
                     QByteArray::number(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0, 'f', 3) + '\n');
        record.flush();
        if (!message.isEmpty())
            std::printf("%s: %s\n", qPrintable(text), qPrintable(message));
        again += folder.keepAppendsWhole();
        std::this_thread::sleep_for(300ms);
    }
    tickFor(folder, std::chrono::seconds(std::atoi(argv[5])), again);
    std::printf("sent %d, appended again %d\n", sent, again);
    return 0;
}

// The end of the session and the system's requests to end: the profile is marked absent as by
// "ВЫХОД", a blocked one is left alone, no box waits for an answer.

#include "app/Program.h"
#include "app/SessionEnd.h"
#include "chat/CHAT.h"
#include "store/formats/Lines.h"
#include "support/Share.h"
#include "support/SystemEnd.h"
#include "support/TestClient.h"

#include <QCoreApplication>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

namespace {
const QString Default = QStringLiteral("Users/Default.fil");
} // namespace

// Runs one table of cases: each writes a profile, starts a client on it, triggers one way of
// ending, then reads the file back.
TEST(SessionEnd, TheSystemsWaysAndTheSessionsQuitMarkTheProfileAbsent)
{
    // A null from unavailable means the case can run here; otherwise it returns the reason, which
    // is printed, and the row is skipped without failing.
    struct Row {
        QString name;
        std::function<void(Program&)> cause;
        const char* state;
        const char* after;
        const char* (*unavailable)();
    };
    // Emits the signal by name, so directly connected slots run inside this call while the
    // application itself keeps running for the later rows.
    const auto sessionsQuit = [](Program&) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    };
    const auto always = []() -> const char* { return nullptr; };
    QList<Row> rows{{QStringLiteral("the session's quit"), sessionsQuit, "2", "1", always},
                    {QStringLiteral("the session's quit, blocked"), sessionsQuit, "0", "0", always}};
    for (const SystemEnd& end : systemEnds()) {
        rows.append({QString::fromUtf8(end.name), end.cause, "2", "1", end.unavailable});
        // The blocked row triggers the same cause a second time in this process, so only
        // repeatable ends get one.
        if (end.repeatable)
            rows.append(
                {QString::fromUtf8(end.name) + QStringLiteral(", blocked"), end.cause, "0", "0", end.unavailable});
    }
    // A first line of "2" must become "1", while "0" must stay "0".
    for (const Row& row : std::as_const(rows)) {
        SCOPED_TRACE(row.name.toStdString());
        if (const char* reason = row.unavailable()) {
            std::printf("not tried: %s: %s\n", qPrintable(row.name), reason);
            continue;
        }
        TempShare share;
        share.writeProfile(QStringLiteral("Default"), row.state, "3");
        TestClient client(share.root());
        client->CAT->Timer1Timer();
        sessionend::watch(*client.client);
        row.cause(*client.client);
        // Processes events while waiting, up to two seconds, so an end delivered through the event
        // loop also counts.
        EXPECT_TRUE(QTest::qWaitFor([&] { return client->hasEnded(); }, 2000));
        EXPECT_EQ(store::splitLines(share.read(Default)).value(0), row.after);
        // The second line must survive the rewrite of the first.
        EXPECT_EQ(store::splitLines(share.read(Default)).value(1), "3");
        EXPECT_TRUE(client.dialogs.shown.isEmpty());
    }
}

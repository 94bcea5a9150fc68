#pragma once

#include "app/Program.h"
#include "widgets/Dialogs.h"

#include <QDateTime>
#include <QList>
#include <QTemporaryDir>
#include <memory>

// A client on a shared folder with scripted boxes, a fixed clock and Russian regional
// settings, and its timers off: tests drive ticks and handlers themselves.
class TestClient {
public:
    // Inline: each step's file work runs at once on the calling thread, so a handler's result
    // is there when it returns; Threaded: on the client's own work queue.
    // settingsFile: the client's settings file (none: nothing is kept between runs), of
    // settingsFormat.
    explicit TestClient(const QString& root, bool runTimers = false, work::Queue::Mode work = work::Queue::Mode::Inline,
                        bool desktopNotices = false, const QString& settingsFile = {},
                        QSettings::Format settingsFormat = QSettings::IniFormat);
    ~TestClient();

    Client& operator*() { return *client; }
    Client* operator->() { return client.get(); }

    ScriptedDialogs dialogs;
    QDateTime now = QDateTime(QDate(2026, 12, 22), QTime(14, 5, 9));
    qint64 monotonicMs = 1000000; // the monotonic clock, moved on by hand
    QTemporaryDir settings;       // holds the administrator settings file
    QList<QWidget*> alerts;       // windows the client asked attention for, in order
    std::unique_ptr<Program> client;
};

// True where the window platform has no fonts at all (Qt's offscreen platform under Wine finds
// none), so that no text width there says anything about a real screen.
bool platformHasNoFonts();
// The skip message for a text-width check on such a platform.
inline constexpr const char* NoFontsReason =
    "the window platform has no fonts here (QFontDatabase::families() is empty), so text widths mean nothing";

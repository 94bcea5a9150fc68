#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace store {

// One thing in a shared folder that would make clients fail or lose data, with what an
// administrator should do about it.
struct Finding {
    enum class Kind {
        MissingFolder,   // the shared folder or its Users folder is missing
        NotAFolder,      // a file where a folder is expected
        MissingFile,     // a file clients need before they start
        NotAFile,        // a folder (or device, pipe, socket) where a file is expected
        Unreadable,      // a file or folder that cannot be read
        NotInteger,      // a profile's counter line (points received, messages, points removed)
        ShortProfile,    // a profile of fewer than ten lines
        NulByte,         // a NUL byte in a line file
        ByteOrderMark,   // a UTF-8 or UTF-16 byte-order mark at the start of a line file
        Utf8Text,        // a line file written in UTF-8 instead of Windows-1251
        DuplicateName,   // names that differ only in letter case
        BadName,         // a profile file whose name holds "\" or ":", which no client can reach
        StaleLock,       // the clients' lock folder unrefreshed for more than a minute, or one moved aside
    };

    Kind kind;
    QString path;      // relative to the shared folder, in its spelling on disk; "." is the folder itself
    QString problem;   // what is wrong, without a final full stop
    QString remedy;    // what to do about it, one or more sentences; "DIR" stands for the folder

    // path + ": " + problem + ". " + remedy, on one line, with "DIR" in the remedy
    // replaced by folder (no path in front for the folder itself).
    QString text(const QString& folder = QStringLiteral("DIR")) const;
};

// Every finding for the shared folder at root, in a fixed order: the folder, the Users
// folder and the required files, then each line file by name, then names that clash, then
// the lock file. Reads only. Empty for a folder that "razeve-share init" has just laid out.
// now is the moment the lock's last refresh is measured against.
QList<Finding> check(const QString& root, const QDateTime& now = QDateTime::currentDateTimeUtc());

// How long the lock's owner record may stand unrefreshed before check reports it.
constexpr qint64 StaleLockSeconds = 60;

} // namespace store

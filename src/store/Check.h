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
        Link,            // a symbolic link below the shared folder, which clients refuse to follow
        HardLink,        // a data file with further names (hard links), maybe outside the folder
        LeftoverTemp,    // a temporary file a client left when it stopped while writing
        GroupAccess,     // what the folder's group cannot read or write; a folder with the sticky bit
        OwnAccess,       // something the account running the check cannot read or write
        BadName,         // a profile file whose name holds "\" or ":", which no client can reach
        StaleLock,       // the clients' lock folder unrefreshed for more than a minute, or one moved aside
    };

    Kind kind;
    QString path;      // relative to the shared folder, in its spelling on disk; "." is the folder itself
    QString problem;   // what is wrong, without a final full stop
    QString remedy;    // what to do about it, one or more sentences; the word "DIR" stands for the folder

    // path + ": " + problem + ". " + remedy, on one line, with the word "DIR" in the remedy
    // replaced by folder (no path in front for the folder itself). Only "DIR" as a word of its
    // own is replaced, never inside a quoted or longer name ("DIR/DIRK.fil").
    QString text(const QString& folder = QStringLiteral("DIR")) const;
};

// The text as one shell word: as it is when it holds only plain characters, else in single
// quotes. For the commands the findings suggest.
QString shellWord(const QString& text);

// Each entry of the folder and of Users is looked at in name order: symbolic links (never
// followed; root itself may be one), line files, leftover temporary files (their age measured
// against now as well). After the lock file come what the folder's group and the account
// running the check cannot read or write.
//
// The group's access is checked when the folder itself is group-writable or setgid (it is
// meant to be shared by a group): the folder, Users and every line file in them must give the
// folder's group read and write access (and search for folders), and the folders must not be
// sticky, so that members may replace each other's files; a file of another group is told
// whether its folder lacks the setgid bit (the cause). When the check runs under an account
// other than root, what that account itself cannot read or write is reported too.
//
// Every finding for the shared folder at root, in a fixed order: the folder, the Users
// folder and the required files, then each line file by name, then names that clash, then
// the lock file. Reads only. Empty for a folder that "razeve-share init" has just laid out.
// now is the moment the lock's last refresh is measured against.
QList<Finding> check(const QString& root, const QDateTime& now = QDateTime::currentDateTimeUtc());

// How long the lock's owner record may stand unrefreshed before check reports it.
constexpr qint64 StaleLockSeconds = 60;
// How old a temporary file must be before check reports it as left over: a client's write
// takes milliseconds, even on a network share.
constexpr qint64 LeftoverTempSeconds = 60;

// The name of the data file a temporary file belongs to, or empty text when name is no
// temporary file: "." + name + ".tmp-" and six letters or digits, or the older form name +
// "." and six letters or digits, name ending in ".fil".
QString temporaryFileOwner(const QString& name);

} // namespace store

#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace store {

// How long check watches a lock it finds: the holder rewrites its record every second.
constexpr std::chrono::milliseconds DefaultLockWatch{2500};

// The languages the check's findings and razeve-share's texts are written in: English is
// the source, Russian the translation (translations/razeve-share_ru.ts, built into the store).
enum class Language { English, Russian };

// Russian when the locale's first language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) is Russian,
// else English.
Language systemLanguage();

// source (English, as written in the code) in language; context as in the translation file.
// A text without a Russian translation stays English.
QString translated(Language language, const char* context, const char* source);

// One thing in a shared folder that would make clients fail or lose data, as data: what kind
// of thing, where, which message tells it and with which parameters. render() writes it out.
struct Finding {
    enum class Kind {
        MissingFolder, // the shared folder or its Users folder is missing
        NotAFolder,    // a file where a folder is expected
        MissingFile,   // a file clients need before they start
        NotAFile,      // a folder (or device, pipe, socket) where a file is expected
        Unreadable,    // a file or folder that cannot be read
        NotInteger,    // a profile's counter line (points received, messages, points removed)
        ShortProfile,  // a profile of fewer than ten lines
        NulByte,       // a NUL byte in a line file
        ByteOrderMark, // a UTF-8 or UTF-16 byte-order mark at the start of a line file
        Utf8Text,      // a line file written in UTF-8 instead of Windows-1251
        DuplicateName, // names that differ only in letter case
        Link,          // a symbolic link below the shared folder, which clients refuse to follow
        HardLink,      // a data file with further names (hard links), maybe outside the folder
        LeftoverTemp,  // a temporary file a client left when it stopped while writing
        GroupAccess,   // what the folder's group cannot read or write; a folder with the sticky bit
        OwnAccess,     // something the account running the check cannot read or write
        BadName,       // a profile file whose name holds "\" or ":", which no client can reach
        StaleLock,     // the clients' lock folder left by a client that no longer works, or one moved aside
        HeldLock,      // the clients' lock, held right now by a client that works
        OthersRead,    // a profile (a password in clear) that accounts outside the folder's group may read
        Setup,         // the folder is shared with no group its members are in (root's, or a private one)
        Mount,         // the file system lacks what the lock and the log rely on
    };

    // Which text tells the finding: one problem and one remedy each (Findings.cpp).
    enum class Message {
        FolderMissing,
        FolderIsFile,
        FolderUnlistable,
        UsersMissing,
        UsersIsFile,
        UsersUnlistable,
        RequiredNotAFile,
        RequiredMissing,
        RequiredMissingWithTemp,
        LinkProfileFolder,
        LinkDataFile,
        LinkOther,
        FolderNamedLikeFile,
        SpecialNamedLikeFile,
        HardLink,
        BadName,
        FileUnreadable,
        TempEmptyOfMissing,
        TempOfMissing,
        TempOfNoPlainFile,
        TempNewerAndLarger,
        TempLarger,
        TempNotSmaller,
        Utf8Bom,
        Utf16Bom,
        Utf8Text,
        NulByte,
        NotInteger,
        ShortProfileNoCounters,
        ShortProfile,
        DuplicateProfiles,
        DuplicateNames,
        LockNotAFolder,
        StaleLockOwned,
        StaleLockUnowned,
        LockHeld,
        LockSuspicious,
        LockLeft,
        LockLeftUnowned,
        LockMovedAside,
        GroupMayNot,
        OtherGroupMayNot,
        OtherGroupNoSetgid,
        Sticky,
        NoSetgid,
        OwnNotInGroup,
        OwnGroupNotActive,
        OwnInGroup,
        OwnUnsharedGroup,
        OwnShareRights,
        UnsuitableGroup,
        RootOnly,
        ProfileReadableByOthers,
        MountMkdir,
        MountRename,
        MountAppend,
        MountStale,
        MountUnusable,
        MountRclone,
        MessageCount
    };

    // A parameter of the message: plain text (a name, a number), one of the check's own
    // English phrases (translated with the message), a path inside the shared folder (shown
    // as a shell word with the folder in front), a size in bytes or an age in seconds.
    struct Arg {
        enum class Type { Plain, Phrase, Path, Bytes, Seconds };
        Type type = Type::Plain;
        QString text;
        qint64 number = 0;
    };

    Kind kind;
    Message message;
    QString path;    // relative to the shared folder, in its spelling on disk; "." is the folder itself
    QList<Arg> args; // %1, %2 … of the message's problem and remedy

    // What is wrong, without a final full stop, and what to do about it.
    QString problem(Language language = Language::English) const;
    QString remedy(const QString& folder = QStringLiteral("DIR"), Language language = Language::English) const;
    // render(*this, folder, language).
    QString text(const QString& folder = QStringLiteral("DIR"), Language language = Language::English) const;
};

// The one line a finding is written as: path + ": " + problem + ". " + remedy (no path in
// front for the folder itself, whose problem then opens with a capital). The word DIR of a message and every Path
// parameter name the shared folder by folder, as one shell word (with "\" between its names in
// the Windows form). The remedy names Unix commands where files have Unix owners
// (filesHaveOwners()), else Windows's.
QString render(const Finding& finding, const QString& folder, Language language);

// The text as one shell word: as it is when it holds only plain characters, else in single
// quotes; in the Windows form (no Unix owners) as one word of its command prompt, in double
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
// whether its folder lacks the setgid bit (the cause). A folder of root, a private group of
// one account or a system group is no group to share the chat in: one finding says so, and
// no command widens such a group. A profile other accounts than the group's may read is
// reported (profiles hold passwords in clear). When the check runs under an account other
// than root, what that account itself cannot read or write is reported too, with whether it
// is not in the folder's group or is in it only since its last login.
//
// Where files have no Unix owners, groups and modes (Windows, os::hasOwners()), the share's
// rights decide who may do what: the group's access, the setgid and sticky bits and who may
// read a profile are not checked; what this account (any account, an administrator too)
// cannot read or write is.
//
// Every finding for the shared folder at root, in a fixed order: the folder, the Users
// folder and the required files, then each line file by name, then names that clash, then
// the lock file. Reads only. Empty for a folder that "razeve-share init" has just laid out.
// now is the moment the lock's last refresh is measured against.
//
// A lock found is watched for up to lockWatch (no clocks of two hosts compared): an owner
// record that changes meanwhile (a beat, a new holder) belongs to a client that works, one
// that stays the same to a client that no longer works, which the other clients take over.
// A lock that goes meanwhile was an ordinary step and is no finding. With no watch, only a
// lock whose record's time is more than a minute old is reported.
//
// logPart: of the chat log only its first logPart bytes are read, for whether it can be read
// and what its start says of its text (the client's check at its start, where a large log read
// whole over a slow link would keep the window from showing); nothing: every file whole.
QList<Finding> check(const QString& root, const QDateTime& now = QDateTime::currentDateTimeUtc(),
                     std::chrono::milliseconds lockWatch = DefaultLockWatch,
                     std::optional<qint64> logPart = std::nullopt);
// Whether check takes files to have Unix owners, groups and modes (os::hasOwners(): not on
// Windows); the findings' advice then names Unix commands, else Windows's (del, move, fc).
bool filesHaveOwners();
// Tests only: whether check takes files to have Unix owners, groups and modes, so that its
// Windows form runs on Linux too (nothing: as the system is, os::hasOwners()).
void setOwnersForTesting(std::optional<bool> owners);

// What the lock and the chat log rely on from the file system, tried in a temporary folder
// inside root that is removed again: mkdir refuses an existing name, a rename without
// replace refuses an existing target, an append lands at the end a fresh open sees, and a
// fresh stat sees a file's new size at once. A mount known to fail them (rclone) is refused
// by its type. Nothing when all hold, or when root cannot be written (check reports that).
QList<Finding> probeMount(const QString& root);
// The type of the mount that holds path as /proc/self/mountinfo names it ("ext4", "nfs4",
// "fuse.sshfs"; smbnetfs, which calls itself "fuse", as "fuse.smbnetfs"); "?" when unknown.
// Where no mount table is kept (Windows), the volume's: its file system ("NTFS"), or for a
// network drive or a UNC path "network" and the server's file system ("network.NTFS").
QString mountTypeOf(const QString& path);

// The type of the file system that holds path, as /proc/self/mountinfo names it ("ext4",
// "fuse.sshfs", "cifs" …; on Windows as mountTypeOf), "?" when it cannot be told; and whether it is a network or FUSE
// mount, whose owners and modes the server or the mount options decide (smbnetfs shows every
// file as the mounting account's).
QString fileSystemType(const QString& path);
bool isNetworkOrFuse(const QString& fileSystemType);

// How long the lock's owner record may stand unrefreshed before check reports it.
constexpr qint64 StaleLockSeconds = 60;
// How old a temporary file must be before check reports it as left over: a client's write
// takes milliseconds, even on a network share.
constexpr qint64 LeftoverTempSeconds = 60;

// The name of the data file a temporary file belongs to, or empty text when name is no
// temporary file: "." + name + ".tmp-" and six letters or digits, or the older form name +
// "." and six letters or digits, name ending in ".fil".
QString temporaryFileOwner(const QString& name);

// What kind of group gid is for sharing the chat: one made for it (or at least none of the
// kinds below), root's, the private group of one account (named like it and its primary
// group), or a system group (below the first id of ordinary accounts). owner is the
// account whose private group it is.
enum class GroupSort { Shareable, Root, Private, System };
GroupSort groupSort(unsigned gid, QString* owner = nullptr);

// The accounts of the group: its listed members and the accounts whose primary group it
// is, in name order.
QStringList groupMembers(unsigned gid);

// The name of a group or account, or its number when it has none.
QString groupName(unsigned gid);
QString userName(unsigned uid);

} // namespace store

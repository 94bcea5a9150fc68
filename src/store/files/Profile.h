#pragma once

#include "store/files/SharedFolder.h"
#include "store/formats/Lines.h"

#include <QString>
#include <chrono>
#include <functional>

namespace store {

// The ten-line profile "Users/" + name + ".fil".
namespace profile {
constexpr int State = 0; // "0" blocked, "1" absent, "2" present
constexpr int PointsReceived = 1;
constexpr int Password = 2;
constexpr int MessagesWritten = 3;
constexpr int PointsRemoved = 4;
constexpr int Extra = 5;
constexpr int Home = 6;
constexpr int Email = 7;
constexpr int About = 8;

// A profile name never holds "/", "\" or ":".
bool isValidName(const QString& name);
// Whether registration may create name + ".fil": a valid name that a Windows-served share
// can hold too (no reserved device name such as "CON" or "nul.txt", none of < > : " / \ | ? *,
// no control character, no dot or blank at the end), within the file system's name length
// in UTF-8. Login and lookups of existing names use isValidName only.
bool isStorableName(const QString& name);

// "Users/" + name + ".fil" and "users/" + name + ".fil", the two spellings the steps use.
QString path(const QString& name);
QString pathLower(const QString& name);

// A new profile as registration builds it; about is appended by the line rule.
Lines newProfile(const QString& password, const QString& home, const QString& email, const QString& about);
} // namespace profile

// Whether the profile at relativePath is there, as a reader outside the lock asks (the refresh
// tick, login): a profile found missing is looked for once more a moment later, for a replace
// through smbnetfs leaves its name empty for some milliseconds (the old file removed, then the
// new one renamed into the name), and a look in between must not take the profile for gone.
bool profilePresent(const SharedFolder& folder, const QString& relativePath);
// How long profilePresent and ProfileReader wait before their second look.
constexpr std::chrono::milliseconds ProfileLookAgain{100};

// Read-modify-write steps on profiles, each under the folder's lock on a fresh read.

// Loads the profile, adds one to the counter line, writes it back. Returns the lines written.
Lines incrementCounter(const SharedFolder& folder, const QString& relativePath, int line);

// Loads the profile and, unless line 0 is exactly "0", sets line 0 to the state and writes it.
// Returns whether it wrote. (exit command: "1"; a line 0 of "0" is left alone)
bool setStateUnlessBlocked(const SharedFolder& folder, const QString& relativePath, const QByteArray& state);

// Loads the profile, sets line 0 to state whatever it was, writes it. Returns the lines written.
Lines setState(const SharedFolder& folder, const QString& relativePath, const QByteArray& state);

// Registration's test and creation as one step under the lock: false when
// LocateFile(name + ".fil", "users") finds a file (nothing written), else writes the
// profile to "users/" + name + ".fil" and returns true.
bool createProfile(const SharedFolder& folder, const QString& name, const Lines& lines);

// The current profile as the refresh cycle reads it at every tick, for one stat while it stays
// as it was. A file that a stat (through the folder's descriptors, a link not followed) shows
// as it was when last read (identity, size, time stamp), and that had shown so for a few
// seconds when it was last read, gives the lines read then; otherwise it is read whole
// (SharedFolder::load, which also gives its failures). Those seconds: a replace may keep the
// inode (sshfs numbers names, not files) and, with whole-second or two-second time stamps, the
// time stamp and the size of the version before, but only within the time stamp's step after
// that version was written, which was before it was first seen here; so the seconds are
// counted on this client's own clock from when that version was first seen, whatever the
// server's clock says.
class ProfileReader {
public:
    Lines read(const SharedFolder& folder, const QString& relativePath);
    // Whole reads so far (what the stats saved shows in tests).
    int reads() const { return m_reads; }
    // The monotonic clock the seconds are counted on (tests set it).
    void setClock(std::function<qint64()> monotonicNs) { m_nowNs = std::move(monotonicNs); }

private:
    qint64 now() const;
    bool m_valid = false;
    QString m_root;
    QString m_path;
    FileIdentity m_identity;
    qint64 m_firstSeenNs = 0; // when the version last read was first seen
    qint64 m_readNs = 0;      // when it was last read whole
    Lines m_lines;
    int m_reads = 0;
    std::function<qint64()> m_nowNs;
};

} // namespace store

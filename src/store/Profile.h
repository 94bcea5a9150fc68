#pragma once

#include "store/Lines.h"

#include <QString>

namespace store {

class SharedFolder;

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

} // namespace store

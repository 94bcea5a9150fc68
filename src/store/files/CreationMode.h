#pragma once

#include "store/platform/Os.h"

#include <optional>

namespace store::creation {

// Whether a folder is meant to be shared by its group: setgid (files made in it take its
// group) or writable by the group.
bool isGroupFolder(unsigned folderMode);

// The mode a file a client creates in a folder gets, from the folder and not from the
// client's umask alone: in a group folder read and write for the group whatever the umask
// (one member's umask 077 must not lock the others out of a file they all use); read for
// others only where the folder lets others read and the umask allows it, so a file is never
// readable by the world in a folder that is not. Outside group folders the umask decides
// the group's bits. Never executable, never writable by others.
unsigned newFileMode(unsigned folderMode, unsigned umask);

// Whether this process has the group now (its effective group or one of its login session's),
// not only in the group database.
bool hasGroup(unsigned group);

// The group a file or folder this process creates in folder must end with where the create
// may give it another: the folder's own, in a group folder whose group this process has (a
// folder without the setgid bit gives the creator's own group, which the other members may
// not read); nothing elsewhere.
std::optional<unsigned> newEntryGroup(const os::Stat& folder);

} // namespace store::creation

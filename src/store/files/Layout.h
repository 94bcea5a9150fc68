#pragma once

#include "store/formats/Lines.h"

#include <QString>
#include <QStringList>

namespace store {

// The files a shared folder must hold before clients start, and what "razeve-share init" writes.
namespace layout {
// The profile "Default": state "1", counters "0", empty password, texts of the installation.
Lines defaultProfile();
// Six version texts, one line per version button.
Lines historyTexts();

// Lays out the folder: creates it and Users/ when missing, writes Users/Default.fil,
// empty Comms.fil and Banner.fil, History.fil; never overwrites a file that exists
// (in any letter case). Returns the relative paths it created ("." when it made the
// folder itself, "Users" when it made that folder), in the order written. Runs under the folder's lock. Throws
// StoreError.
QStringList init(const QString& root);

// Modes a folder laid out for a group gets: folders setgid and open to the group, line files
// readable and writable by it, both closed to other accounts (profiles hold passwords in
// clear). With others' read, the folders may be entered and the files read by everyone.
constexpr unsigned GroupFolderMode = 02770;
constexpr unsigned GroupFileMode = 0660;
constexpr unsigned OthersReadFolderBits = 05;
constexpr unsigned OthersReadFileBits = 04;

// Gives the laid-out folder to the group: the folder itself and Users get the group and
// GroupFolderMode, every line file (".fil") in them the group and GroupFileMode (with
// othersRead, the others' read bits too, else others lose every bit they had), so that
// every member can write what any member created. Links and other entries are left as they
// are (the folder check reports links). Runs under the folder's lock, since a client's
// replace in between would bring back the old mode. Returns the relative paths it changed
// ("." for the folder itself). Throws StoreError naming the first entry it cannot change.
QStringList shareWithGroup(const QString& root, unsigned group, bool othersRead = false);
} // namespace layout

} // namespace store

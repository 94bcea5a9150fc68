#pragma once

#include "store/Lines.h"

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
// (in any letter case). Returns the relative paths it created ("Users" when it made
// that folder), in the order written. Runs under the folder's lock. Throws StoreError.
QStringList init(const QString& root);
} // namespace layout

} // namespace store

#pragma once

#include <QString>

namespace store {

// A folder is a shared folder of the clients when it holds the profile "Default"
// (Users/Default.fil, any letter case of folder and file): the one profile every client
// needs before it can start.
bool isSharedFolder(const QString& folder);

} // namespace store

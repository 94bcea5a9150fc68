#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace store {

class SharedFolder;

// Directory listings of the administrator editor: the files of a folder of the shared
// folder whose names match a wildcard pattern.
namespace listing {

// "*" any run of characters, "?" any one character, letter case ignored (Latin and
// Cyrillic); every other character stands for itself.
bool matchesWildcard(const QString& name, const QString& pattern);

// Sorts names by name with letter case ignored, names that differ only in letter case in
// their exact order: the same order on every machine and file system.
void sortByName(QStringList& names);

// The names (no folder) of the regular files that match path, a pattern relative to the
// shared folder such as "Users/*.fil": the folder part up to the last "/" or "\" is found
// without regard to letter case, the part after it is the wildcard. Sorted by name with
// letter case ignored, so every machine and file system gives the same order.
// A path that leaves the shared folder (absolute, a drive, a ".." component) lists nothing,
// and so does a folder that is missing or cannot be read. The lock file is never listed.
QStringList files(const SharedFolder& folder, const QString& path);

} // namespace listing

// One open listing: started on a pattern, then read entry by entry.
class Listing {
public:
    // Replaces any earlier listing by a new one of the pattern.
    void start(const SharedFolder& folder, const QString& path);
    // The next entry; nothing at the end of the listing or when none was ever started.
    std::optional<QString> advance();

private:
    QStringList m_entries;
    qsizetype m_next = 0;
};

} // namespace store

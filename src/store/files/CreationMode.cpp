/*
 * Derives a new entry's permission bits and group from its folder's mode, the umask and the
 * process's groups.
 */
#include "store/files/CreationMode.h"

namespace store::creation {

namespace mode = os::mode;

bool isGroupFolder(unsigned folderMode)
{
    return (folderMode & (mode::SetGid | mode::GroupWrite)) != 0;
}

unsigned newFileMode(unsigned folderMode, unsigned umask)
{
    const unsigned readWrite = mode::GroupRead | mode::GroupWrite;
    // Folder 2770 with umask 077 gives 0660; folder 0755 with umask 022 gives 0644.
    const unsigned group = isGroupFolder(folderMode) ? readWrite : readWrite & ~umask;
    const unsigned others = (folderMode & mode::OtherRead) && !(umask & mode::OtherRead) ? mode::OtherRead : 0u;
    return mode::UserRead | mode::UserWrite | group | others;
}

bool hasGroup(unsigned group)
{
    // Both are checked because POSIX lets the supplementary list omit the effective group.
    return os::groupId() == group || os::groups().contains(group);
}

std::optional<unsigned> newEntryGroup(const os::Stat& folder)
{
    if (!isGroupFolder(folder.mode) || !hasGroup(folder.gid))
        return std::nullopt;
    return folder.gid;
}

} // namespace store::creation

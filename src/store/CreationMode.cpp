/*
 * Derives the mode and group for a new file from its folder, so that members of a shared group can
 * work on each other's files.
 */
#include "store/CreationMode.h"

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace store::creation {

bool isGroupFolder(mode_t folderMode)
{
    return (folderMode & (S_ISGID | S_IWGRP)) != 0;
}

mode_t newFileMode(mode_t folderMode, mode_t umask)
{
    // Folder 02775 with umask 077 gives 0660, as a group folder overrides the umask; folder 0755
    // with umask 022 gives 0644.
    const mode_t group = isGroupFolder(folderMode) ? mode_t(S_IRGRP | S_IWGRP) : mode_t((S_IRGRP | S_IWGRP) & ~umask);
    const mode_t others = (folderMode & S_IROTH) && !(umask & S_IROTH) ? mode_t(S_IROTH) : mode_t(0);
    return S_IRUSR | S_IWUSR | group | others;
}

bool hasGroup(gid_t group)
{
    // Asked separately, because getgroups need not list the effective group.
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(std::max(count, 0)));
    const int got = std::max(::getgroups(count, groups.data()), 0);
    return std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

std::optional<unsigned> newEntryGroup(const os::Stat& folder)
{
    if (!isGroupFolder(folder.mode) || !hasGroup(folder.gid))
        return std::nullopt;
    return folder.gid;
}

} // namespace store::creation

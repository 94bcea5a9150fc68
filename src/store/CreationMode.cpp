/*
 * Works out permissions from mode bits alone, without touching the file system.
 */
#include "store/CreationMode.h"

namespace store::creation {

bool isGroupFolder(mode_t folderMode)
{
    return (folderMode & (S_ISGID | S_IWGRP)) != 0;
}

mode_t newFileMode(mode_t folderMode, mode_t umask)
{
    // Folder 0755 with umask 022 gives 0644; folder 02770 with umask 077 gives 0660.
    const mode_t group = isGroupFolder(folderMode) ? mode_t(S_IRGRP | S_IWGRP) : mode_t((S_IRGRP | S_IWGRP) & ~umask);
    const mode_t others = (folderMode & S_IROTH) && !(umask & S_IROTH) ? mode_t(S_IROTH) : mode_t(0);
    return S_IRUSR | S_IWUSR | group | others;
}

} // namespace store::creation

#pragma once

// What the appending steps share (internal to the store).

#include "store/files/SharedFolder.h"

namespace store {

// Fails with the load's open-failure message unless a regular file at relativePath can be
// opened for reading. An appending step runs it where the whole-file step loaded the file
// first, so it still stops there (missing file, folder, FIFO, no permission) without
// reading a byte of it.
inline void requireReadable(const SharedFolder& folder, const QString& relativePath)
{
    if (!folder.identity(relativePath))
        (void)folder.loadBytes(relativePath); // throws; a file back in the meantime goes on
}

} // namespace store

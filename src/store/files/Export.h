#pragma once

#include "store/formats/Lines.h"

#include <QString>

namespace store {

class SharedFolder;

// Whether a path names one of the chat's own files in the shared folder: the chat log, a
// journal, anything under Users/ or a name the program keeps there. Compared on resolved
// paths (links followed, "." and ".." gone) and without regard to letter case below the
// folder, as the store finds its files; an export must never write over one of them.
bool isChatsOwnFile(const SharedFolder& folder, const QString& absolutePath);

// Writes a line file to a path of the participant's choice, outside the shared folder:
// the path is taken exactly as given (no case-blind matching), an existing file is
// replaced without a question, and the write is atomic, so a failed export leaves the old
// file. Fails with the create-failure message.
void saveLinesTo(const QString& absolutePath, const Lines& lines);
// The same for a line file already joined (each line followed by CR LF).
void saveBytesTo(const QString& absolutePath, const QByteArray& bytes);

} // namespace store

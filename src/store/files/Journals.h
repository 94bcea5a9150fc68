#pragma once

#include "store/files/SharedFolder.h"
#include "store/formats/Lines.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

namespace store {

namespace journal {
inline const QString Complaints = QStringLiteral("Banner.fil");
inline const QString Ratings = QStringLiteral("Comms.fil");
inline const QString Comments = QStringLiteral("Comments.fil");
inline const QString History = QStringLiteral("History.fil");
inline const QString CommentsHeader = QStringLiteral("Комментарии пользователей данной программы.");
} // namespace journal

// Each under the lock. A record only adds lines at the end of its journal, so it is
// appended (then synced) rather than the journal rewritten; the bytes are those a rewrite of
// the journal read fresh would give. The journal must exist and be readable, as when it was
// loaded first (else the open-failure message, nothing written). stamp is the time stamp
// text. Returns the record's lines (the window's scratch list).

// stamp, target + " был забанен ником " + currentUser, then comment by the line rule.
// Checks "banner.fil", appends to "Banner.fil" (one file, whatever its spelling).
Lines appendComplaint(const SharedFolder& folder, const QString& stamp, const QString& target,
                      const QString& currentUser, const QString& comment);

// stamp + " " + rating, to "Comms.fil".
Lines appendRating(const SharedFolder& folder, const QString& stamp, const QString& rating);

// Adds a comment line; the list is written whole (replaced atomically), as the window's
// list may have been edited, not only added to. loaded is the window's list as loaded (or its header line) and
// loadedIdentity what the file was then (nullopt: it did not exist). When the file is
// unchanged since, loaded + comment is written; when another client changed it, the comment
// is appended to the file as it now stands. Returns what was written.
Lines addComment(const SharedFolder& folder, const Lines& loaded, const std::optional<FileIdentity>& loadedIdentity,
                 const QString& comment);

} // namespace store

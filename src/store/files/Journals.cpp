#include "store/files/Journals.h"

#include "store/files/Append.h"
#include "store/files/Update.h"
#include "store/formats/Codec.h"

namespace store {

namespace {

Lines appendRecord(const SharedFolder& folder, const QString& loadedAs, const QString& writtenAs, Lines record)
{
    const auto held = folder.lock();
    requireReadable(folder, loadedAs);
    folder.appendBytes(writtenAs, joinLines(record));
    return record;
}

} // namespace

Lines appendComplaint(const SharedFolder& folder, const QString& stamp, const QString& target,
                      const QString& currentUser, const QString& comment)
{
    Lines record{encode(stamp), encode(QString(target + QStringLiteral(" был забанен ником ") + currentUser))};
    appendText(record, encode(comment));
    return appendRecord(folder, QStringLiteral("banner.fil"), journal::Complaints, std::move(record));
}

Lines appendRating(const SharedFolder& folder, const QString& stamp, const QString& rating)
{
    return appendRecord(folder, journal::Ratings, journal::Ratings,
                        {encode(QString(stamp + QLatin1Char(' ') + rating))});
}

Lines addComment(const SharedFolder& folder, const Lines& loaded, const std::optional<FileIdentity>& loadedIdentity,
                 const QString& comment)
{
    const auto held = folder.lock();
    const std::optional<FileIdentity> now = folder.identity(journal::Comments);
    // Only a file that stays missing holds no comment to lose; on SMB one is missing for an
    // instant while another host replaces it.
    const bool missing = !now && folder.surelyMissing(journal::Comments);
    Lines lines = (missing || (now && now == loadedIdentity)) ? loaded : folder.load(journal::Comments);
    lines.append(encode(comment));
    // Replaced whole: the window's list may have been edited, not only added to.
    folder.save(journal::Comments, lines);
    return lines;
}

} // namespace store

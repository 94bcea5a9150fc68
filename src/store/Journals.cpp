#include "store/Journals.h"

#include "store/Codec.h"
#include "store/Update.h"

namespace store {

Lines appendComplaint(const SharedFolder& folder, const QString& stamp, const QString& target,
                      const QString& currentUser, const QString& comment)
{
    const auto held = folder.lock();
    // Loaded as "banner.fil" and written as "Banner.fil": one file, whatever its spelling.
    Lines lines = folder.load(QStringLiteral("banner.fil"));
    lines.append(encode(stamp));
    lines.append(encode(QString(target + QStringLiteral(" был забанен ником ") + currentUser)));
    appendText(lines, encode(comment));
    folder.save(journal::Complaints, lines);
    return lines;
}

Lines appendRating(const SharedFolder& folder, const QString& stamp, const QString& rating)
{
    return updateFile(folder, journal::Ratings,
                      [&](Lines& lines) { lines.append(encode(QString(stamp + QLatin1Char(' ') + rating))); });
}

Lines addComment(const SharedFolder& folder, const Lines& loaded,
                 const std::optional<FileIdentity>& loadedIdentity, const QString& comment)
{
    const auto held = folder.lock();
    const std::optional<FileIdentity> now = folder.identity(journal::Comments);
    // Only a file that stays missing holds no comment to lose; on SMB one is missing for an
    // instant while another host replaces it.
    const bool missing = !now && folder.surelyMissing(journal::Comments);
    Lines lines = (missing || (now && now == loadedIdentity)) ? loaded : folder.load(journal::Comments);
    lines.append(encode(comment));
    folder.save(journal::Comments, lines);
    return lines;
}

} // namespace store

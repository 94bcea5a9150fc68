#include "store/files/Export.h"

#include "store/files/ChatLog.h"
#include "store/files/FileIo.h"
#include "store/files/Journals.h"
#include "store/files/SharedFolder.h"

#include <QDir>
#include <QFileInfo>

namespace store {

namespace {

// The path with every link followed as far as the path exists, the rest as given.
QString resolvedPath(const QString& path)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QStringList rest;
    while (!info.exists() && !info.isSymLink()) {
        const QString parent = info.path();
        if (parent == info.filePath())
            break;
        rest.prepend(info.fileName());
        info = QFileInfo(parent);
    }
    QString base = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    for (const QString& part : rest)
        base += QLatin1Char('/') + part;
    return QDir::cleanPath(base);
}

} // namespace

bool isChatsOwnFile(const SharedFolder& folder, const QString& absolutePath)
{
    // A shared folder at a drive's root ("Z:/", a mapped network drive) ends in its separator.
    QString root = resolvedPath(folder.root());
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const QString target = resolvedPath(absolutePath);
    if (!target.startsWith(root, Qt::CaseInsensitive))
        return false;
    const QString below = target.mid(root.size());
    if (below.startsWith(QStringLiteral("users/"), Qt::CaseInsensitive))
        return true;
    for (const QString& own :
         {chatlog::FileName, journal::Complaints, journal::Ratings, journal::Comments, journal::History})
        if (below.compare(own, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void saveLinesTo(const QString& absolutePath, const Lines& lines)
{
    saveBytesTo(absolutePath, joinLines(lines));
}

void saveBytesTo(const QString& absolutePath, const QByteArray& bytes)
{
    // A file of the view's lines under a name of the participant's: written whole, atomically.
    fileio::writeWhole(QFileInfo(absolutePath).absoluteFilePath(), bytes);
}

} // namespace store

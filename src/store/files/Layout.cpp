#include "store/files/Layout.h"

#include "store/Error.h"
#include "store/files/FileIo.h"
#include "store/files/Journals.h"
#include "store/files/Profile.h"
#include "store/files/SharedFolder.h"
#include "store/formats/Codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <iterator>

namespace store::layout {

Lines defaultProfile()
{
    // The guest profile every client works under until its first login: absent, no
    // password (anyone may use it), counters at zero.
    return profile::newProfile(QString(), QStringLiteral("Общая папка чата"), QStringLiteral("default@razeve.chat"),
                               QStringLiteral("Гостевой профиль: под ним работает клиент до первого входа."));
}

Lines historyTexts()
{
    return {
        encode(u"Версия 1.0: первый выпуск. Общий чат в папке, регистрация и вход по паролю."),
        encode(u"Версия 1.5: счёт и звания участников, жалобы и автоматическая блокировка."),
        encode(u"Версия 2.0: быстрые сообщения, смайлики и кнопки действий."),
        encode(u"Версия 2.5: цветовые стили окон и часы времени, проведённого в чате."),
        encode(u"Версия 3.0: окно информации об участнике и администрирование профилей."),
        encode(u"Версия 4.0: история версий с комментариями и сохранение переписки в файл."),
    };
}

namespace {

// Makes the folder at full (absolute) unless a folder is there; a file in its place fails.
bool makeFolder(const QString& full)
{
    const QFileInfo info(full);
    if (info.isDir())
        return false;
    if (info.exists())
        throw StoreError::create(full, systemReason(ENOTDIR));
    errno = 0;
    if (!QDir().mkpath(full))
        throw StoreError::create(full, systemReason(errno ? errno : EACCES));
    return true;
}

} // namespace

QStringList init(const QString& root)
{
    QStringList created;
    const QString absoluteRoot = QDir::cleanPath(QDir(root).absolutePath());
    if (makeFolder(absoluteRoot))
        created.append(QStringLiteral("."));

    const SharedFolder folder(absoluteRoot);
    // Under the clients' lock, so a client starting meanwhile cannot create a file between
    // the existence test and the write (which would then be overwritten).
    const auto held = folder.lock();

    // resolve() finds "users" or "USERS" too: an existing folder in any letter case is kept.
    const bool fresh = makeFolder(folder.resolve(QStringLiteral("Users")));
    if (fresh)
        created.append(QStringLiteral("Users"));

    const struct {
        QString path;
        Lines lines;
    } files[] = {
        {profile::path(QStringLiteral("Default")), defaultProfile()},
        {journal::Ratings, {}},
        {journal::Complaints, {}},
        {journal::History, historyTexts()},
    };
    // In a share in use a file may be missing for an instant while another host replaces it
    // (SMB); writing the initial content then would wipe it. A file missing now is written
    // only if it is still missing after surelyMissing's wait of about a second, one wait for
    // all: each was seen missing before it and is looked at again after it. A folder
    // without Users has no clients yet.
    QList<qsizetype> missing;
    for (qsizetype i = 0; i < qsizetype(std::size(files)); ++i) {
        if (!folder.fileExists(files[i].path))
            missing.append(i);
    }
    QElapsedTimer waited;
    waited.start();
    for (const qsizetype i : missing) {
        const bool waitedEnough = fresh || waited.elapsed() >= 900;
        if (waitedEnough ? folder.fileExists(files[i].path) : !folder.surelyMissing(files[i].path))
            continue;
        folder.save(files[i].path, files[i].lines);
        created.append(files[i].path);
    }
    return created;
}

namespace {

// Sets group and mode of the entry at full when it is a folder (folder true) or a regular
// file, through a descriptor opened without following a link. Returns whether it changed
// anything; false for a link or an entry of another type, and where files have no Unix
// owners (Windows: the share's own rights rule there).
bool giveToGroup(const QString& full, bool folder, unsigned group, unsigned mode)
{
    const auto fail = [&full](int err) {
        return StoreError(
            StoreError::Kind::Create,
            Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "Cannot change the group and mode of \"%1\". %2")),
                     {Text::plain(full), Text::of(systemReason(err))}),
            err);
    };
    const unsigned flags = os::ReadOnly | os::NoFollow | os::NonBlock | (folder ? unsigned(os::FolderOnly) : 0u);
    const fileio::Fd fd(os::openAt(os::CurrentFolder, os::encodeName(full).constData(), flags));
    if (!fd.valid()) {
        const int err = errno;
        if (err == ELOOP || err == ENOTDIR)
            return false;
        throw fail(err);
    }
    os::Stat st;
    bool changed = false;
    int err = 0;
    if (os::statOf(fd.get(), &st) != 0) {
        err = errno;
    } else if (os::hasOwners() && (folder ? os::isFolder(st.mode) : os::isFile(st.mode))) {
        const bool differs = st.gid != group || (st.mode & os::mode::Permissions) != mode;
        if (st.gid != group && os::changeOwner(fd.get(), -1, int(group)) != 0)
            err = errno;
        // chown clears the setgid bit of a folder for a caller that is not root: mode after it.
        else if (differs && os::changeMode(fd.get(), mode) != 0)
            err = errno;
        else
            changed = differs;
    }
    if (err)
        throw fail(err);
    return changed;
}

} // namespace

QStringList shareWithGroup(const QString& root, unsigned group, bool othersRead)
{
    const unsigned folderMode = GroupFolderMode | (othersRead ? OthersReadFolderBits : 0);
    const unsigned fileMode = GroupFileMode | (othersRead ? OthersReadFileBits : 0);
    const QString absoluteRoot = QDir::cleanPath(QDir(root).absolutePath());
    const SharedFolder folder(absoluteRoot);
    const auto held = folder.lock();

    QStringList changed;
    // The shared folder itself may be a link (a mount point): that one is followed.
    {
        const QString target = QFileInfo(absoluteRoot).canonicalFilePath();
        if (giveToGroup(target.isEmpty() ? absoluteRoot : target, true, group, folderMode))
            changed.append(QStringLiteral("."));
    }
    QStringList folders{QString()};
    const QString users = folder.resolve(QStringLiteral("Users"));
    if (giveToGroup(users, true, group, folderMode))
        changed.append(QDir(absoluteRoot).relativeFilePath(users));
    if (QFileInfo(users).isDir() && !QFileInfo(users).isSymLink())
        folders.append(QDir(absoluteRoot).relativeFilePath(users));
    for (const QString& sub : std::as_const(folders)) {
        const QString base = sub.isEmpty() ? absoluteRoot : absoluteRoot + QLatin1Char('/') + sub;
        const QStringList names = QDir(base).entryList(
            {QStringLiteral("*.fil")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
        for (const QString& name : names) {
            if (giveToGroup(base + QLatin1Char('/') + name, false, group, fileMode))
                changed.append(sub.isEmpty() ? name : sub + QLatin1Char('/') + name);
        }
    }
    return changed;
}

} // namespace store::layout

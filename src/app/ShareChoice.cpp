#include "app/ShareChoice.h"

#include "app/Dialogs.h"
#include "store/Check.h"
#include "store/ShareRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace sharechoice {

namespace {

// An error box lists this many findings of the check at most.
constexpr int FindingsShown = 8;

QString absolute(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// Where the dialog opens: the nearest existing folder on the way to the last one named, else home.
QString dialogStart(const QString& last)
{
    QString folder = last.isEmpty() ? QString() : absolute(last);
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        folder = parent == folder ? QString() : parent;
    }
    return folder.isEmpty() ? QDir::homePath() : folder;
}

// Whether a finding keeps this client from working: it is about the folders, the guest
// profile the client works under until its first login, the chat log or a journal it reads
// and writes, or the mount itself. One more participant's profile that cannot be read, a
// leftover temporary file or a group bit touch one file or another member, and the client
// may still chat; razeve-share check tells the administrator about them.
bool stopsThisClient(const store::Finding& finding)
{
    using K = store::Finding::Kind;
    switch (finding.kind) {
    case K::Mount:
    case K::MissingFolder:
    case K::NotAFolder:
        return true;
    case K::MissingFile:
    case K::NotAFile:
    case K::Unreadable:
    case K::OwnAccess:
    case K::Link:
        break;
    default:
        return false;
    }
    const QString& path = finding.path;
    const bool folder = path == QLatin1String(".") || path.compare(QLatin1String("Users"), Qt::CaseInsensitive) == 0;
    const bool guest = path.compare(QLatin1String("Users/Default.fil"), Qt::CaseInsensitive) == 0;
    // The files of the folder itself are the log and the journals; the profiles lie in Users.
    const bool shared = !path.contains(QLatin1Char('/'));
    return folder || guest || shared;
}

} // namespace

QString problemWith(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return QStringLiteral("Папка «%1» не найдена: её удалили, переименовали, или сетевой диск с ней не подключён.")
            .arg(folder);
    if (!info.isDir())
        return QStringLiteral("«%1» — файл, а не папка.").arg(folder);
    if (!store::isSharedFolder(folder))
        return QStringLiteral("В папке «%1» нет общей папки чата (нет файла Users/Default.fil); может быть, сетевой "
                              "диск с ней не подключён. Выберите папку, "
                              "которую администратор подготовил командой razeve-share init.")
            .arg(folder);
    QList<store::Finding> findings = store::check(folder) + store::probeMount(folder);
    findings.removeIf([](const store::Finding& f) { return !stopsThisClient(f); });
    if (findings.isEmpty())
        return {};
    QStringList lines;
    for (qsizetype i = 0; i < findings.size() && i < FindingsShown; ++i)
        lines << store::render(findings[i], folder, store::Language::Russian);
    if (findings.size() > FindingsShown)
        lines << QStringLiteral("… и ещё %1.").arg(findings.size() - FindingsShown);
    return QStringLiteral("В общей папке «%1» этот клиент не сможет работать. Проверка "
                          "(razeve-share check) нашла:\n%2\nПокажите это администратору.")
        .arg(folder, lines.join(QLatin1Char('\n')));
}

bool notifyAttention(const QSettings& settings)
{
    return settings.value(AttentionKey, true).toBool();
}

std::optional<QString> choose(const QString& workingFolder, QSettings& settings, Dialogs& dialogs)
{
    if (store::isSharedFolder(workingFolder))
        return absolute(workingFolder);

    QString last = settings.value(FolderKey).toString();
    if (!last.isEmpty()) {
        const QString problem = problemWith(last);
        if (problem.isEmpty())
            return absolute(last);
        dialogs.error(QStringLiteral("Запомненная общая папка чата не годится.\n") + problem +
                      QStringLiteral("\nВыберите общую папку чата."));
    }
    for (;;) {
        const std::optional<QString> picked = dialogs.chooseFolder(DialogTitle, dialogStart(last));
        if (!picked)
            return std::nullopt;
        const QString folder = absolute(*picked);
        const QString problem = problemWith(folder);
        if (problem.isEmpty()) {
            settings.setValue(FolderKey, folder);
            settings.sync();
            return folder;
        }
        dialogs.error(problem + QStringLiteral("\nВыберите другую папку."));
        last = folder;
    }
}

} // namespace sharechoice

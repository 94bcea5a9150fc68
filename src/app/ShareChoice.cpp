#include "app/ShareChoice.h"

#include "widgets/Dialogs.h"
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

// Findings that keep every client (or this member) from working in the folder. The others
// (a short profile, a leftover temporary file, a group bit) touch one file or another member,
// and the member may still chat; razeve-share check tells the administrator about them.
bool stopsClients(store::Finding::Kind kind)
{
    using K = store::Finding::Kind;
    switch (kind) {
    case K::MissingFolder:
    case K::NotAFolder:
    case K::MissingFile:
    case K::NotAFile:
    case K::Unreadable:
    case K::OwnAccess:
    case K::Link:
        return true;
    default:
        return false;
    }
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
    QList<store::Finding> findings = store::check(folder);
    findings.removeIf([](const store::Finding& f) { return !stopsClients(f.kind); });
    if (findings.isEmpty())
        return {};
    QStringList lines;
    for (qsizetype i = 0; i < findings.size() && i < FindingsShown; ++i)
        lines << findings[i].text(folder);
    if (findings.size() > FindingsShown)
        lines << QStringLiteral("… и ещё %1.").arg(findings.size() - FindingsShown);
    return QStringLiteral("Общая папка «%1» повреждена, клиенты в ней не смогут работать. Проверка "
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

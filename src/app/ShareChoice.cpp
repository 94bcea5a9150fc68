#include "app/ShareChoice.h"

#include "widgets/Dialogs.h"
#include "store/Check.h"
#include "store/ShareRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QCoreApplication>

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
        return QCoreApplication::translate("ShareChoice", "The folder \"%1\" was not found: it was deleted or renamed, "
                                                          "or the network drive holding it is not connected.")
            .arg(folder);
    if (!info.isDir())
        return QCoreApplication::translate("ShareChoice", "\"%1\" is a file, not a folder.").arg(folder);
    if (!store::isSharedFolder(folder))
        return QCoreApplication::translate("ShareChoice", "The folder \"%1\" holds no chat shared folder (there is no "
                                                          "file Users/Default.fil); perhaps the network drive holding "
                                                          "it is not connected. Choose the folder the administrator "
                                                          "prepared with razeve-share init.")
            .arg(folder);
    QList<store::Finding> findings = store::check(folder);
    findings.removeIf([](const store::Finding& f) { return !stopsClients(f.kind); });
    if (findings.isEmpty())
        return {};
    QStringList lines;
    for (qsizetype i = 0; i < findings.size() && i < FindingsShown; ++i)
        lines << findings[i].text(folder);
    if (findings.size() > FindingsShown)
        lines << QCoreApplication::translate("ShareChoice", "… and %1 more.").arg(findings.size() - FindingsShown);
    return QCoreApplication::translate("ShareChoice", "The shared folder \"%1\" is damaged, clients cannot work in it. "
                                                      "The check (razeve-share check) found:\n%2\nShow this to the "
                                                      "administrator.")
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
        dialogs.error(QCoreApplication::translate("ShareChoice", "The remembered chat shared folder cannot be used.\n") + problem +
                      QCoreApplication::translate("ShareChoice", "\nChoose the chat shared folder."));
    }
    for (;;) {
        const std::optional<QString> picked = dialogs.chooseFolder(
            QCoreApplication::translate("ShareChoice", "Choose the chat shared folder"), dialogStart(last));
        if (!picked)
            return std::nullopt;
        const QString folder = absolute(*picked);
        const QString problem = problemWith(folder);
        if (problem.isEmpty()) {
            settings.setValue(FolderKey, folder);
            settings.sync();
            return folder;
        }
        dialogs.error(problem + QCoreApplication::translate("ShareChoice", "\nChoose another folder."));
        last = folder;
    }
}

} // namespace sharechoice

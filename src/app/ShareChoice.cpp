#include "app/ShareChoice.h"

#include "store/Check.h"
#include "store/ShareRoot.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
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
    // Not the lock: a step of another client holding it now stops nothing, and the watch would
    // keep this window waiting.
    QList<store::Finding> findings = store::check(folder, QDateTime::currentDateTimeUtc(),
                                                  std::chrono::milliseconds(0)) +
                                     store::probeMount(folder);
    findings.removeIf([](const store::Finding& f) { return !stopsThisClient(f); });
    if (findings.isEmpty())
        return {};
    QStringList lines;
    for (qsizetype i = 0; i < findings.size() && i < FindingsShown; ++i)
        lines << store::render(findings[i], folder, store::Language::Russian);
    if (findings.size() > FindingsShown)
        lines << QCoreApplication::translate("ShareChoice", "… and %1 more.").arg(findings.size() - FindingsShown);
    return QCoreApplication::translate("ShareChoice",
                                       "This client cannot work in the shared folder \"%1\". The check "
                                       "(razeve-share check) found:\n%2\nShow this to the administrator.")
        .arg(folder, lines.join(QLatin1Char('\n')));
}

bool notifyAttention(const QSettings& settings)
{
    return settings.value(AttentionKey, true).toBool();
}

bool desktopNotices(const QSettings& settings)
{
    return settings.value(DesktopKey, true).toBool();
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
        dialogs.error(
            QCoreApplication::translate("ShareChoice", "The remembered chat shared folder cannot be used.\n") +
            problem + QCoreApplication::translate("ShareChoice", "\nChoose the chat shared folder."));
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

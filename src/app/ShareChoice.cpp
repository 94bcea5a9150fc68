#include "app/ShareChoice.h"

#include "store/check/Check.h"
#include "store/files/ShareRoot.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>

namespace sharechoice {

namespace {

// An error box lists this many findings of the check at most.
constexpr int FindingsShown = 8;

QString absolute(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// A folder as the member's system writes it: C:\Chat, \\server\share\chat on Windows.
QString shown(const QString& folder)
{
    return QDir::toNativeSeparators(folder);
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

// Whether a path of a finding is the shared folder itself or its Users folder.
bool isFolderPath(const QString& path)
{
    return path == QLatin1String(".") || path.compare(QLatin1String("Users"), Qt::CaseInsensitive) == 0;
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
    const bool guest = path.compare(QLatin1String("Users/Default.fil"), Qt::CaseInsensitive) == 0;
    // The files of the folder itself are the log and the journals; the profiles lie in Users.
    const bool shared = !path.contains(QLatin1Char('/'));
    return isFolderPath(path) || guest || shared;
}

// Whether a finding says that this account may not list or enter the folder or its Users.
bool keepsThisAccountOut(const store::Finding& finding)
{
    using K = store::Finding::Kind;
    return (finding.kind == K::OwnAccess || finding.kind == K::Unreadable) && isFolderPath(finding.path);
}

bool enterable(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isReadable() && info.isExecutable();
}

// Whether this account may not list or enter the folder or a Users folder in it (any letter
// case): a chat folder then looks like none.
bool lockedOut(const QString& folder)
{
    if (!enterable(folder))
        return true;
    const QStringList users = QDir(folder).entryList({QStringLiteral("Users")}, QDir::Dirs | QDir::NoDotAndDotDot);
    return std::any_of(users.cbegin(), users.cend(),
                       [&](const QString& name) { return !enterable(folder + QLatin1Char('/') + name); });
}

Choice worksIn(const QString& folder)
{
    Choice choice;
    choice.folder = folder;
    return choice;
}

// The error box's text for findings of the check.
QString cannotWork(const QString& folder, const QList<store::Finding>& findings)
{
    QStringList lines;
    for (qsizetype i = 0; i < findings.size() && i < FindingsShown; ++i)
        lines << store::render(findings[i], folder, store::Language::Russian);
    if (findings.size() > FindingsShown)
        lines << QCoreApplication::translate("ShareChoice", "… and %1 more.").arg(findings.size() - FindingsShown);
    return QCoreApplication::translate("ShareChoice",
                                       "This client cannot work in the shared folder \"%1\". The check "
                                       "(razeve-share check) found:\n%2\nShow this to the administrator.")
        .arg(shown(folder), lines.join(QLatin1Char('\n')));
}

} // namespace

QString problemWith(const QString& folder, MountProbe probe)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return QCoreApplication::translate("ShareChoice", "The folder \"%1\" was not found: it was deleted or renamed, "
                                                          "or the network drive holding it is not connected.")
            .arg(shown(folder));
    if (!info.isDir())
        return QCoreApplication::translate("ShareChoice", "\"%1\" is a file, not a folder.").arg(shown(folder));
    // Not the lock: a step of another client holding it now stops nothing, and the watch would
    // keep this window waiting.
    const auto checked = [&] {
        // Of the chat log its start: a large log read whole over a slow link would keep the
        // window from showing (razeve-share check reads it whole).
        constexpr qint64 LogPart = 64 * 1024;
        return store::check(folder, QDateTime::currentDateTimeUtc(), std::chrono::milliseconds(0), LogPart);
    };
    if (!store::isSharedFolder(folder)) {
        // A folder this account may not enter is told as the check tells it (whose it is, its
        // mode, what to ask for), not as a folder without a chat.
        QList<store::Finding> findings = lockedOut(folder) ? checked() : QList<store::Finding>();
        findings.removeIf([](const store::Finding& f) { return !keepsThisAccountOut(f); });
        if (!findings.isEmpty())
            return cannotWork(folder, findings);
        return QCoreApplication::translate("ShareChoice", "The folder \"%1\" holds no chat shared folder (there is no "
                                                          "file Users/Default.fil); perhaps the network drive holding "
                                                          "it is not connected. Choose the folder the administrator "
                                                          "prepared with razeve-share init.")
            .arg(shown(folder));
    }
    QList<store::Finding> findings = checked() + probe(folder);
    findings.removeIf([](const store::Finding& f) { return !stopsThisClient(f); });
    return findings.isEmpty() ? QString() : cannotWork(folder, findings);
}

bool notifyAttention(const QSettings& settings)
{
    return settings.value(AttentionKey, true).toBool();
}

bool desktopNotices(const QSettings& settings)
{
    return settings.value(DesktopKey, true).toBool();
}

Choice choose(const QString& given, const QString& workingFolder, QSettings& settings, Dialogs& dialogs,
              MountProbe probe)
{
    // The folder named on the command line or by where the client was started: that one or none.
    const QString named = !given.isEmpty() ? given : store::isSharedFolder(workingFolder) ? workingFolder : QString();
    if (!named.isEmpty()) {
        const QString folder = absolute(named);
        const QString problem = problemWith(folder, probe);
        if (problem.isEmpty())
            return worksIn(folder);
        dialogs.error(problem);
        return {QString(), true, problem};
    }

    QString last = settings.value(FolderKey).toString();
    if (!last.isEmpty()) {
        const QString problem = problemWith(last, probe);
        if (problem.isEmpty())
            return worksIn(absolute(last));
        dialogs.error(
            QCoreApplication::translate("ShareChoice", "The remembered chat shared folder cannot be used.\n") +
            problem + QCoreApplication::translate("ShareChoice", "\nChoose the chat shared folder."));
    }
    for (;;) {
        const std::optional<QString> picked = dialogs.chooseFolder(
            QCoreApplication::translate("ShareChoice", "Choose the chat shared folder"), dialogStart(last));
        if (!picked)
            return {};
        const QString folder = absolute(*picked);
        const QString problem = problemWith(folder, probe);
        if (problem.isEmpty()) {
            settings.setValue(FolderKey, folder);
            settings.sync();
            return worksIn(folder);
        }
        dialogs.error(problem + QCoreApplication::translate("ShareChoice", "\nChoose another folder."));
        last = folder;
    }
}

} // namespace sharechoice

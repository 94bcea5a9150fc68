// What every command prints through: the streams, usage errors and the findings' report.

#include "Commands.h"

#include "store/platform/Os.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace share {

namespace {

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

} // namespace

void printOut(const QString& text)
{
    print(stdout, text);
}

void printErr(const QString& text)
{
    print(stderr, text);
}

int usageError(const QString& message)
{
    printErr(QStringLiteral("razeve-share: ") + message);
    printErr(ShareText::tr("Run \"razeve-share --help\" for the commands."));
    return ExitUsage;
}

bool isHelp(const QString& arg)
{
    return arg == QLatin1String("--help") || arg == QLatin1String("-h");
}

store::Language language()
{
    static const store::Language chosen = store::systemLanguage();
    return chosen;
}

namespace {

int report(const QString& dir, const QList<store::Finding>& findings)
{
    for (const store::Finding& finding : findings)
        printOut(store::render(finding, dir, language()));
    if (findings.isEmpty()) {
        printOut(ShareText::tr("%1: no problems found.").arg(dir));
        return ExitOk;
    }
    printOut(ShareText::tr("%1: %2 problem(s) found.").arg(dir).arg(findings.size()));
    return ExitFailed;
}

QList<store::Finding> setupFindings(const QString& dir)
{
    namespace os = store::os;
    os::Stat st;
    if (os::statAt(os::CurrentFolder, os::encodeName(QDir(dir).absolutePath()).constData(), &st, 0) != 0 ||
        !os::isFolder(st.mode))
        return {};
    if (!os::hasOwners()) {
        // Windows: the share's rights decide who may do what, and no file has a Unix owner, group or mode.
        printOut(ShareText::tr("Unix modes, owners and groups are not checked here: on this system the share's own "
                               "access rights decide, and the check tries what this account may read and write."));
        return {};
    }
    const bool forGroup = (st.mode & (os::mode::GroupWrite | os::mode::SetGid)) != 0;
    // On a network or FUSE mount owners are the mount's (smbnetfs shows all as the mounting
    // account's), and the server decides who may write: nothing to tell from them here.
    if (store::isNetworkOrFuse(store::fileSystemType(dir)))
        return {};
    if (!forGroup && st.uid == 0) {
        // Root's own folder on a local disk: only root could write it, whatever check finds inside.
        const QString mode = QString::asprintf("%04o", st.mode & os::mode::Permissions);
        return {store::Finding{store::Finding::Kind::Setup,
                               store::Finding::Message::RootOnly,
                               QStringLiteral("."),
                               {{store::Finding::Arg::Type::Plain, mode, 0}}}};
    }
    if (os::userId() == 0) {
        // Root may do what members may not: say whose access the check stands for.
        if (forGroup && store::groupSort(st.gid) == store::GroupSort::Shareable) {
            const QStringList members = store::groupMembers(st.gid);
            printOut(
                ShareText::tr(
                    "Checked as root for the folder's group %1 (its members: %2): what the group may read and write.")
                    .arg(store::groupName(st.gid),
                         members.isEmpty() ? ShareText::tr("none yet") : members.join(QStringLiteral(", "))));
        } else if (!forGroup) {
            printOut(
                ShareText::tr("Checked as root: the folder is shared with no group, so only its owner %1 can use it.")
                    .arg(store::userName(st.uid)));
        }
    }
    return {};
}

} // namespace

int checkAndReport(const QString& dir)
{
    QList<store::Finding> findings = setupFindings(dir);
    findings += store::check(dir);
    findings += store::probeMount(dir);
    return report(dir, findings);
}

} // namespace share

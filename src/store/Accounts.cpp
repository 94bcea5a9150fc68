// The groups and accounts of this machine, as the check's advice needs them: which group
// a chat may be shared in, and who is in it.

#include "store/Check.h"

#include <QFile>
#include <QSet>
#include <grp.h>
#include <pwd.h>

namespace store {

QString groupName(unsigned gid)
{
    const struct group* entry = ::getgrgid(gid_t(gid));
    return entry ? QFile::decodeName(entry->gr_name) : QString::number(gid);
}

QString userName(unsigned uid)
{
    const struct passwd* entry = ::getpwuid(uid_t(uid));
    return entry ? QFile::decodeName(entry->pw_name) : QString::number(uid);
}

GroupSort groupSort(unsigned gid, QString* owner)
{
    // Debian gives ordinary accounts and groups ids from 1000 (GID_MIN of login.defs); below
    // are root's and the system's groups (adm, users, staff …), each with work of its own.
    constexpr unsigned FirstOrdinaryId = 1000;
    if (gid == 0)
        return GroupSort::Root;
    const struct group* entry = ::getgrgid(gid_t(gid));
    if (entry) {
        // A private group: named like an account whose primary group it is.
        const struct passwd* account = ::getpwnam(entry->gr_name);
        if (account && account->pw_gid == gid_t(gid)) {
            if (owner)
                *owner = QFile::decodeName(account->pw_name);
            return GroupSort::Private;
        }
    }
    return gid < FirstOrdinaryId ? GroupSort::System : GroupSort::Shareable;
}

QStringList groupMembers(unsigned gid)
{
    QSet<QString> names;
    if (const struct group* entry = ::getgrgid(gid_t(gid))) {
        for (char** member = entry->gr_mem; member && *member; ++member)
            names.insert(QFile::decodeName(*member));
    }
    ::setpwent();
    while (const struct passwd* account = ::getpwent()) {
        if (account->pw_gid == gid_t(gid))
            names.insert(QFile::decodeName(account->pw_name));
    }
    ::endpwent();
    QStringList out(names.cbegin(), names.cend());
    out.sort();
    return out;
}

} // namespace store

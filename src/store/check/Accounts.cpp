// The groups and accounts of this machine, as the check's advice needs them: which group
// a chat may be shared in, and who is in it.

#include "store/check/Check.h"
#include "store/platform/Os.h"

#include <QSet>

namespace store {

QString groupName(unsigned gid)
{
    const QString name = os::groupName(gid);
    return name.isEmpty() ? QString::number(gid) : name;
}

QString userName(unsigned uid)
{
    const QString name = os::userName(uid);
    return name.isEmpty() ? QString::number(uid) : name;
}

GroupSort groupSort(unsigned gid, QString* owner)
{
    // Debian gives ordinary accounts and groups ids from 1000 (GID_MIN of login.defs); below
    // are root's and the system's groups (adm, users, staff …), each with work of its own.
    constexpr unsigned FirstOrdinaryId = 1000;
    if (gid == 0)
        return GroupSort::Root;
    const QString name = os::groupName(gid);
    if (!name.isEmpty()) {
        // A private group: named like an account whose primary group it is.
        const int account = os::userIdOf(name);
        if (account >= 0 && os::primaryGroupOf(unsigned(account)) == int(gid)) {
            if (owner)
                *owner = os::userName(unsigned(account));
            return GroupSort::Private;
        }
    }
    return gid < FirstOrdinaryId ? GroupSort::System : GroupSort::Shareable;
}

QStringList groupMembers(unsigned gid)
{
    QSet<QString> names;
    for (const unsigned uid : os::groupMembers(gid))
        names.insert(userName(uid));
    QStringList out(names.cbegin(), names.cend());
    out.sort();
    return out;
}

} // namespace store

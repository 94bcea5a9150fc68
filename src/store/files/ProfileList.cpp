#include "store/files/ProfileList.h"

#include "store/files/FileIo.h"
#include "store/files/SharedFolder.h"

#include <algorithm>

namespace store {

namespace listing {

namespace {

// Code points rather than UTF-16 units, so that "?" takes a character outside the basic plane
// whole, not half a surrogate pair.
QList<uint> folded(const QString& text)
{
    QList<uint> out = text.toUcs4();
    for (uint& c : out)
        c = QChar::toCaseFolded(c);
    return out;
}

// Whether the folder part of a listing pattern stays inside the shared folder.
bool staysInside(const QString& folderPart)
{
    if (folderPart.startsWith(QLatin1Char('/')) || folderPart.startsWith(QLatin1Char('\\')))
        return false;
    QString normal = folderPart;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = normal.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A part must equal ".." to be refused, so "a..b" passes, while a colon is refused anywhere in
    // a part.
    return std::none_of(parts.begin(), parts.end(), [](const QString& part) {
        return part == QLatin1String("..") || part.contains(QLatin1Char(':'));
    });
}

} // namespace

bool matchesWildcard(const QString& name, const QString& pattern)
{
    const QList<uint> n = folded(name);
    const QList<uint> p = folded(pattern);
    // Greedy match with one backtrack point: the last "*" and where its run would end.
    qsizetype i = 0, j = 0, star = -1, resume = 0;
    while (i < n.size()) {
        if (j < p.size() && p[j] == U'*') {
            star = j++;
            resume = i;
        } else if (j < p.size() && (p[j] == U'?' || p[j] == n[i])) {
            ++i;
            ++j;
        } else if (star >= 0) {
            j = star + 1;
            i = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over match an empty run: "a" fits "a**".
    while (j < p.size() && p[j] == U'*')
        ++j;
    return j == p.size();
}

void sortByName(QStringList& names)
{
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int blind = a.compare(b, Qt::CaseInsensitive);
        return blind != 0 ? blind < 0 : a < b;
    });
}

QStringList files(const SharedFolder& folder, const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString folderPart = cut < 0 ? QString() : path.left(cut);
    const QString pattern = path.mid(cut + 1);
    // The check gets the separator too: for "/x" the folder part alone would be empty and pass as
    // the shared folder itself.
    if (pattern.isEmpty() || (cut >= 0 && !staysInside(path.left(cut + 1))))
        return {};

    // The folder reached without following a link below the shared folder, and of its
    // entries only regular files: a link is never listed, nor what lies behind one.
    QStringList parts =
        folder.resolve(folderPart).mid(folder.root().size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The dot takes the place of a file name, so that the place's descriptor is the listed folder
    // and not its parent.
    parts.append(QStringLiteral("."));
    const fileio::Place place = fileio::placeBelow(folder.root(), parts);
    QList<QByteArray> entries;
    if (!place.dir.valid() || !os::listNames(place.dir.get(), entries))
        return {};
    QStringList names;
    for (const QByteArray& entry : std::as_const(entries)) {
        const QString name = os::decodeName(entry);
        os::Stat st;
        if (name.startsWith(SharedFolder::lockFileName()))
            continue;
        // An entry removed since the names were read fails its stat and is left out.
        if (os::statAt(place.dir.get(), entry.constData(), &st, os::StatNoFollow) != 0 || !os::isFile(st.mode))
            continue;
        if (matchesWildcard(name, pattern))
            names.append(name);
    }
    sortByName(names);
    return names;
}

} // namespace listing

void Listing::start(const SharedFolder& folder, const QString& path)
{
    m_entries = listing::files(folder, path);
    m_next = 0;
}

std::optional<QString> Listing::advance()
{
    if (m_next >= m_entries.size())
        return std::nullopt;
    return m_entries.at(m_next++);
}

} // namespace store

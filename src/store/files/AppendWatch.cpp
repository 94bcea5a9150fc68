#include "store/files/AppendWatch.h"

#include "store/files/FileIo.h"
#include "store/lock/FolderLock.h"

#include <algorithm>
#include <set>

namespace store {

namespace {

// The first bytes of a file that tell a replace (the chat cleared) from a late write over its
// end: a late write goes where the file ended, after them, unless the file was nearly empty.
constexpr qint64 HeadSize = 16;
// How long a file that looks unchanged is taken for it without a read.
constexpr auto ReadAgainAfter = std::chrono::seconds(5);

// The file as one look saw it: its identity, its first head bytes, its bytes from from on.
struct Seen {
    FileIdentity identity;
    QByteArray head;
    QByteArray tail;
};

std::optional<Seen> lookAt(const SharedFolder& folder, const QString& path, qint64 headSize, qint64 from)
{
    fileio::Fd fd(folder.openReadOnly(path));
    os::Stat st;
    if (!fd.valid() || folder.statOpened(fd.get(), &st) != 0 || !os::isFile(st.mode))
        return std::nullopt; // missing for an instant (a replace on SMB), or away: the next look
    Seen seen;
    seen.identity = fileio::identityOf(st);
    if ((headSize > 0 && !fileio::readAt(fd.get(), 0, headSize, seen.head)) ||
        !fileio::readToEnd(fd.get(), from, qint64(st.size), seen.tail))
        return std::nullopt;
    return seen;
}

// Where the rest of a block starts that another client's late write covered the start of:
// there holds what the file has at the block's place now. The covered part is where there
// differs from bytes (a late write covers a block from its start on, as it went where the
// file ended before); the rest starts at the first line that starts after it. -1 where
// nothing of the block is left, or the file is shorter.
qsizetype restOf(QByteArrayView bytes, QByteArrayView there)
{
    const qsizetype n = bytes.size();
    if (there.size() != n)
        return -1;
    qsizetype q = n;
    while (q > 0 && bytes[q - 1] == there[q - 1])
        --q;
    while (q < n && q > 0 && there[q - 1] != '\n')
        ++q;
    return q < n ? q : -1;
}

// The bytes as blank lines: each byte but the line ends a blank.
QByteArray blanked(QByteArrayView bytes)
{
    QByteArray out = bytes.toByteArray();
    for (char& c : out)
        if (c != '\r' && c != '\n')
            c = ' ';
    return out;
}

} // namespace

void AppendWatch::blankRest(const SharedFolder& folder, const QString& path, qint64 at, const QByteArray& rest)
{
    const QByteArray blank = blanked(rest);
    if (blank == rest)
        return;
    fileio::Fd fd(folder.openForUpdate(path));
    QByteArray now;
    if (!fd.valid() || !fileio::readAt(fd.get(), at, rest.size(), now) || now != rest)
        return; // not what it was: left as it is
    const WriteFence fence(folder.heldLock());
    checkWriteFence();
    if (fileio::writeAt(fd.get(), at, blank))
        fileio::bestEffort(fileio::syncFile(fd.get()));
}

void AppendWatch::note(const QString& path, qint64 at, const QByteArray& bytes)
{
    if (bytes.isEmpty() || at < 0)
        return;
    File& file = m_files[path];
    const auto after = std::upper_bound(file.receipts.begin(), file.receipts.end(), at,
                                        [](qint64 place, const Receipt& r) { return place < r.at; });
    file.receipts.insert(after, Receipt{at, bytes, Clock::now()});
    // What this client appended changed the file: the next look reads it.
    file.unchanged.reset();
}

std::vector<qint64> AppendWatch::places(const QList<Receipt>& receipts, QByteArrayView tail, qint64 from)
{
    std::vector<qint64> found(size_t(receipts.size()), -1);
    std::set<qint64> taken; // a place holds one receipt's bytes, also where two are alike
    const auto holds = [&](qint64 at, const QByteArray& bytes) {
        return at >= from && at - from + bytes.size() <= tail.size() &&
               tail.sliced(qsizetype(at - from), bytes.size()) == bytes;
    };
    // Each at its own place first: a block alike to one covered before it is not taken for it.
    for (qsizetype k = 0; k < receipts.size(); ++k) {
        if (holds(receipts[k].at, receipts[k].bytes)) {
            found[size_t(k)] = receipts[k].at;
            taken.insert(receipts[k].at);
        }
    }
    for (qsizetype k = 0; k < receipts.size(); ++k) {
        const Receipt& r = receipts[k];
        for (qint64 at = r.at; found[size_t(k)] < 0 && at >= from && at - from <= tail.size() - r.bytes.size();) {
            const qsizetype i = tail.indexOf(r.bytes, qsizetype(at - from));
            if (i < 0)
                break;
            if (!taken.count(from + i)) {
                found[size_t(k)] = from + i;
                taken.insert(from + i);
            }
            at = from + i + 1;
        }
    }
    return found;
}

int AppendWatch::keep(const SharedFolder& folder, std::chrono::milliseconds keptFor)
{
    int again = 0;
    const QStringList paths = m_files.keys();
    for (const QString& path : paths) {
        try {
            again += keepFile(folder, path);
        } catch (const StoreError&) {
            // The lock busy, the share away: the next look tries again.
        }
        const auto it = m_files.find(path);
        if (it == m_files.end())
            continue;
        const Clock::time_point oldest = Clock::now() - keptFor;
        it->receipts.removeIf([oldest](const Receipt& r) { return r.made < oldest; });
        if (it->receipts.isEmpty())
            m_files.erase(it);
    }
    return again;
}

int AppendWatch::keepFile(const SharedFolder& folder, const QString& path)
{
    File* file = &m_files[path];
    if (file->receipts.isEmpty())
        return 0;
    // Unchanged: the same size and time stamp (a FUSE share may number a file anew at each
    // lookup). A share may set a written file's time only a moment later (Samba delays it
    // while the file is open): the file is read again now and then all the same.
    if (file->unchanged && Clock::now() - file->readAt < ReadAgainAfter) {
        os::Stat st;
        if (folder.statEntry(path, &st) == 0) {
            const FileIdentity now = fileio::identityOf(st);
            if (now.size == file->unchanged->size && now.mtimeNs == file->unchanged->mtimeNs)
                return 0;
        }
    }
    // What this look finds missing, judged once more under the lock, where nobody appends.
    std::optional<SharedFolder::Lock> held;
    for (;;) {
        const qint64 from = file->receipts.front().at;
        const qint64 headSize = file->head ? file->head->size() : qMin(HeadSize, from);
        const std::optional<Seen> seen = lookAt(folder, path, headSize, from);
        if (!seen)
            return 0;
        if (!file->head) {
            file->head = seen->head;
        } else if (seen->head != *file->head) {
            m_files.remove(path); // replaced: what it held is gone on purpose
            return 0;
        }
        const std::vector<qint64> found = places(file->receipts, seen->tail, from);
        QList<Receipt> kept;
        QList<Receipt> covered;
        for (qsizetype i = 0; i < file->receipts.size(); ++i) {
            Receipt r = file->receipts[i];
            r.at = found[size_t(i)] >= 0 ? found[size_t(i)] : r.at;
            (found[size_t(i)] >= 0 ? kept : covered).append(std::move(r));
        }
        std::stable_sort(kept.begin(), kept.end(), [](const Receipt& a, const Receipt& b) { return a.at < b.at; });
        if (covered.isEmpty()) {
            file->receipts = std::move(kept);
            file->unchanged = seen->identity;
            file->readAt = Clock::now();
            return 0;
        }
        if (!held) {
            held.emplace(folder.lock());
            file = &m_files[path];
            continue;
        }
        file->receipts = std::move(kept);
        file->unchanged.reset();
        // What is left of a block whose start was covered would show its text twice, once
        // it is appended again: it becomes blank lines, its line ends kept (the file's size
        // and every other byte stay as they are).
        for (const Receipt& r : covered) {
            const qint64 pos = r.at - from;
            if (pos < 0 || pos + r.bytes.size() > seen->tail.size())
                continue;
            const qsizetype rest = restOf(r.bytes, QByteArrayView(seen->tail).sliced(pos, r.bytes.size()));
            if (rest > 0)
                blankRest(folder, path, r.at + rest, r.bytes.sliced(rest));
        }
        // Appended again as it was; the append notes its new place. Those not appended (a
        // failure) are noted again where they were: the next look finds one that landed after
        // that place, and appends the others.
        int again = 0;
        for (qsizetype i = 0; i < covered.size(); ++i) {
            try {
                folder.appendBytes(path, covered[i].bytes);
                ++again;
            } catch (const StoreError&) {
                for (qsizetype k = i; k < covered.size(); ++k)
                    note(path, covered[k].at, covered[k].bytes);
                throw;
            }
        }
        return again;
    }
}

StoreError lateAppend(const QString& fullPath, qint64 heldMs, bool there)
{
    const Text held = Text::plain(QString::number(double(heldMs) / 1000.0, 'f', 1));
    if (there)
        return StoreError(StoreError::Kind::Create,
                          Text::of(QStringLiteral(QT_TRANSLATE_NOOP(
                                       "store", "What was added to the file \"%1\" is in it, but it landed late: the "
                                                "share held the write up for %2 s, and meanwhile this client's hold "
                                                "of the shared folder passed to another client. What that client "
                                                "added at the same place it adds again; do not repeat it")),
                                   {Text::plain(fullPath), held}));
    return StoreError(StoreError::Kind::Create,
                      Text::of(QStringLiteral(QT_TRANSLATE_NOOP(
                                   "store", "The write to the file \"%1\" landed late: the share held it up for %2 s, "
                                            "and meanwhile this client's hold of the shared folder passed to another "
                                            "client. What was added may be in the file already, do not repeat it")),
                               {Text::plain(fullPath), held}));
}

} // namespace store

namespace store {

int SharedFolder::keepAppendsWhole() const
{
    // A late write lands once its network lets it go: kept for many stale times.
    constexpr int KeptForStaleTimes = 12;
    if (!m_watch || m_watch->empty())
        return 0;
    return m_watch->keep(*this, KeptForStaleTimes * staleLockTime());
}

} // namespace store

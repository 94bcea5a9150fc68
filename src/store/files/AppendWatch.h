#pragma once

// What a client appended lately where the share writes at the client's offset (internal to
// the store).

#include "store/Error.h"
#include "store/files/SharedFolder.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

namespace store {

// On SMB a write goes to the offset the client gives: the end of the file as the writer saw it
// before its fence. A holder whose write the network held up past the stale time (its lock
// taken over meanwhile) lands it there, over what the next holders appended since, which those
// clients had reported written. So a client keeps what it appended for a while, and its ticks
// make sure each block is still in the file where it wrote it, or after that place (an append
// made again that may have landed); one that another's late write covered is appended again,
// once, as it was; what the late write left of a block it covered only the start of becomes
// blank lines, so that its text is not shown twice. A file whose first bytes changed was replaced (the chat cleared):
// what it held is gone on purpose and is not written again.
class AppendWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Receipt {
        qint64 at = 0; // where bytes start in the file
        QByteArray bytes;
        Clock::time_point made;
    };

    // bytes were appended at offset at of the file at path (relative to the shared folder).
    void note(const QString& path, qint64 at, const QByteArray& bytes);
    bool empty() const { return m_files.isEmpty(); }
    // Looks at each file with receipts (one fstatat while it is unchanged since the last look,
    // a read every few seconds)
    // and appends again, under the lock, what another client's write covered; receipts older
    // than keptFor are dropped after that look. Returns how many blocks were appended again.
    // A file that cannot be looked at now keeps its receipts for the next call.
    int keep(const SharedFolder& folder, std::chrono::milliseconds keptFor);

    // Where each receipt's bytes are in the file, given its bytes from offset from on (tail):
    // at the receipt's own place, else the first place after it that no receipt before it
    // took; -1 where they are nowhere at or after it. receipts are in the order of their places.
    static std::vector<qint64> places(const QList<Receipt>& receipts, QByteArrayView tail, qint64 from);

private:
    struct File {
        QList<Receipt> receipts;               // in the order of their places
        std::optional<QByteArray> head;        // the first bytes, before every receipt's place
        std::optional<FileIdentity> unchanged; // the file as the last look found all in it
        Clock::time_point readAt;              // when that look read it
    };
    // One file's look; how many blocks it appended again.
    int keepFile(const SharedFolder& folder, const QString& path);
    // Under the lock: rest, at at of the file, made blank lines where the file still holds it.
    static void blankRest(const SharedFolder& folder, const QString& path, qint64 at, const QByteArray& rest);
    QHash<QString, File> m_files;
};

// The failure of an append that landed after this client's hold of the lock may have passed to
// another client (the share held the write up heldMs): the bytes are in the file (there says
// whether they were found where they went), but they may stand where that client appended.
StoreError lateAppend(const QString& fullPath, qint64 heldMs, bool there);

} // namespace store

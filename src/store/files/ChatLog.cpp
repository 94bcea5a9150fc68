#include "store/files/ChatLog.h"

#include "store/Error.h"
#include "store/files/FileIo.h"
#include "store/files/Profile.h"
#include "store/files/Update.h"
#include "store/formats/Codec.h"

#include "store/formats/LogText.h"

#include <QFile>
#include <QVarLengthArray>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace store {

namespace chatlog {

Lines messageBlock(const QString& nick, const QString& text)
{
    return {encode(QString(QStringLiteral("---") + nick + QStringLiteral("---"))), encode(text), QByteArray(" ")};
}

std::optional<Said> firstSaid(QByteArrayView bytes)
{
    const Lines lines = splitLines(bytes);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // A nick line, "---" + nick + "---", with the text on the next line.
        if (line.size() >= 6 && line.startsWith("---") && line.endsWith("---") && i + 1 < lines.size())
            return Said{decode(QByteArrayView(line).sliced(3, line.size() - 6)), decode(lines[i + 1])};
        if (!line.trimmed().isEmpty())
            return Said{QString(), decode(line)};
    }
    return std::nullopt;
}

QByteArray nickAnnouncement(const QString& previousNick, const QString& nick)
{
    return encode(QString(previousNick + QStringLiteral(" вошел как ") + nick));
}

QByteArray helpRequest(const QString& nick)
{
    return encode(QString(nick + QStringLiteral(" запросил помощь в работе с программой")));
}

QByteArray complaintNotice(const QString& target, const QString& currentUser)
{
    return encode(QString(target + QStringLiteral(" был забанен собеседником с ником ") + currentUser));
}

} // namespace chatlog

namespace {

// The send under the lock; mark tells how far it got.
void sendLocked(const SharedFolder& folder, const QString& currentUser, const QString& nick, const QString& text,
                Lines& profileBuffer, const std::function<void(SendProgress)>& mark, const ChatLogFollower* seen);

// What a send says when its message is in the log and its profile was not raised.
Text writtenNotCounted()
{
    return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "The message was written, but the count of messages "
                                                              "written in the profile was not raised; do not send "
                                                              "it again")));
}

} // namespace

void sendMessage(const SharedFolder& folder, const QString& currentUser, const QString& nick, const QString& text,
                 Lines& profileBuffer, SendProgress* progress, const ChatLogFollower* seen)
{
    SendProgress reached = SendProgress::Nothing;
    const auto mark = [progress, &reached](SendProgress p) {
        reached = p;
        if (progress)
            *progress = p;
    };
    mark(SendProgress::Nothing);
    try {
        sendLocked(folder, currentUser, nick, text, profileBuffer, mark, seen);
    } catch (const StoreError& error) {
        // A share that stops answering before anything of the message landed (a server down,
        // a cut link) names the file it failed on, a profile as often as the log: the box says
        // first that the message itself was not sent.
        if (!error.shareUnreachable() || (reached != SendProgress::Nothing && reached != SendProgress::BlockReady))
            throw;
        throw StoreError::afterWrites(
            Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "The message was not sent, the shared folder did not "
                                                               "answer; it stays in the message line, send it again "
                                                               "once the folder answers"))),
            error);
    }
}

namespace {

void sendLocked(const SharedFolder& folder, const QString& currentUser, const QString& nick, const QString& text,
                Lines& profileBuffer, const std::function<void(SendProgress)>& mark, const ChatLogFollower* seen)
{
    const auto held = folder.lock();
    // Sending used to load the log first; it still fails where that load failed, before the
    // profile is read. The log is opened for the append at once, and the profile read while
    // it is open: on a slow link the open and the lock's fence go on meanwhile. Where the
    // share takes calls side by side, the profile's read starts now, beside the log's open.
    const QString profilePath = profile::path(currentUser);
    const auto profileAhead = folder.readAhead(profilePath);
    Lines raised;
    std::shared_ptr<SharedFolder::SaveAhead> saveAhead;
    SharedFolder::AppendOptions append;
    append.existing = true;
    if (seen)
        append.lastByte = [seen](const FileIdentity& now) { return seen->lastByte(now); };
    append.beforeWrite = [&] {
        mark(SendProgress::BlockReady);
        // The profile is read and its counter checked before anything is written, so that a
        // bad profile writes nothing at all.
        profileBuffer = folder.load(profilePath, profileAhead);
        raised = profileBuffer;
        raiseCounter(raised, profile::MessagesWritten);
        // Where the share takes calls side by side, the raised profile's new file is written
        // in the lock folder beside the append, and put in place after it.
        saveAhead = folder.saveAhead(profilePath, raised);
        append.fenceFollows = saveAhead != nullptr;
    };
    // The log is only added to: appended (then synced), not rewritten, and first, so that a
    // message that did not land counts nothing.
    bool mayHaveLanded = false;
    bool late = false;
    append.late = &late;
    try {
        folder.appendBytes(chatlog::FileName, joinLines(chatlog::messageBlock(nick, text)), append, &mayHaveLanded);
    } catch (const StoreError& error) {
        if (!mayHaveLanded)
            throw; // nothing of the message stays in the log
        if (late) {
            // In the log, but after the lock had passed: the profile is not written.
            mark(SendProgress::LogWritten);
            throw StoreError::afterWrites(writtenNotCounted(), error);
        }
        mark(SendProgress::MayBeInLog);
        throw StoreError::afterWrites(
            Text::of(QStringLiteral(QT_TRANSLATE_NOOP(
                "store", "The message may be in the chat already: look at the chat before sending it again"))),
            error);
    }
    mark(SendProgress::LogWritten);
    // A profile line changes: replaced whole, atomically. When that fails the message is in
    // the log all the same, and the box must say so: sent again, it would be there twice.
    try {
        folder.save(profilePath, raised, saveAhead);
    } catch (const StoreError& error) {
        throw StoreError::afterWrites(writtenNotCounted(), error);
    }
    profileBuffer = std::move(raised);
    mark(SendProgress::Done);
}

} // namespace

void appendAnnouncement(const SharedFolder& folder, const ViewCopy& view, bool viewEndsWithRefreshBlank,
                        const QByteArray& line, bool* mayHaveLanded)
{
    const auto held = folder.lock();
    if (folder.surelyMissing(chatlog::FileName)) {
        // No log holds nothing to lose: the view's own lines make the new file, written whole.
        Lines lines = view.lines();
        lines.append(line);
        folder.save(chatlog::FileName, lines);
        return;
    }
    // Only adds lines at the end: appended, so what other clients wrote since the view was
    // loaded stays, with the bytes a rewrite of the log read again would give.
    QByteArray bytes;
    if (viewEndsWithRefreshBlank)
        bytes = QByteArrayLiteral("\r\n");
    bytes += line;
    bytes += QByteArrayLiteral("\r\n");
    folder.appendBytes(chatlog::FileName, bytes, mayHaveLanded);
}

namespace {

// How many bytes the end sample and the torn sample hold at most.
constexpr qint64 SampleSize = 4096;
// The end sample's part checked at a look that finds nothing changed but the time passed.
constexpr qint64 IdleSampleSize = 512;
// Spots over the file checked while a change is recent, and their length.
constexpr int SpreadSpots = 8;
constexpr qint64 SpotSize = 256;
// A time stamp this close to now (or in the future), or a change seen this recently, may not
// tell two versions apart: whole-second stamps, two-second stamps (FAT), and some clock
// difference to the server.
constexpr qint64 RecentNs = 3'000'000'000;
// Room left after a whole read, so the appends that follow need no copy of the log.
constexpr qint64 HeadroomMin = 64 * 1024;

qint64 wallClockNs()
{
    return qint64(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// Whether the file holds expected at offset at (as far as the file reaches, which must be
// all of it). Read into a buffer on the stack: a look allocates nothing.
bool sampleMatches(int fd, QByteArrayView expected, qint64 at, qint64 fileSize, qint64& bytesRead)
{
    if (fileSize - at < expected.size())
        return false;
    char buffer[2 * SampleSize];
    for (qsizetype done = 0; done < expected.size();) {
        const qsizetype want = qMin<qsizetype>(expected.size() - done, sizeof buffer);
        const std::int64_t n = fileio::readPart(fd, buffer, want, at + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0)
            bytesRead += n;
        if (n <= 0 || std::memcmp(buffer, expected.data() + done, size_t(n)) != 0)
            return false;
        done += n;
    }
    return true;
}

// The last up to SampleSize bytes of bytes.
QByteArray lastOf(QByteArrayView bytes)
{
    return bytes.last(qMin<qsizetype>(bytes.size(), SampleSize)).toByteArray();
}

} // namespace

qint64 ChatLogFollower::now() const
{
    return m_nowNs ? m_nowNs() : wallClockNs();
}

bool ChatLogFollower::recent(const FileIdentity& identity) const
{
    const qint64 t = now();
    return t - identity.mtimeNs < RecentNs || t - m_changedAtNs < RecentNs;
}

bool ChatLogFollower::samplesMatch(int fd, const FileIdentity& now, bool settling, Added* added, bool sideBySide)
{
    // The end of the complete lines and the torn rest after them must still be there, and the
    // spots over the file; a look that only settles needs the last bytes of the complete
    // lines, not all of the sample.
    const qint64 endFrom = settling ? qMax(m_end.at, m_consumed - IdleSampleSize) : m_end.at;
    struct Look {
        QByteArrayView expected;
        qint64 at;
    };
    QVarLengthArray<Look, SpreadSpots + 4> looks;
    looks.append({QByteArrayView(m_end.bytes).sliced(endFrom - m_end.at), endFrom});
    looks.append({m_torn.bytes, m_torn.at});
    for (const Sample& s : m_spread)
        looks.append({s.bytes, s.at});
    // On a network share each read is a round trip to the server: where the share takes them
    // side by side, the spots are read so, one thread each, and all of them take about one
    // round trip, not one each.
    std::atomic<bool> same{true};
    std::atomic<qint64> read{0};
    const auto check = [&](const Look& look) {
        qint64 n = 0;
        if (same && !sampleMatches(fd, look.expected, look.at, now.size, n))
            same = false;
        read += n;
    };
    const auto readAdded = [&] {
        added->ok = fileio::readToEnd(fd, m_identity.size, now.size, added->bytes);
        added->err = added->ok ? 0 : errno;
    };
    if (!sideBySide) {
        for (const Look& look : looks) {
            check(look);
            if (!same)
                break;
        }
        if (same && added)
            readAdded();
        m_bytesRead += read;
        return same;
    }
    std::vector<std::thread> beside;
    beside.reserve(size_t(looks.size()) + 1);
    if (added) {
        try {
            beside.emplace_back(readAdded);
        } catch (const std::system_error&) {
            readAdded();
        }
    }
    for (qsizetype i = 1; i < looks.size(); ++i) {
        try {
            beside.emplace_back(check, looks[i]);
        } catch (const std::system_error&) {
            check(looks[i]); // no thread to be had: read here
        }
    }
    check(looks[0]);
    for (std::thread& t : beside)
        t.join();
    m_bytesRead += read;
    return same;
}

std::optional<char> ChatLogFollower::lastByte(const FileIdentity& now) const
{
    if (!m_valid || now != m_identity || now.size <= 0)
        return std::nullopt;
    // The torn rest ends where the file ended; without one, the complete lines do.
    if (!m_torn.bytes.isEmpty() && m_torn.at + m_torn.bytes.size() == now.size)
        return m_torn.bytes.back();
    if (m_consumed == now.size && !m_end.bytes.isEmpty() && m_end.at + m_end.bytes.size() == now.size)
        return m_end.bytes.back();
    return std::nullopt;
}

void ChatLogFollower::keepTorn(QByteArrayView tail, qint64 endAt)
{
    // tail ends at endAt, the end of what was seen; the torn rest starts at m_consumed.
    const qint64 from = qMax(m_consumed, endAt - qint64(tail.size()));
    m_torn = {qMax(from, endAt - SampleSize), tail.last(endAt - qMax(from, endAt - SampleSize)).toByteArray()};
}

void ChatLogFollower::remember(const QByteArray& bytes, qsizetype complete, const FileIdentity& identity)
{
    m_valid = true;
    m_endFirst = false;
    m_identity = identity;
    m_identity.size = bytes.size();
    m_consumed = complete;
    m_changedAtNs = now();
    m_settled = false;
    const QByteArrayView lines = QByteArrayView(bytes).first(complete);
    m_end = {complete - qMin<qint64>(complete, SampleSize), lastOf(lines)};
    keepTorn(QByteArrayView(bytes).sliced(complete), bytes.size());
    m_spread.clear();
    m_spread.append({0, bytes.left(qMin<qint64>(SampleSize, complete))});
    if (complete > 2 * SampleSize) {
        for (int k = 1; k <= SpreadSpots; ++k) {
            const qint64 at = complete * k / (SpreadSpots + 1);
            m_spread.append({at, bytes.mid(at, qMin(SpotSize, complete - at))});
        }
    }
}

ChatLogFollower::Result ChatLogFollower::readWhole(int fd, const QString& full, const FileIdentity& now)
{
    QByteArray bytes;
    bytes.reserve(now.size + now.size / 4 + HeadroomMin);
    bytes.resize(now.size);
    qint64 done = 0;
    for (;;) {
        if (done == bytes.size())
            bytes.resize(done + HeadroomMin); // grown since its stat: read on
        const qint64 want = qMin(bytes.size() - done, fileio::ReadPart);
        const std::int64_t n = fileio::readPart(fd, bytes.data() + done, want, done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw StoreError::open(full, systemReason(errno), errno);
        }
        done += n;
        m_bytesRead += n;
        // A regular file gives fewer bytes than asked for only at its end.
        if (n == 0 || (n < want && done >= now.size))
            break;
    }
    bytes.truncate(done);
    const qsizetype complete = completeLinesLength(bytes);
    remember(bytes, complete, now);
    bytes.truncate(complete);
    return {Change::Replaced, std::move(bytes)};
}

std::optional<ChatLogFollower::Result> ChatLogFollower::readEnd(int fd, const QString& full, const FileIdentity& now)
{
    m_endFirst = false;
    QByteArray bytes;
    if (!fileio::readAt(fd, now.size - EndFirstBytes, EndFirstBytes, bytes))
        throw StoreError::open(full, systemReason(errno), errno);
    m_bytesRead += bytes.size();
    // The part's first line may have begun before it: the lines start after its first line
    // end, an LF or a CR that no LF follows (a CR at the part's very end tells nothing yet).
    // No whole line after it: nothing to show first.
    qsizetype start = -1;
    for (qsizetype i = 0; i < bytes.size() && start < 0; ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] != '\n'))
            start = i + 1;
    }
    if (start < 0)
        return std::nullopt;
    const QByteArrayView rest = QByteArrayView(bytes).sliced(start);
    const QByteArrayView lines = rest.first(completeLinesLength(rest));
    if (lines.isEmpty())
        return std::nullopt;
    return Result{Change::Replaced, lines.toByteArray(), true};
}

ChatLogFollower::Result ChatLogFollower::poll(const SharedFolder& folder)
{
    return poll(folder, nullptr);
}

namespace {

// The log was there at the look and is gone at a later call of the same look: replaced or
// removed in between (on a network share a file another host replaces is missing for an
// instant, and a handle of the old one may answer "no such file"). Skipped as a missing log
// is: what was seen is kept, and the next look sees the file as it is then.
bool goneSinceTheLook(int err)
{
    return err == ENOENT || err == ENOTDIR;
}

} // namespace

ChatLogFollower::Result ChatLogFollower::poll(const SharedFolder& folder, SharedFolder::StatAhead* ahead)
{
    try {
        return look(folder, ahead);
    } catch (const StoreError& error) {
        if (error.kind() == StoreError::Kind::Open && goneSinceTheLook(error.systemError()))
            return {};
        throw;
    }
}

ChatLogFollower::Result ChatLogFollower::look(const SharedFolder& folder, SharedFolder::StatAhead* ahead)
{
    const QString& name = chatlog::FileName;
    os::Stat st;
    if (folder.statEntry(name, &st, ahead) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return {};
        throw StoreError::open(folder.resolve(name), systemReason(err), err);
    }
    if (os::isLink(st.mode)) {
        // A link to a regular file fails aloud (the store never reads through one); a link
        // to anything else is no log.
        if (folder.fileExists(name))
            throw StoreError::open(folder.resolve(name), fileio::symbolicLinkReason());
        return {};
    }
    if (!os::isFile(st.mode))
        return {}; // a folder or a FIFO named like the log is not the log
    const FileIdentity seen = fileio::identityOf(st);
    if (m_valid && m_settled && seen == m_identity)
        return {Change::Unchanged, {}};

    fileio::Fd fd(folder.openReadOnly(name));
    if (!fd.valid()) {
        const int err = errno;
        if (err == ENOENT)
            return {}; // replaced or removed between the two calls: the next look sees it
        throw StoreError::open(folder.resolve(name), fileio::reasonFor(err), err);
    }
    // The identity of the descriptor opened for the purpose: what is read is that file.
    if (folder.statOpened(fd.get(), &st) != 0)
        throw StoreError::open(folder.resolve(name), systemReason(errno), errno);
    if (!os::isFile(st.mode))
        return {};
    const FileIdentity now = fileio::identityOf(st);
    const bool same = m_valid && now == m_identity;
    if (!m_valid && m_endFirst && now.size > EndFirstMin) {
        if (auto end = readEnd(fd.get(), folder.resolve(name), now))
            return std::move(*end);
    }
    // What was added since the last look is read beside the samples, and kept if they match.
    Added added;
    const bool grew = m_valid && !same && now.size >= m_identity.size;
    if (!m_valid || now.size < m_identity.size ||
        !samplesMatch(fd.get(), now, same, grew ? &added : nullptr, folder.readsSideBySide()))
        return readWhole(fd.get(), folder.resolve(name), now);
    if (same) {
        // Nothing changed: once the seconds in which a replace could hide are over, the next
        // looks need no more than fstatat.
        if (!recent(now))
            m_settled = true;
        return {Change::Unchanged, {}};
    }
    m_changedAtNs = this->now();
    m_settled = false;

    // What was seen is still there: read on from where the last look ended.
    const qint64 seenEnd = m_identity.size;
    if (!added.ok)
        throw StoreError::open(folder.resolve(name), systemReason(added.err), added.err);
    m_bytesRead += added.bytes.size();
    const QByteArray& bytes = added.bytes;
    m_identity = now;
    m_identity.size = seenEnd + bytes.size();

    // The torn rest holds no line end but perhaps a CR as its last byte, whose line the byte
    // after it completes: only the new bytes are looked at, with that CR before them.
    const bool tornCr = m_torn.at + m_torn.bytes.size() == seenEnd && seenEnd > m_consumed &&
                        m_torn.bytes.endsWith('\r');
    const QByteArray probe = tornCr ? QByteArray("\r") + bytes : bytes;
    const qsizetype complete = completeLinesLength(probe);
    if (complete == 0) {
        // Still torn: only its last bytes are kept, for the samples.
        keepTorn(QByteArray(m_torn.bytes + bytes), m_identity.size);
        return {Change::Unchanged, {}};
    }
    const qint64 newConsumed = seenEnd - (tornCr ? 1 : 0) + complete;
    // The torn rest before the new bytes: from the sample when it holds all of it, else read
    // once now that its line is complete.
    QByteArray handed;
    if (m_torn.at == m_consumed) {
        handed = m_torn.bytes;
    } else if (!fileio::readAt(fd.get(), m_consumed, seenEnd - m_consumed, handed)) {
        throw StoreError::open(folder.resolve(name), systemReason(errno), errno);
    } else {
        m_bytesRead += handed.size();
    }
    handed.append(QByteArrayView(bytes).first(newConsumed - seenEnd));
    const QByteArray rest = bytes.sliced(newConsumed - seenEnd);
    const QByteArray endBytes = handed.size() >= SampleSize ? lastOf(handed) : lastOf(QByteArray(m_end.bytes + handed));
    m_end = {newConsumed - endBytes.size(), endBytes};
    m_consumed = newConsumed;
    keepTorn(rest, m_identity.size);
    return {Change::Appended, std::move(handed)};
}

ChatLogFollower::Result ChatLogFollower::take(QByteArray bytes, const FileIdentity& identity, QByteArray* torn)
{
    const qsizetype complete = completeLinesLength(bytes);
    if (torn)
        *torn = bytes.mid(complete);
    remember(bytes, complete, identity);
    bytes.truncate(complete);
    return {Change::Replaced, std::move(bytes)};
}

void ChatLogFollower::reset()
{
    m_valid = false;
    m_identity = {};
    m_consumed = 0;
    m_settled = false;
    m_end = {};
    m_torn = {};
    m_spread.clear();
}

} // namespace store

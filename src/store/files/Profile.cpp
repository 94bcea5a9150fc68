#include "store/files/Profile.h"

#include "store/Error.h"
#include "store/files/FileIo.h"
#include "store/files/SharedFolder.h"
#include "store/files/Update.h"
#include "store/formats/Codec.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace store {

namespace {

// One line of a profile from a single-line field: a line end in it would shift every line
// after it (the counters among them), so it becomes a blank.
QByteArray profileLine(const QString& text)
{
    QByteArray line = encode(text);
    line.replace('\r', ' ');
    line.replace('\n', ' ');
    return line;
}

// Whether a Windows server (an SMB share) can hold a file of this name: no reserved device
// name before the first dot (Windows ignores blanks there and any extension after it), none
// of the characters it forbids, and no dot or blank at the end, which it drops silently.
bool windowsCanHold(const QString& name)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (const QChar c : name) {
        if (c.unicode() < 32 || forbidden.contains(c))
            return false;
    }
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    QString stem = name.section(QLatin1Char('.'), 0, 0);
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    stem = stem.toUpper();
    if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL")
        return false;
    // COM0-COM9 and LPT0-LPT9, the superscript digits one to three included.
    static const QString digits = QStringLiteral("0123456789\u00B9\u00B2\u00B3");
    return !(stem.size() == 4 && (stem.startsWith(u"COM") || stem.startsWith(u"LPT")) && digits.contains(stem.at(3)));
}

} // namespace

namespace profile {

bool isValidName(const QString& name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'));
}

bool isStorableName(const QString& name)
{
    // Control characters are among what Windows refuses; that keeps line ends out of the
    // chat log's and the journals' lines, where the name goes too.
    if (!isValidName(name) || !name.isValidUtf16() || !windowsCanHold(name))
        return false;
    // File names are UTF-8 on disk and hold at most LongestName (255) bytes. A profile is
    // written as a temporary file beside it first, whose name is longer by
    // TemporaryNameExtra bytes: that name must fit too, or registration would fail at its
    // write (and every later replace of the profile).
    return (name + QStringLiteral(".fil")).toUtf8().size() + fileio::TemporaryNameExtra <= fileio::LongestName;
}

QString path(const QString& name)
{
    return QStringLiteral("Users/") + name + QStringLiteral(".fil");
}

QString pathLower(const QString& name)
{
    return QStringLiteral("users/") + name + QStringLiteral(".fil");
}

Lines newProfile(const QString& password, const QString& home, const QString& email, const QString& about)
{
    Lines lines{
        "1", "0", profileLine(password), "0", "0", encode(u"Ничего нет"), profileLine(home), profileLine(email)};
    appendText(lines, encode(about));
    lines.append("1");
    return lines;
}

} // namespace profile

bool profilePresent(const SharedFolder& folder, const QString& relativePath)
{
    if (!folder.locateFile(relativePath, QString()).isEmpty())
        return true;
    std::this_thread::sleep_for(ProfileLookAgain);
    return !folder.locateFile(relativePath, QString()).isEmpty();
}

Lines incrementCounter(const SharedFolder& folder, const QString& relativePath, int line)
{
    return updateFile(folder, relativePath, [line](Lines& lines) { raiseCounter(lines, line); });
}

bool setStateUnlessBlocked(const SharedFolder& folder, const QString& relativePath, const QByteArray& state)
{
    const auto held = folder.lock();
    Lines lines = folder.load(relativePath);
    if (lineAt(lines, profile::State) == "0")
        return false;
    replaceLine(lines, profile::State, state);
    folder.save(relativePath, lines);
    return true;
}

Lines setState(const SharedFolder& folder, const QString& relativePath, const QByteArray& state)
{
    return updateFile(folder, relativePath, [&state](Lines& lines) { replaceLine(lines, profile::State, state); });
}

bool createProfile(const SharedFolder& folder, const QString& name, const Lines& lines)
{
    // A name with a separator would lead the new file out of Users.
    if (!profile::isValidName(name))
        throw StoreError::create(folder.resolve(profile::pathLower(name)), systemReason(EINVAL));
    const auto held = folder.lock();
    if (!folder.locateFile(name + QStringLiteral(".fil"), QStringLiteral("users")).isEmpty())
        return false;
    folder.save(profile::pathLower(name), lines);
    return true;
}

// How long a version of the profile is read whole after it was first seen: more than a
// two-second time stamp's step.
constexpr qint64 ProfileSettleNs = 3'000'000'000;

qint64 ProfileReader::now() const
{
    if (m_nowNs)
        return m_nowNs();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Lines ProfileReader::read(const SharedFolder& folder, const QString& relativePath)
{
    const bool same = m_valid && m_root == folder.root() && m_path == relativePath;
    // The lines are kept only from a read made once the version had been seen that long: a
    // change that kept its identity came before then, so that read saw it.
    if (same && m_readNs - m_firstSeenNs >= ProfileSettleNs) {
        os::Stat st;
        if (folder.statEntry(relativePath, &st) == 0 && os::isFile(st.mode) && fileio::identityOf(st) == m_identity)
            return m_lines;
    }
    FileIdentity identity;
    QByteArray bytes;
    try {
        bytes = folder.loadBytes(relativePath, &identity);
    } catch (const StoreError& error) {
        // Missing for a moment, as a replace through smbnetfs leaves it (profilePresent): read
        // once more before the tick reports it.
        if (error.kind() != StoreError::Kind::Open || error.systemError() != ENOENT)
            throw;
        std::this_thread::sleep_for(ProfileLookAgain);
        bytes = folder.loadBytes(relativePath, &identity);
    }
    Lines lines = splitLines(bytes);
    ++m_reads;
    m_readNs = now();
    if (!same || identity != m_identity)
        m_firstSeenNs = m_readNs;
    m_valid = true;
    m_root = folder.root();
    m_path = relativePath;
    m_identity = identity;
    m_lines = lines;
    return lines;
}

} // namespace store

/*
 * Builds the errors of the store and the wording they carry. A message is kept as a source
 * sentence with arguments, not as a finished string, so that the same error can be rendered in
 * English or translated. The factory functions pair such a text with a kind and, where there is
 * one, the errno value. That value also decides whether a failure means that the share cannot be
 * reached. The helpers at the end turn errno values into reasons that fit into these sentences.
 */
#include "store/Error.h"
#include "store/platform/Errors.h"
#include "store/platform/Os.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <cerrno>
#include <csignal>

namespace store {

namespace {

// The reasons the C library gives (in English under the C locale) for the failures a member
// meets on a shared folder, listed here so that the translation has them.
[[maybe_unused]] const char* const SystemReasons[] = {
    QT_TRANSLATE_NOOP("store", "No such file or directory"),
    QT_TRANSLATE_NOOP("store", "Permission denied"),
    QT_TRANSLATE_NOOP("store", "Operation not permitted"),
    QT_TRANSLATE_NOOP("store", "Is a directory"),
    QT_TRANSLATE_NOOP("store", "Not a directory"),
    QT_TRANSLATE_NOOP("store", "File exists"),
    QT_TRANSLATE_NOOP("store", "No space left on device"),
    QT_TRANSLATE_NOOP("store", "Disk quota exceeded"),
    QT_TRANSLATE_NOOP("store", "Read-only file system"),
    QT_TRANSLATE_NOOP("store", "File too large"),
    QT_TRANSLATE_NOOP("store", "File name too long"),
    QT_TRANSLATE_NOOP("store", "Too many levels of symbolic links"),
    QT_TRANSLATE_NOOP("store", "Device or resource busy"),
    QT_TRANSLATE_NOOP("store", "Text file busy"),
    QT_TRANSLATE_NOOP("store", "Resource temporarily unavailable"),
    QT_TRANSLATE_NOOP("store", "Input/output error"),
    QT_TRANSLATE_NOOP("store", "No such device or address"),
    QT_TRANSLATE_NOOP("store", "Stale file handle"),
    QT_TRANSLATE_NOOP("store", "Too many open files"),
    QT_TRANSLATE_NOOP("store", "Cannot allocate memory"),
    QT_TRANSLATE_NOOP("store", "Invalid argument"),
    QT_TRANSLATE_NOOP("store", "Operation not supported"),
    QT_TRANSLATE_NOOP("store", "Function not implemented"),
    QT_TRANSLATE_NOOP("store", "Connection timed out"),
    QT_TRANSLATE_NOOP("store", "Transport endpoint is not connected"),
    QT_TRANSLATE_NOOP("store", "Software caused connection abort"),
    QT_TRANSLATE_NOOP("store", "Host is down"),
    QT_TRANSLATE_NOOP("store", "No route to host"),
    QT_TRANSLATE_NOOP("store", "Unknown error"),
};

} // namespace

// For data such as paths, nicks or file lines: m_translatable is not set here, so render never
// looks the text up.
Text Text::plain(QString text)
{
    Text t;
    t.m_text = std::move(text);
    return t;
}

// The source must be the exact English text marked with QT_TRANSLATE_NOOP, as it is the key of the
// lookup; %1 to %9 stand for args in order.
Text Text::of(QString source, std::vector<Text> args)
{
    Text t;
    t.m_text = std::move(source);
    t.m_translatable = true;
    t.m_args = std::move(args);
    return t;
}

QString Text::render(bool translate) const
{
    // Where no translation is found, translate returns the source text, so an unlisted system
    // reason still shows in English.
    const QString pattern = translate && m_translatable
                                ? QCoreApplication::translate("store", m_text.toUtf8().constData())
                                : m_text;
    if (m_args.empty())
        return pattern;
    // One pass over the pattern, so that a %N inside an argument (a path, a line) stays as it is.
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            // Only one digit is read, so "%10" is argument 1 followed by "0". A "%" without a
            // matching argument, such as "%0" or "%3" with two arguments, is copied as it stands.
            const int n = pattern.at(i + 1).digitValue();
            if (n >= 1 && size_t(n) <= m_args.size()) {
                // Arguments render with the same flag, so a nested reason is translated along with
                // its sentence while a plain path stays untouched.
                out += m_args[size_t(n - 1)].render(translate);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

StoreError StoreError::open(const QString& fullPath, const QString& reason, int err)
{
    // The path is plain but the reason is a source text of its own. With "Permission denied" as
    // the reason, the second sentence is looked up separately from the first.
    return {Kind::Open,
            Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "Cannot open file \"%1\". %2")),
                     {Text::plain(fullPath), Text::of(reason)}),
            err};
}

StoreError StoreError::create(const QString& fullPath, const QString& reason, int err)
{
    return create(fullPath, Text::of(reason), err);
}

// Takes a reason that is already a Text and so may have arguments of its own; the overload with a
// string wraps its reason and ends here.
StoreError StoreError::create(const QString& fullPath, Text reason, int err)
{
    return {Kind::Create,
            Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "Cannot create file \"%1\". %2")),
                     {Text::plain(fullPath), std::move(reason)}),
            err};
}

StoreError StoreError::integer(const QString& lineText)
{
    // The line is quoted as it was read: "12a" gives '12a' is not a valid integer value.
    return {Kind::Integer, Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "'%1' is not a valid integer value")),
                                    {Text::plain(lineText)})};
}

StoreError StoreError::busy(const QString& holder)
{
    // Without a known holder a separate sentence is used, so that no empty parentheses appear.
    if (holder.isEmpty())
        return {Kind::Busy,
                Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "The shared folder is busy with another "
                                                                   "participant. Nothing was written, try again")))};
    return {Kind::Busy, Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "The shared folder is busy with another "
                                                                           "participant (%1). Nothing was written, try "
                                                                           "again")),
                                 {Text::plain(holder)})};
}

StoreError StoreError::lockLost()
{
    StoreError error{
        Kind::LockLost,
        Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "The lock of the shared folder was lost (this computer or "
                                                           "the network stopped for long, and another participant "
                                                           "took the folder). Nothing was written, try again")))};
    // The cause is kept apart without "Nothing was written, try again": afterWrites puts a cause
    // behind a text about writes that did land, and the two would contradict each other.
    error.m_cause = Text::of(QStringLiteral(
        QT_TRANSLATE_NOOP("store", "The lock of the shared folder was lost (this computer or the network "
                                   "stopped for long, and another participant took the folder)")));
    return error;
}

StoreError StoreError::cancelled()
{
    return {Kind::Cancelled, Text::of(QStringLiteral(QT_TRANSLATE_NOOP(
                                 "store", "The wait for the shared folder was given up as the program ends. Nothing "
                                          "was written")))};
}

// For a failure after part of the work has landed. The kind and system error of the cause are
// passed on, so callers can still tell what sort of failure it was.
StoreError StoreError::afterWrites(Text written, const StoreError& cause)
{
    // "%1. %2" only joins the two texts; it has no translation of its own.
    return {cause.kind(), Text::of(QStringLiteral("%1. %2"), {std::move(written), cause.cause()}), cause.systemError()};
}

// The caller supplies the whole sentence, since lock failures have no common pattern here.
StoreError StoreError::lock(Text text, int err)
{
    return {Kind::Lock, std::move(text), err};
}

bool StoreError::shareUnreachable() const
{
    return unreachableCause(m_err);
}

bool StoreError::unreachableCause(int err)
{
    // Only failures of the connection or the server count. Errors about the file itself, such as
    // ENOENT, EACCES or ENOSPC, give false, and so does 0, where no system error is known.
    switch (err) {
    case EIO:          // smbnetfs and sshfs while the server cannot be reached
    case ETIMEDOUT:    // a request that got no answer
    case ENOTCONN:     // a FUSE mount whose daemon is gone or reconnecting; a vanished share
    case ECONNABORTED: // the transport gave up
    case ECONNRESET:
    case ECONNREFUSED: // the server is down
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ESTALE: // a handle the restarted server no longer knows
        return true;
    default:
        return false;
    }
}

const char* StoreError::what() const noexcept
{
    // Built at the first call and kept in the object, because the pointer returned must stay valid
    // after the call. It lasts no longer than the error itself.
    if (m_what.isEmpty())
        m_what = message().toUtf8();
    return m_what.constData();
}

// Cuts full stops and white space from the end only, as the sentence patterns put their own
// punctuation around a reason: "Permission denied. " becomes "Permission denied".
QString trimmedReason(QString reason)
{
    qsizetype end = reason.size();
    while (end > 0 && (reason.at(end - 1) == QLatin1Char('.') || reason.at(end - 1).isSpace()))
        --end;
    reason.truncate(end);
    return reason;
}

// Starts in lower case, to be placed inside a longer sentence. Empty for any other errno value,
// which a caller must handle.
QString actionableCause(int errnoValue)
{
    switch (errnoValue) {
    case ENOSPC:
        return QStringLiteral(QT_TRANSLATE_NOOP("store", "the disk of the shared folder is full, no space is left"));
    case EDQUOT:
        return QStringLiteral(QT_TRANSLATE_NOOP("store", "the disk quota of the shared folder is used up"));
    case EROFS:
        return QStringLiteral(QT_TRANSLATE_NOOP("store", "the shared folder is open for reading only"));
    case EFBIG:
        return QStringLiteral(QT_TRANSLATE_NOOP("store", "the file is too large: the file size limit is exceeded"));
    default:
        return {};
    }
}

// Unlike actionableCause, this has an answer for other errno values too: the system's own text,
// trimmed so that it can match an entry in SystemReasons when it is looked up for translation.
// Pass errno as saved right after the failing call, since later calls may change it.
QString systemReason(int errnoValue)
{
    // The same causes as a sentence of their own.
    switch (errnoValue) {
    case ENOSPC:
        return QStringLiteral(QT_TRANSLATE_NOOP("store", "The disk of the shared folder is full, no space is left"));
    case EDQUOT:
        return QStringLiteral(QT_TRANSLATE_NOOP("store", "The disk quota of the shared folder is used up"));
    case EROFS:
        return QStringLiteral(QT_TRANSLATE_NOOP("store", "The shared folder is open for reading only"));
    case EFBIG:
        return QStringLiteral(QT_TRANSLATE_NOOP("store", "The file is too large: the file size limit is exceeded"));
    default:
        return trimmedReason(os::errorText(errnoValue));
    }
}

void ignoreFileSizeSignal()
{
#ifdef SIGXFSZ // POSIX only: Windows has no file-size limit signal
    // By default this signal ends the process when a write passes the file size limit. Ignored,
    // the write fails with EFBIG instead, which systemReason can put into words. The setting holds
    // for the whole process, so it must be made before the first write that could meet the limit.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

} // namespace store

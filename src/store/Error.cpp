#include "store/Error.h"

#include <QtGlobal>
#include <cerrno>
#include <csignal>

namespace store {

StoreError StoreError::open(const QString& fullPath, const QString& reason)
{
    return {Kind::Open, QStringLiteral("Cannot open file \"%1\". %2").arg(fullPath, reason)};
}

StoreError StoreError::create(const QString& fullPath, const QString& reason)
{
    return {Kind::Create, QStringLiteral("Cannot create file \"%1\". %2").arg(fullPath, reason)};
}

StoreError StoreError::integer(const QString& lineText)
{
    return {Kind::Integer, QStringLiteral("'%1' is not a valid integer value").arg(lineText)};
}

StoreError StoreError::busy(const QString& holder)
{
    if (holder.isEmpty())
        return {Kind::Busy, QStringLiteral("Общая папка занята другим участником. Ничего не записано, попробуйте ещё раз")};
    return {Kind::Busy, QStringLiteral("Общая папка занята другим участником (%1). Ничего не записано, попробуйте ещё раз")
                            .arg(holder)};
}

StoreError StoreError::lockLost()
{
    return {Kind::LockLost, QStringLiteral("Блокировка общей папки потеряна (этот компьютер или сеть надолго "
                                           "остановились, и папку занял другой участник). Ничего не записано, "
                                           "попробуйте ещё раз")};
}

StoreError StoreError::lock(const QString& text)
{
    return {Kind::Lock, text};
}

const char* StoreError::what() const noexcept
{
    if (m_what.isEmpty())
        m_what = m_message.toUtf8();
    return m_what.constData();
}

QString trimmedReason(QString reason)
{
    qsizetype end = reason.size();
    while (end > 0 && (reason.at(end - 1) == QLatin1Char('.') || reason.at(end - 1).isSpace()))
        --end;
    reason.truncate(end);
    return reason;
}

QString actionableCause(int errnoValue)
{
    switch (errnoValue) {
    case ENOSPC:
        return QStringLiteral("диск общей папки заполнен, места нет");
    case EDQUOT:
        return QStringLiteral("исчерпана квота на диске общей папки");
    case EROFS:
        return QStringLiteral("общая папка открыта только для чтения");
    case EFBIG:
        return QStringLiteral("файл слишком большой: превышен предел размера файла");
    default:
        return {};
    }
}

QString systemReason(int errnoValue)
{
    QString cause = actionableCause(errnoValue);
    if (!cause.isEmpty()) {
        cause[0] = cause.at(0).toUpper();
        return cause;
    }
    return trimmedReason(qt_error_string(errnoValue));
}

void ignoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace store

#include "store/Error.h"

#include <QtGlobal>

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

StoreError StoreError::busy()
{
    return {Kind::Busy, QStringLiteral("Общая папка занята другим участником. Ничего не записано, попробуйте ещё раз")};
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

QString systemReason(int errnoValue)
{
    return trimmedReason(qt_error_string(errnoValue));
}

} // namespace store

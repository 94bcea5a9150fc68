#include "store/formats/Integer.h"

#include "store/Error.h"
#include "store/formats/Codec.h"

namespace store {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<qint32> parseInteger(QByteArrayView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return std::nullopt; // empty, or a sign or prefix without digits

    if (hex) {
        // The digits are a 32-bit pattern: "$FFFFFFFF" is -1; more than 32 bits fail.
        quint64 value = 0;
        for (; i < n; ++i) {
            const int d = hexDigit(text[i]);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + quint64(d);
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        const quint32 pattern = quint32(value);
        return qint32(negative ? quint32(0) - pattern : pattern);
    }

    // Decimal: the magnitude may reach 2^31 for a negative value only.
    const quint64 limit = negative ? 2147483648ull : 2147483647ull;
    quint64 value = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + quint64(c - '0');
        if (value > limit)
            return std::nullopt;
    }
    return qint32(negative ? quint32(0) - quint32(value) : quint32(value));
}

qint32 readInteger(QByteArrayView text)
{
    if (const auto value = parseInteger(text))
        return *value;
    // A counter line is a few characters; a damaged one may be megabytes long, which an error
    // box takes seconds per megabyte to lay out and no screen can show: quote its start only.
    constexpr qsizetype QuotedLimit = 200;
    if (text.size() > QuotedLimit)
        throw StoreError::integer(decode(text.first(QuotedLimit)) + QChar(0x2026));
    throw StoreError::integer(decode(text));
}

QByteArray writeInteger(qint32 value)
{
    return QByteArray::number(value);
}

qint32 wrappingAdd(qint32 a, qint32 b)
{
    return qint32(quint32(a) + quint32(b));
}

qint32 wrappingSub(qint32 a, qint32 b)
{
    return qint32(quint32(a) - quint32(b));
}

} // namespace store

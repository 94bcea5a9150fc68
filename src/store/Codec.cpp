#include "store/Codec.h"

#include <QStringDecoder>
#include <array>
#include <memory>

namespace store {

namespace {

// The byte for each UTF-16 unit that Windows-1251 can hold, built once from Qt's own
// decoder (so both directions agree on every byte, 0x98 <-> U+0098 included); -1 elsewhere.
// Qt's encoder writes 0x1A for an unmappable character, the files want "?".
const std::array<qint16, 0x10000>& reverseTable()
{
    static const std::unique_ptr<const std::array<qint16, 0x10000>> table = [] {
        auto t = std::make_unique<std::array<qint16, 0x10000>>();
        t->fill(-1);
        QStringDecoder decoder("windows-1251", QStringDecoder::Flag::Stateless);
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString unit = decoder.decode(QByteArrayView(&byte, 1));
            if (unit.size() == 1 && unit.at(0) != QChar::ReplacementCharacter)
                (*t)[unit.at(0).unicode()] = qint16(b);
        }
        return std::unique_ptr<const std::array<qint16, 0x10000>>(std::move(t));
    }();
    return *table;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    // Opening the converter costs about a microsecond, more than decoding a line: keep one.
    thread_local QStringDecoder decoder("windows-1251", QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

QByteArray encode(QStringView text)
{
    const auto& table = reverseTable();
    QByteArray out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out.append('?'); // one character outside the BMP, one "?"
            ++i;
            continue;
        }
        const qint16 byte = table[c.unicode()];
        out.append(byte < 0 ? '?' : char(byte));
    }
    return out;
}

QString decodeLines(const Lines& lines, qsizetype from)
{
    qsizetype chars = 0;
    for (qsizetype i = from; i < lines.size(); ++i)
        chars += lines[i].size() + 1;
    QString text;
    text.reserve(chars);
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (i > from)
            text += QLatin1Char('\n');
        text += decode(lines[i]);
    }
    return text;
}

Lines encodeLines(const QString& text)
{
    Lines lines;
    if (!text.isEmpty()) {
        for (const QString& line : text.split(QLatin1Char('\n')))
            lines.append(encode(line));
    }
    return lines;
}

} // namespace store

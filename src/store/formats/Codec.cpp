#include "store/formats/Codec.h"

#include <array>

namespace store {

namespace {

// The characters of the bytes 0x80 to 0xFF; below them Windows-1251 is ASCII. A table of our own
// rather than Qt's converter: Qt reaches Windows-1251 only through ICU, which its Windows build
// here does not have. 0x98, unassigned, is U+0098, so that every byte value round-trips.
constexpr std::array<char16_t, 128> HighHalf{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The byte for each UTF-16 unit that Windows-1251 can hold; -1 elsewhere.
const std::array<qint16, 0x10000>& reverseTable()
{
    static const std::array<qint16, 0x10000> table = [] {
        std::array<qint16, 0x10000> t;
        t.fill(-1);
        for (int b = 0; b < 0x80; ++b)
            t[b] = qint16(b);
        for (int b = 0x80; b < 0x100; ++b)
            t[HighHalf[b - 0x80]] = qint16(b);
        return t;
    }();
    return table;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = QChar(byte < 0x80 ? char16_t(byte) : HighHalf[byte - 0x80]);
    }
    return text;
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

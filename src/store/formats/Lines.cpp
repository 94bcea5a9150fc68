/*
 * Cuts bytes into a line list and joins them back, and reads or replaces lines by index without
 * failing when the index is out of range.
 */
#include "store/formats/Lines.h"

namespace store {

Lines splitLines(QByteArrayView bytes)
{
    Lines lines;
    const char* const begin = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = begin[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(QByteArray(begin + start, i - start));
        // CR LF is one line end; LF CR is two.
        if (c == '\r' && i + 1 < n && begin[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A rest without a line end is still a line: "a\r\nb" gives "a" and "b", while "a\r\n" leaves
    // start at n and adds nothing.
    if (start < n)
        lines.append(QByteArray(begin + start, n - start));
    return lines;
}

QByteArray joinLines(const Lines& lines)
{
    // Counts two more bytes per line for its CR LF, so the appends below need no regrowth.
    qsizetype size = 0;
    for (const QByteArray& line : lines)
        size += line.size() + 2;
    QByteArray out;
    out.reserve(size);
    for (const QByteArray& line : lines) {
        out.append(line);
        out.append("\r\n", 2);
    }
    return out;
}

QByteArray lineAt(const Lines& lines, qsizetype i)
{
    if (i < 0 || i >= lines.size())
        return {};
    return lines.at(i);
}

void replaceLine(Lines& lines, qsizetype i, const QByteArray& text)
{
    if (i >= 0 && i < lines.size())
        lines[i] = text;
    else if (i == 0 && lines.isEmpty())
        lines.append(text);
}

void appendText(Lines& lines, QByteArrayView text)
{
    // splitLines gives no lines for zero bytes, so the one empty line has to be added here.
    if (text.isEmpty()) {
        lines.append(QByteArray());
        return;
    }
    lines.append(splitLines(text));
}

} // namespace store

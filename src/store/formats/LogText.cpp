#include "store/formats/LogText.h"

#include <cstring>

namespace store {

namespace {

// The last CR or LF before end, or -1.
qsizetype lastLineBreak(const char* data, qsizetype end)
{
    for (qsizetype k = end - 1; k >= 0; --k)
        if (data[k] == '\n' || data[k] == '\r')
            return k;
    return -1;
}

// The bytes handed in are complete lines already: only a rest after the last line end is
// left out. A CR as their last byte is a line end, since the one who cut them saw the byte
// after it; cutting by completeLinesLength again would drop that line.
qsizetype throughLastLineBreak(QByteArrayView bytes)
{
    return lastLineBreak(bytes.data(), bytes.size()) + 1;
}

} // namespace

qsizetype completeLinesLength(QByteArrayView bytes)
{
    const char* data = bytes.data();
    const qsizetype k = lastLineBreak(data, bytes.size());
    if (k < 0)
        return 0;
    if (data[k] == '\n' || k + 1 < bytes.size())
        return k + 1;
    // A CR as the very last byte: the line before it is the last whole one.
    return lastLineBreak(data, k) + 1;
}

void LogText::assign(QByteArray bytes)
{
    m_bytes = std::move(bytes);
    m_bytes.truncate(throughLastLineBreak(m_bytes));
    m_starts.assign(1, 0);
    m_allCrLf = true;
    index(0);
}

void LogText::append(QByteArrayView bytes)
{
    const qsizetype from = m_bytes.size();
    m_bytes.append(bytes.first(throughLastLineBreak(bytes)));
    index(from);
}

void LogText::clear()
{
    m_bytes = QByteArray();
    m_starts.assign(1, 0);
    m_allCrLf = true;
}

// Adds the start of every line that follows a line end in bytes from `from` on. The bytes
// are complete lines, so a CR at their very end is a line end of its own.
void LogText::index(qsizetype from)
{
    const char* base = m_bytes.constData();
    const qsizetype n = m_bytes.size();
    qsizetype p = from;
    while (p < n) {
        const auto* nl = static_cast<const char*>(std::memchr(base + p, '\n', size_t(n - p)));
        const qsizetype lf = nl ? nl - base : n;
        // Lone CRs before the LF (or before the end) end lines of their own.
        for (qsizetype q = p; q < lf;) {
            const auto* cr = static_cast<const char*>(std::memchr(base + q, '\r', size_t(lf - q)));
            if (!cr)
                break;
            const qsizetype c = cr - base;
            if (nl && c + 1 == lf)
                break; // the CR of a CR LF
            m_starts.push_back(c + 1);
            m_allCrLf = false;
            q = c + 1;
        }
        if (!nl)
            break;
        if (!(lf > 0 && base[lf - 1] == '\r' && lf - 1 >= m_starts.back()))
            m_allCrLf = false;
        m_starts.push_back(lf + 1);
        p = lf + 1;
    }
}

QByteArrayView LogText::line(qsizetype i) const
{
    const qint64 start = m_starts[size_t(i)];
    qint64 end = m_starts[size_t(i) + 1];
    const char* data = m_bytes.constData();
    if (end > start && data[end - 1] == '\n') {
        --end;
        if (end > start && data[end - 1] == '\r')
            --end;
    } else if (end > start && data[end - 1] == '\r') {
        --end;
    }
    return QByteArrayView(data + start, end - start);
}

Lines LogText::lines() const
{
    Lines out;
    out.reserve(lineCount());
    for (qsizetype i = 0; i < lineCount(); ++i)
        out.append(line(i).toByteArray());
    return out;
}

} // namespace store

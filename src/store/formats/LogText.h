#pragma once

#include "store/formats/Lines.h"

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

namespace store {

// How many leading bytes form complete lines: up to the last line end that is surely whole.
// A CR at the very end may be the first half of a CR LF still being written, so it does not
// count yet; a CR followed by any other byte is a line end of its own (the line rule).
qsizetype completeLinesLength(QByteArrayView bytes);

// The chat log held once: the file's own bytes of complete lines and where each line starts,
// so a line is read where it lies instead of being copied into a list. Built for logs of
// millions of lines: indexing is a memchr scan, appending indexes only the new bytes.
class LogText {
public:
    // Takes bytes made of complete lines (as completeLinesLength cut them: a CR at their very
    // end ends a line); a rest after the last line end is left out. Their capacity is kept,
    // so bytes read with room to spare take later appends without a copy.
    void assign(QByteArray bytes);
    void append(QByteArrayView bytes);
    void clear();

    qsizetype lineCount() const { return qsizetype(m_starts.size()) - 1; }
    // Line i without its line end.
    QByteArrayView line(qsizetype i) const;
    const QByteArray& bytes() const { return m_bytes; }
    // Every line ends in CR LF, so bytes() is already the line file of lineCount() lines.
    bool allCrLf() const { return m_allCrLf; }
    // The lines as a line list (a copy: for callers that need one, never for drawing).
    Lines lines() const;

private:
    void index(qsizetype from);

    QByteArray m_bytes;
    std::vector<qint64> m_starts{0}; // start of each line, then the end of the last
    bool m_allCrLf = true;
};

} // namespace store

#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace store {

// Looks for text in Windows-1251 bytes without regard to letter case, Latin and Cyrillic
// (Ё and ё, the Ukrainian and Belarusian letters too): each byte is compared by its lower
// case, one table look-up, so a log of millions of lines is searched where it lies.
class CaseBlindFinder {
public:
    // needle: the text looked for, in Windows-1251.
    explicit CaseBlindFinder(QByteArrayView needle);

    qsizetype size() const { return m_needle.size(); }
    // The first hit starting at from or later, or -1.
    qsizetype indexIn(QByteArrayView hay, qsizetype from = 0) const;
    // The last hit starting before `before`, or -1.
    qsizetype lastIndexIn(QByteArrayView hay, qsizetype before) const;

    // The byte's lower case in Windows-1251.
    static unsigned char lower(unsigned char byte);

private:
    bool matchesAt(const char* at) const;

    QByteArray m_needle; // lower case
    char m_first = 0;
    char m_firstOther = 0; // the first byte's other case (the same byte when it has none)
};

} // namespace store

/*
 * Searches Windows-1251 bytes forwards or backwards without regard to letter case. The constructor
 * stores the needle in lower case along with both cases of its first byte. Each search uses that
 * pair to pick candidate positions cheaply, and matchesAt then compares the rest through the
 * lower-case table. The tables are shared by all finders and read-only once built.
 */
#include "store/files/Find.h"

#include "store/formats/Codec.h"

#include <array>
#include <cstring>

namespace store {

namespace {

// Lower case of every byte, and the byte of the other case (or the byte itself), built from
// Qt's Unicode case rules through the Windows-1251 converter.
struct CaseTables {
    std::array<unsigned char, 256> lower{};
    std::array<unsigned char, 256> other{};
    CaseTables()
    {
        for (int b = 0; b < 256; ++b) {
            lower[b] = other[b] = static_cast<unsigned char>(b);
            const char byte = static_cast<char>(b);
            const QString ch = decode(QByteArrayView(&byte, 1));
            for (const QString& changed : {ch.toLower(), ch.toUpper()}) {
                if (changed == ch || changed.size() != 1)
                    continue;
                const QByteArray back = encode(changed);
                // The round trip keeps only a case change that has its own byte: the micro sign's
                // capital is a Greek letter outside Windows-1251, so that byte stays its own other
                // case.
                if (back.size() == 1 && back != "?" && decode(back) == changed) {
                    other[b] = static_cast<unsigned char>(back[0]);
                    // For "A" (65) both tables get 97; for "a" (97) only other changes, to 65.
                    if (changed == ch.toLower())
                        lower[b] = other[b];
                }
            }
        }
    }
};

const CaseTables& tables()
{
    // Built on first use; C++ makes this initialization happen once even with several threads.
    static const CaseTables t;
    return t;
}

} // namespace

unsigned char CaseBlindFinder::lower(unsigned char byte)
{
    return tables().lower[byte];
}

CaseBlindFinder::CaseBlindFinder(QByteArrayView needle)
{
    m_needle.resize(needle.size());
    for (qsizetype i = 0; i < needle.size(); ++i)
        m_needle[i] = static_cast<char>(lower(static_cast<unsigned char>(needle[i])));
    if (!m_needle.isEmpty()) {
        m_first = m_needle[0];
        m_firstOther = static_cast<char>(tables().other[static_cast<unsigned char>(m_first)]);
    }
}

// Starts at 1 because callers have compared the first byte; they also ensure that the needle's
// full length fits at this position.
bool CaseBlindFinder::matchesAt(const char* at) const
{
    const auto& low = tables().lower;
    for (qsizetype i = 1; i < m_needle.size(); ++i)
        if (low[static_cast<unsigned char>(at[i])] != static_cast<unsigned char>(m_needle[i]))
            return false;
    return true;
}

qsizetype CaseBlindFinder::indexIn(QByteArrayView hay, qsizetype from) const
{
    const qsizetype n = m_needle.size();
    // Also catches a from past the end, where the difference is negative.
    if (n == 0 || from < 0 || hay.size() - from < n)
        return -1;
    const char* const base = hay.data();
    const char* at = base + from;
    const char* const last = base + hay.size() - n; // the last place a hit can start
    if (m_first == m_firstOther) {
        // The first byte has no other case: memchr finds the candidates.
        while (at <= last) {
            // Counts starting positions, not bytes left: 10 bytes and a needle of 3 give 8 from
            // the start.
            at = static_cast<const char*>(std::memchr(at, m_first, size_t(last - at + 1)));
            if (!at)
                return -1;
            if (matchesAt(at))
                return at - base;
            ++at;
        }
        return -1;
    }
    for (; at <= last; ++at)
        if ((*at == m_first || *at == m_firstOther) && matchesAt(at))
            return at - base;
    return -1;
}

qsizetype CaseBlindFinder::lastIndexIn(QByteArrayView hay, qsizetype before) const
{
    const qsizetype n = m_needle.size();
    if (n == 0)
        return -1;
    // Only the hit's start must lie before the limit; its end may pass it.
    for (qsizetype i = qMin(before - 1, hay.size() - n); i >= 0; --i)
        if ((hay[i] == m_first || hay[i] == m_firstOther) && matchesAt(hay.data() + i))
            return i;
    return -1;
}

} // namespace store

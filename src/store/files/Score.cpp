/*
 * Computes a user's score from profile lines, then maps a score to a title or a bar position. The
 * functions keep no state, and callers pass the score on themselves.
 */
#include "store/files/Score.h"

#include "store/files/Profile.h"
#include "store/formats/Integer.h"

#include <QCoreApplication>
#include <array>

namespace store {

qint32 total(const Lines& profile)
{
    // Separate statements fix the order of the reads, and so which bad line fails first; as
    // arguments of one call their order would be unspecified.
    const qint32 received = readInteger(lineAt(profile, profile::PointsReceived));
    const qint32 written = readInteger(lineAt(profile, profile::MessagesWritten));
    const qint32 removed = readInteger(lineAt(profile, profile::PointsRemoved));
    return wrappingSub(wrappingAdd(received, written), removed);
}

std::optional<QString> rankTitle(qint32 v)
{
    if (v < 0)
        return std::nullopt;
    // Thresholds of the entries after "Guest"; the last one that v exceeds gives the title.
    struct Entry {
        qint32 above;
        const char* title;
    };
    // Must stay ascending, as the loop runs to the end and the last match wins. The test is
    // strict: 0 stays "Guest", 10 is "Visitor", 11 is "Acquaintance".
    static constexpr std::array<Entry, 11> Table{{
        {0, QT_TRANSLATE_NOOP("store", "Visitor")},
        {10, QT_TRANSLATE_NOOP("store", "Acquaintance")},
        {20, QT_TRANSLATE_NOOP("store", "User")},
        {50, QT_TRANSLATE_NOOP("store", "Chatter")},
        {100, QT_TRANSLATE_NOOP("store", "Master")},
        {200, QT_TRANSLATE_NOOP("store", "Erudite")},
        {300, QT_TRANSLATE_NOOP("store", "Pro")},
        {500, QT_TRANSLATE_NOOP("store", "Guru")},
        {800, QT_TRANSLATE_NOOP("store", "Leader")},
        {900, QT_TRANSLATE_NOOP("store", "Unreal!")},
        {2000, QT_TRANSLATE_NOOP("store", "Ideal!!!")},
    }};
    const char* title = QT_TRANSLATE_NOOP("store", "Guest");
    for (const Entry& entry : Table) {
        if (v > entry.above)
            title = entry.title;
    }
    // The macros above merely mark the texts for translation; the lookup happens here, at call
    // time.
    return QCoreApplication::translate("store", title);
}

int clampToBar(qint32 v)
{
    // For example, -5 gives 0 and 2500 gives 2000.
    return qBound(0, v, 2000);
}

} // namespace store

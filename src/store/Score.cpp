/*
 * Turns a profile's counter lines into a score, and a score into a rank title or a bar value from
 * 0 to 2000.
 */
#include "store/Score.h"

#include "store/Integer.h"
#include "store/Profile.h"

#include <array>

namespace store {

qint32 total(const Lines& profile)
{
    const qint32 received = readInteger(lineAt(profile, profile::PointsReceived));
    const qint32 written = readInteger(lineAt(profile, profile::MessagesWritten));
    const qint32 removed = readInteger(lineAt(profile, profile::PointsRemoved));
    // Received 10, written 5 and removed 3 give 12; a negative result gets no title from
    // rankTitle.
    return wrappingSub(wrappingAdd(received, written), removed);
}

std::optional<QString> rankTitle(qint32 v)
{
    if (v < 0)
        return std::nullopt;
    // Thresholds of the entries after "Гость"; the last one that v exceeds gives the title.
    struct Entry {
        qint32 above;
        const char16_t* title;
    };
    // Keep the thresholds ascending, because the loop runs to the end and later matches overwrite
    // earlier ones.
    static constexpr std::array<Entry, 11> Table{{
        {0, u"Посетитель"},
        {10, u"Знакомый"},
        {20, u"Пользователь"},
        {50, u"Чатер"},
        {100, u"Мастер"},
        {200, u"Эрудит"},
        {300, u"Профи"},
        {500, u"Гуру"},
        {800, u"Лидер"},
        {900, u"Нереальный!"},
        {2000, u"Идеал!!!"},
    }};
    QString title = QStringLiteral("Гость");
    for (const Entry& entry : Table) {
        // Strictly greater: 10 is still "Посетитель", 11 becomes "Знакомый", and 0 stays "Гость".
        if (v > entry.above)
            title = QString::fromUtf16(entry.title);
    }
    return title;
}

int clampToBar(qint32 v)
{
    return qBound(0, v, 2000);
}

} // namespace store

/*
 * Pins the text of a time stamp: the locale's short date, a blank and its long time, or the date
 * alone at midnight, for one fixed day and three locales.
 */
#include "store/formats/TimeStamp.h"

#include <gtest/gtest.h>

#include "StoreTesting.h"

namespace {

const QLocale Russian(QLocale::Russian, QLocale::Russia);

QDateTime at(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2026, 12, 22), QTime(h, m, s, ms));
}

TEST(TimeStamp, RussianShortDateBlankLongTime)
{
    EXPECT_EQ(store::timeStamp(at(14, 5, 9), Russian), QStringLiteral("22.12.2026 14:05:09"));
}

TEST(TimeStamp, MidnightIsTheDateAloneWhateverTheMilliseconds)
{
    // Hours, minutes and seconds decide: 00:00:00.999 still counts as midnight and shows no time.
    EXPECT_EQ(store::timeStamp(at(0, 0, 0), Russian), QStringLiteral("22.12.2026"));
    EXPECT_EQ(store::timeStamp(at(0, 0, 0, 500), Russian), QStringLiteral("22.12.2026"));
    EXPECT_EQ(store::timeStamp(at(0, 0, 0, 999), Russian), QStringLiteral("22.12.2026"));
}

TEST(TimeStamp, OneSecondPastMidnightHasTheTime)
{
    EXPECT_EQ(store::timeStamp(at(0, 0, 1), Russian), QStringLiteral("22.12.2026 00:00:01"));
    EXPECT_EQ(store::timeStamp(at(0, 1, 0), Russian), QStringLiteral("22.12.2026 00:01:00"));
    // Milliseconds are cut off, not rounded: 23:59:59.999 stays on 22.12.
    EXPECT_EQ(store::timeStamp(at(23, 59, 59, 999), Russian), QStringLiteral("22.12.2026 23:59:59"));
}

TEST(TimeStamp, OtherLocalesKeepTheirFormsWithoutTimeZone)
{
    const QString us = store::timeStamp(at(14, 5, 9), QLocale(QLocale::English, QLocale::UnitedStates));
    // The locale's own form holds, with a two-digit year and PM; a zone name after it would fail.
    EXPECT_EQ(us, QStringLiteral("12/22/26 2:05:09 PM"));
    const QString german = store::timeStamp(at(14, 5, 9), QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german, QStringLiteral("22.12.26 14:05:09"));
}

} // namespace

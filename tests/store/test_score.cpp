/*
 * Pins the arithmetic behind a member's standing: the total taken from three profile lines, its
 * clamping to the range of the bar, and the title that belongs to a value. The steps are tested
 * apart and, for the clamped value, in a chain, since clamping changes which title comes out at
 * both ends.
 */
#include "store/files/Score.h"

#include "support/Share.h"

#include <gtest/gtest.h>
#include <limits>

#include "StoreTesting.h"

namespace {

using store::Lines;

// The title is optional because a negative value has none, which is different from an empty title.
struct RankCase {
    qint32 value;
    std::optional<QString> title;
};

class RankTitle : public testing::TestWithParam<RankCase> { };

// The translation is needed before a title is looked up, since the expected texts are the Russian
// ones.
TEST_P(RankTitle, LastEntryThatHoldsWins)
{
    // The titles as members read them: in the client's Russian.
    ASSERT_TRUE(installClientTranslation());
    EXPECT_EQ(store::rankTitle(GetParam().value), GetParam().title) << "value " << GetParam().value;
}

// Each title appears with the first and the last value it covers, so a threshold moved by one
// fails: 10 is still the second title and 11 already the third. The largest and smallest 32-bit
// values close the table.
const RankCase RankCases[] = {
    {0, QStringLiteral("Гость")},
    {1, QStringLiteral("Посетитель")},
    {10, QStringLiteral("Посетитель")},
    {11, QStringLiteral("Знакомый")},
    {20, QStringLiteral("Знакомый")},
    {21, QStringLiteral("Пользователь")},
    {50, QStringLiteral("Пользователь")},
    {51, QStringLiteral("Чатер")},
    {100, QStringLiteral("Чатер")},
    {101, QStringLiteral("Мастер")},
    {200, QStringLiteral("Мастер")},
    {201, QStringLiteral("Эрудит")},
    {300, QStringLiteral("Эрудит")},
    {301, QStringLiteral("Профи")},
    {500, QStringLiteral("Профи")},
    {501, QStringLiteral("Гуру")},
    {800, QStringLiteral("Гуру")},
    {801, QStringLiteral("Лидер")},
    {900, QStringLiteral("Лидер")},
    {901, QStringLiteral("Нереальный!")},
    {2000, QStringLiteral("Нереальный!")},
    {2001, QStringLiteral("Идеал!!!")},
    {std::numeric_limits<qint32>::max(), QStringLiteral("Идеал!!!")},
    {-1, std::nullopt},
    {std::numeric_limits<qint32>::min(), std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, RankTitle, testing::ValuesIn(RankCases));

TEST(ClampToBar, HoldsZeroTo2000)
{
    EXPECT_EQ(store::clampToBar(-1), 0);
    EXPECT_EQ(store::clampToBar(std::numeric_limits<qint32>::min()), 0);
    EXPECT_EQ(store::clampToBar(0), 0);
    EXPECT_EQ(store::clampToBar(150), 150);
    EXPECT_EQ(store::clampToBar(2000), 2000);
    EXPECT_EQ(store::clampToBar(2001), 2000);
    ASSERT_TRUE(installClientTranslation());
    // The main window looks the bar's value up: never "Идеал!!!", "Гость" for a negative total.
    EXPECT_EQ(store::rankTitle(store::clampToBar(2001)), QStringLiteral("Нереальный!"));
    EXPECT_EQ(store::rankTitle(store::clampToBar(-1)), QStringLiteral("Гость"));
}

Lines profileWith(const QByteArray& received, const QByteArray& written, const QByteArray& removed)
{
    return {"1", received, "secret", written, removed, "x", "h", "e", "a", "1"};
}

TEST(Total, ReceivedPlusWrittenMinusRemoved)
{
    EXPECT_EQ(store::total(profileWith("0", "0", "0")), 0);
    EXPECT_EQ(store::total(profileWith("100", "50", "3")), 147);
    EXPECT_EQ(store::total(profileWith("0", "0", "-3")), 3);
    EXPECT_EQ(store::total(profileWith("0", "0", "51")), -51);
    // Counters may be hexadecimal with a dollar sign and may have a blank in front: "$10" is 16
    // and " 1" is 1, together 17.
    EXPECT_EQ(store::total(profileWith("$10", " 1", "0")), 17);
}

// The sum is kept in 32 bits and wraps: 2147483647 + 1 ends at the minimum, and so does 0 -
// (-2147483648), while -2147483648 - 1 ends at the maximum.
TEST(Total, WrapsAtThe32BitLimits)
{
    EXPECT_EQ(store::total(profileWith("2147483647", "1", "0")), std::numeric_limits<qint32>::min());
    EXPECT_EQ(store::total(profileWith("0", "0", "-2147483648")), std::numeric_limits<qint32>::min());
    EXPECT_EQ(store::total(profileWith("-2147483648", "0", "1")), std::numeric_limits<qint32>::max());
}

// With several bad counters the message names the first one read, which makes the reading order
// visible to the user.
TEST(Total, ReadsLinesOneThreeFourInThatOrder)
{
    EXPECT_EQ(messageOf([] { store::total(profileWith("a", "b", "c")); }),
              QStringLiteral("'a' is not a valid integer value"));
    EXPECT_EQ(messageOf([] { store::total(profileWith("1", "b", "c")); }),
              QStringLiteral("'b' is not a valid integer value"));
    EXPECT_EQ(messageOf([] { store::total(profileWith("1", "2", "c")); }),
              QStringLiteral("'c' is not a valid integer value"));
}

TEST(Total, ShortProfileFailsOnItsMissingLineAsEmptyText)
{
    EXPECT_EQ(messageOf([] {
                  store::total(Lines{"1", "0", "pw", "0"});
              }),
              QStringLiteral("'' is not a valid integer value"));
    EXPECT_EQ(messageOf([] { store::total(Lines{}); }), QStringLiteral("'' is not a valid integer value"));
}

} // namespace

/*
 * Checks the conversions between lines of bytes and 32-bit integers. A table of texts runs through
 * parseInteger, which gives nullopt for a text it rejects; readInteger turns such a rejection into
 * a StoreError whose message is compared word for word. writeInteger is checked against fixed
 * texts and by parsing its output back, and the last test covers addition and subtraction that
 * wrap at both limits.
 */
#include "store/Error.h"
#include "store/formats/Codec.h"
#include "store/formats/Integer.h"

#include <gtest/gtest.h>
#include <limits>

#include "StoreTesting.h"

namespace {

constexpr qint32 Max = std::numeric_limits<qint32>::max();
constexpr qint32 Min = std::numeric_limits<qint32>::min();

struct IntegerCase {
    const char* text;
    std::optional<qint32> value;
};

class ParseInteger : public testing::TestWithParam<IntegerCase> { };

TEST_P(ParseInteger, ReadsAsTheFilesMeanIt)
{
    EXPECT_EQ(store::parseInteger(GetParam().text), GetParam().value) << "text '" << GetParam().text << "'";
}

// Spaces may lead but not trail, and one sign may stand before the digits or the hex mark. Decimal
// must fit the signed range; hex may fill all 32 bits and is read as two's complement, so
// $FFFFFFFF is -1, and a minus negates that, so -$FFFFFFFF is 1. Leading zeros do not count as
// overflow.
const IntegerCase IntegerCases[] = {
    {"0", 0},
    {"123", 123},
    {"-5", -5},
    {"+7", 7},
    {"-0", 0},
    {"007", 7},
    {"  42", 42},
    {" -1", -1},
    {"2147483647", Max},
    {"-2147483648", Min},
    {"00000000002147483647", Max},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"$FF", 255},
    {"$ff", 255},
    {"$FFFFFFFF", -1},
    {"$80000000", Min},
    {"$7FFFFFFF", Max},
    {"$000000001", 1},
    {"$100000000", std::nullopt},
    {"x10", 16},
    {"X10", 16},
    {"0x1f", 31},
    {"0XAbC", 2748},
    {"-$1", -1},
    {"-0x10", -16},
    {"+$10", 16},
    {"-$80000000", Min},
    {"-$FFFFFFFF", 1},
    {"  $A", 10},
    {"", std::nullopt},
    {" ", std::nullopt},
    {"-", std::nullopt},
    {"+", std::nullopt},
    {"$", std::nullopt},
    {"x", std::nullopt},
    {"0x", std::nullopt},
    {"-$", std::nullopt},
    {"12 ", std::nullopt},
    {"1 2", std::nullopt},
    {"12a", std::nullopt},
    {"--1", std::nullopt},
    {"+-1", std::nullopt},
    {"- 1", std::nullopt},
    {"\t1", std::nullopt},
    {"1.0", std::nullopt},
    {"1e3", std::nullopt},
    {"$-1", std::nullopt},
    {"0x-1", std::nullopt},
    {"$g", std::nullopt},
    {"00x1", std::nullopt},
    {"$FF ", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, ParseInteger, testing::ValuesIn(IntegerCases));

TEST(ParseInteger, NulByteIsNotADigit)
{
    // The explicit length keeps the NUL in the view; as a C string the text would be "1" and
    // parse.
    EXPECT_EQ(store::parseInteger(QByteArrayView("1\0", 2)), std::nullopt);
}

TEST(WriteInteger, ShortestDecimal)
{
    EXPECT_EQ(store::writeInteger(0), "0");
    EXPECT_EQ(store::writeInteger(42), "42");
    EXPECT_EQ(store::writeInteger(-1), "-1");
    EXPECT_EQ(store::writeInteger(Max), "2147483647");
    EXPECT_EQ(store::writeInteger(Min), "-2147483648");
}

TEST(WriteInteger, ReadsBackAsTheSameValue)
{
    for (qint32 v : {Min, Min + 1, -1000, -1, 0, 1, 1000, Max - 1, Max})
        EXPECT_EQ(store::parseInteger(store::writeInteger(v)), v);
}

TEST(ReadInteger, FailureNamesTheLineAsAPersonReadsIt)
{
    EXPECT_EQ(messageOf([] { store::readInteger("abc"); }), QStringLiteral("'abc' is not a valid integer value"));
    EXPECT_EQ(messageOf([] { store::readInteger(""); }), QStringLiteral("'' is not a valid integer value"));
    // The bytes are in the files' encoding, so the message must decode them to show the letters.
    EXPECT_EQ(messageOf([] { store::readInteger(store::encode(u"сто")); }),
              QStringLiteral("'сто' is not a valid integer value"));
    // The trailing space is what fails here; a leading one is accepted.
    const auto error = storeErrorOf([] { store::readInteger(" 1 "); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), store::StoreError::Kind::Integer);
}

TEST(ReadInteger, FailureQuotesOnlyTheStartOfAHugeLine)
{
    // A line of exactly 200 characters is still quoted whole, without the ellipsis.
    EXPECT_EQ(messageOf([] { store::readInteger(QByteArray(200, '9')); }),
              QStringLiteral("'%1' is not a valid integer value").arg(QString(200, QLatin1Char('9'))));
    const QByteArray huge = QByteArray(10 * 1024 * 1024, '9');
    EXPECT_EQ(messageOf([&] { store::readInteger(huge); }),
              QStringLiteral("'%1\u2026' is not a valid integer value").arg(QString(200, QLatin1Char('9'))));
}

TEST(WrappingArithmetic, AtThe32BitLimitsWrapsLikeTwosComplement)
{
    EXPECT_EQ(store::wrappingAdd(Max, 1), Min);
    EXPECT_EQ(store::wrappingAdd(Min, -1), Max);
    EXPECT_EQ(store::wrappingSub(Min, 1), Max);
    EXPECT_EQ(store::wrappingSub(0, Min), Min);
    EXPECT_EQ(store::wrappingSub(Max, -1), Min);
    // 2 * 2147483647 = 4294967294, which is -2 modulo 2^32.
    EXPECT_EQ(store::wrappingAdd(Max, Max), -2);
    EXPECT_EQ(store::wrappingAdd(20, 22), 42);
    EXPECT_EQ(store::wrappingSub(20, 22), -2);
}

} // namespace

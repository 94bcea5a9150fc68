/*
 * Checks store::encode and store::decode, which convert between text and Windows-1251 bytes, in
 * both directions. Single bytes are round-tripped and compared with Qt's own decoder where it has
 * one; fixed samples then pin the letters, the unassigned byte and the characters that have no
 * byte. The tests share no state.
 */
#include "store/formats/Codec.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

#include "StoreTesting.h"

namespace {

TEST(Codec, EveryByteButCrAndLfRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        if (b == '\r' || b == '\n')
            continue;
        const QByteArray one(1, char(b));
        const QString text = store::decode(one);
        // Stops the test at the first byte that does not become exactly one UTF-16 unit.
        ASSERT_EQ(text.size(), 1) << "byte " << b;
        EXPECT_EQ(store::encode(text), one) << "byte " << b;
        all += one;
    }
    // 256 byte values less CR and LF leave 254; the next check converts them in one call, so
    // neighbouring bytes, NUL included, must not affect each other.
    EXPECT_EQ(all.size(), 254);
    EXPECT_EQ(store::encode(store::decode(all)), all);
}

TEST(Codec, AgreesWithTheSystemsWindows1251ForEveryByte)
{
    QStringDecoder system("windows-1251", QStringDecoder::Flag::Stateless);
    if (!system.isValid())
        GTEST_SKIP() << "this Qt has no Windows-1251 of its own (built without ICU)";
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        EXPECT_EQ(store::decode(one), system.decode(one)) << "byte " << b;
    }
}

TEST(Codec, UnassignedByte0x98IsU0098)
{
    EXPECT_EQ(store::decode("\x98"), QString(QChar(0x98)));
    EXPECT_EQ(store::encode(QString(QChar(0x98))), QByteArray("\x98"));
}

TEST(Codec, CyrillicAndPunctuationMapToTheirBytes)
{
    // Ё and ё lie outside the unbroken run 0xC0 to 0xFF that holds А to я, so they are sampled
    // separately.
    EXPECT_EQ(store::encode(u"АЯаяЁё"), QByteArray("\xC0\xDF\xE0\xFF\xA8\xB8"));
    EXPECT_EQ(store::encode(u"€№—"), QByteArray("\x88\xB9\x97"));
    EXPECT_EQ(store::decode("\xCF\xF0\xE8\xE2\xE5\xF2"), QStringLiteral("Привет"));
}

TEST(Codec, CharactersWindows1251CannotHoldBecomeOneQuestionMarkEach)
{
    EXPECT_EQ(store::encode(u"a中b"), QByteArray("a?b"));
    // A character outside the BMP is two UTF-16 units but one character: one "?".
    EXPECT_EQ(store::encode(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y"));
    // A lone surrogate is one unmappable unit.
    EXPECT_EQ(store::encode(QString(QString(QChar(0xD800)) + QLatin1Char('z'))), QByteArray("?z"));
    // Qt's own replacement byte 0x1A must not appear for these.
    EXPECT_FALSE(store::encode(u"中😀").contains('\x1A'));
}

TEST(Codec, ControlCharactersAndNulAreKept)
{
    // The explicit length is needed: without it the array would end at the leading NUL and be
    // empty.
    const QByteArray bytes("\x00\x01\x1A\x7F", 4);
    EXPECT_EQ(store::encode(store::decode(bytes)), bytes);
}

} // namespace

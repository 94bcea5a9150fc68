/*
 * Checks how text bytes become a list of lines and back, and how single lines of that list are
 * read, replaced and added. Splitting takes CR LF, a lone LF and a lone CR as line ends, while
 * joining writes CR LF alone, so a round trip keeps the lines but not the original line ends. The
 * two tables drive parameterized tests; the remaining tests call the functions directly.
 */
#include "store/formats/Lines.h"

#include <gtest/gtest.h>

#include "StoreTesting.h"

using store::Lines;

namespace {

struct SplitCase {
    // Becomes part of the test's name, so it must be unique in its table and hold no blanks or
    // punctuation.
    const char* name;
    QByteArray bytes;
    Lines lines;
};

class SplitLines : public testing::TestWithParam<SplitCase> { };

TEST_P(SplitLines, CutsAtEveryLineEnd)
{
    EXPECT_EQ(store::splitLines(GetParam().bytes), GetParam().lines);
}

// CR LF is matched before a lone CR: "a\r\r\nb" ends "a" at the first CR, then an empty line at
// the CR LF, leaving "b". The NUL row passes explicit lengths because a plain literal would stop
// at its first NUL.
const SplitCase SplitCases[] = {
    {"ZeroBytesHoldNoLines", QByteArray(), {}},
    {"CrLf", "a\r\nb\r\n", {"a", "b"}},
    {"NoFinalLineEnd", "a\r\nb", {"a", "b"}},
    {"LoneLf", "a\nb\n", {"a", "b"}},
    {"LoneCr", "a\rb\r", {"a", "b"}},
    {"LfCrIsTwoLineEnds", "a\n\rb", {"a", "", "b"}},
    {"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
    {"OnlyCrLf", "\r\n", {""}},
    {"TwoCrLfAtEnd", "a\r\n\r\n", {"a", ""}},
    {"EmptyLinesBetween", "\r\n\r\na", {"", "", "a"}},
    {"MixedEnds", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
    {"NulBytesStayInTheLine", QByteArray("a\0b\r\n\0", 6), {QByteArray("a\0b", 3), QByteArray(1, '\0')}},
    {"BlanksAreKept", " \r\n  x  ", {" ", "  x  "}},
};

INSTANTIATE_TEST_SUITE_P(Table, SplitLines, testing::ValuesIn(SplitCases),
                         [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(JoinLines, EveryLineEndsWithCrLf)
{
    EXPECT_EQ(store::joinLines({}), QByteArray());
    EXPECT_EQ(store::joinLines({"a", "b"}), QByteArray("a\r\nb\r\n"));
    EXPECT_EQ(store::joinLines({"a", ""}), QByteArray("a\r\n\r\n"));
    EXPECT_EQ(store::joinLines({""}), QByteArray("\r\n"));
}

TEST(JoinLines, ListWithEmptyLastLineComesBackTheSame)
{
    // Joined, this ends in two CR LF; the last one closes the empty line, so splitting gives four
    // lines again.
    const Lines lines{"x", "", "y", ""};
    EXPECT_EQ(store::splitLines(store::joinLines(lines)), lines);
}

TEST(LineAt, PastTheEndIsEmpty)
{
    const Lines lines{"a", "b"};
    EXPECT_EQ(store::lineAt(lines, 0), "a");
    EXPECT_EQ(store::lineAt(lines, 1), "b");
    EXPECT_TRUE(store::lineAt(lines, 2).isEmpty());
    EXPECT_TRUE(store::lineAt(lines, -1).isEmpty());
    EXPECT_TRUE(store::lineAt({}, 0).isEmpty());
}

TEST(ReplaceLine, ReplacesAnExistingLine)
{
    Lines lines{"a", "b", "c"};
    store::replaceLine(lines, 1, "B");
    EXPECT_EQ(lines, (Lines{"a", "B", "c"}));
}

TEST(ReplaceLine, LineZeroOfAnEmptyListBecomesItsOnlyLine)
{
    Lines lines;
    store::replaceLine(lines, 0, "x");
    EXPECT_EQ(lines, Lines{"x"});
}

TEST(ReplaceLine, FurtherPastTheEndChangesNothing)
{
    Lines lines{"a"};
    // Index 1 equals the size here, yet nothing is appended; only index 0 of an empty list grows
    // it.
    store::replaceLine(lines, 1, "x");
    store::replaceLine(lines, 5, "x");
    store::replaceLine(lines, -1, "x");
    EXPECT_EQ(lines, Lines{"a"});
    Lines empty;
    store::replaceLine(empty, 1, "x");
    EXPECT_TRUE(empty.isEmpty());
}

struct AppendCase {
    const char* name;
    QByteArray text;
    Lines added;
};

class AppendText : public testing::TestWithParam<AppendCase> { };

TEST_P(AppendText, AddsTheTextsLinesAfterTheLast)
{
    Lines lines{"first"};
    store::appendText(lines, GetParam().text);
    Lines expected{"first"};
    expected.append(GetParam().added);
    EXPECT_EQ(lines, expected);
}

// Empty text differs from splitLines, which gives no lines for zero bytes: here it adds one empty
// line, just as "\n" does.
const AppendCase AppendCases[] = {
    {"OneLine", "a", {"a"}},
    {"EmptyTextAddsOneEmptyLine", "", {""}},
    {"TwoLines", "a\r\nb", {"a", "b"}},
    {"FinalLineEndAddsNoEmptyLine", "a\r\n", {"a"}},
    {"LoneLfFromAMultiLineField", "a\nb\n", {"a", "b"}},
    {"OnlyALineEnd", "\n", {""}},
    {"EmptyLineInside", "a\n\nb", {"a", "", "b"}},
};

INSTANTIATE_TEST_SUITE_P(Table, AppendText, testing::ValuesIn(AppendCases),
                         [](const testing::TestParamInfo<AppendCase>& info) { return std::string(info.param.name); });

} // namespace

// The chat log held as bytes with a line-start index: the same lines as the line rule gives,
// however the bytes arrive.

#include "store/formats/LogText.h"

#include <gtest/gtest.h>

namespace {

using store::Lines;
using store::LogText;

TEST(CompleteLines, OnlyLinesWithTheirLineEndCount)
{
    const struct {
        QByteArray bytes;
        qsizetype complete;
    } rows[] = {
        {"", 0},       {"torn", 0},     {"a\r\n", 3},
        {"a\r\nb", 3}, {"a\r\nb\r", 3}, // the CR may be the start of a CR LF
        {"a\r", 0},    {"a\rb", 2},     // a lone CR followed by a byte ends a line
        {"a\n", 2},    {"a\n\r", 2},    // LF CR: the CR may still get its LF
        {"a\n\rb", 3}, {"\r\n\r\n", 4}, {"a\r\r", 2},
    };
    for (const auto& row : rows)
        EXPECT_EQ(store::completeLinesLength(row.bytes), row.complete) << row.bytes.toStdString();
}

TEST(LogTextIndex, GivesTheLinesOfTheLineRuleWhicheverWayTheBytesArrive)
{
    const QByteArray cases[] = {
        "",
        "a\r\n",
        "a\r\nb\r\n\r\n \r\n",
        "lone\rcr\r\nlf\nend\r\n",
        "one\r\ntwo\rthree\r\n", // "two\r" is the last byte handed over at one cut
        "a\n\rb\r\n",            // LF CR is two line ends
        "\r\r\n\n\r\n",
        "x\r\r\ny\n",
        "\xc0\xe1\xe2\r\n\x98\xff\r\n",
        "torn at the end\r\nno line end",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        const qsizetype complete = store::completeLinesLength(bytes);
        const Lines expected = store::splitLines(bytes.first(complete));
        LogText whole;
        whole.assign(bytes);
        EXPECT_EQ(whole.lines(), expected);
        EXPECT_EQ(whole.lineCount(), expected.size());
        EXPECT_EQ(whole.bytes(), bytes.first(complete));
        EXPECT_EQ(whole.allCrLf(), store::joinLines(expected) == bytes.first(complete));
        // Cut at every place as a follower of the growing file hands them over: the complete
        // lines of what was there first (a lone CR last among them when the byte after it
        // had come), then the rest.
        for (qsizetype cut = 0; cut <= complete; ++cut) {
            LogText parts;
            const qsizetype first = store::completeLinesLength(bytes.first(cut));
            parts.assign(bytes.first(first));
            parts.append(QByteArrayView(bytes).sliced(first, complete - first));
            EXPECT_EQ(parts.lines(), expected) << "cut at " << cut;
            EXPECT_EQ(parts.allCrLf(), whole.allCrLf()) << "cut at " << cut;
        }
    }
}

// Bytes handed in are complete lines as their giver cut them: a CR at their end ends a line
// (the giver saw the byte after it), and is not cut off a second time.
TEST(LogTextIndex, ACrAtTheEndOfWhatIsHandedInEndsALine)
{
    LogText log;
    log.assign("one\r");
    EXPECT_EQ(log.lines(), (Lines{"one"}));
    log.append("two\r");
    EXPECT_EQ(log.lines(), (Lines{"one", "two"}));
    log.append("three\r\nhalf");
    EXPECT_EQ(log.lines(), (Lines{"one", "two", "three"}));
    EXPECT_EQ(log.bytes(), "one\rtwo\rthree\r\n");
}

TEST(LogTextIndex, LinesAreReadWhereTheyLieAndClearEmpties)
{
    LogText log;
    QByteArray bytes = "one\r\ntwo\r\n";
    bytes.reserve(1024);
    log.assign(std::move(bytes));
    const char* before = log.bytes().constData();
    log.append("three\r\n");
    EXPECT_EQ(log.line(2), "three");
    EXPECT_EQ(log.line(0).data(), log.bytes().constData()) << "a line is a view into the bytes";
    EXPECT_EQ(log.bytes().constData(), before) << "an append within the room left needs no copy";
    log.clear();
    EXPECT_EQ(log.lineCount(), 0);
    EXPECT_TRUE(log.bytes().isEmpty());
}

} // namespace

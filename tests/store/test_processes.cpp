// Several real processes on one shared folder: locked appends, writers killed mid-write,
// readers racing writers, and locks left by dead or living clients.

#include "store/ChatLog.h"
#include "store/Codec.h"
#include "store/Error.h"
#include "store/Integer.h"
#include "store/SharedFolder.h"

#include "support/Share.h"

#include <QCoreApplication>
#include <cstdio>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "StoreTesting.h"

using store::Lines;
using store::SharedFolder;

namespace {

// How long a helper may take to start, to say it is ready or to end once killed: generous
// for a busy machine, and each wait ends as soon as the helper is there.
constexpr int HelperDeadlineMs = 60000;

QString helper(const char* name)
{
    return QStringLiteral(RAZEVE_BIN_DIR "/") + QString::fromLatin1(name);
}

std::unique_ptr<QProcess> startHelper(const char* name, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(helper(name), arguments);
    EXPECT_TRUE(process->waitForStarted(HelperDeadlineMs)) << name << ": " << process->errorString().toStdString();
    return process;
}

// Waits until the helper printed its ready word.
void waitForLine(QProcess& process, const QByteArray& word)
{
    QByteArray seen;
    while (!seen.contains(word)) {
        ASSERT_TRUE(process.waitForReadyRead(HelperDeadlineMs))
            << "helper never printed " << word.constData() << "; stderr: " << process.readAllStandardError().constData();
        seen += process.readAllStandardOutput();
    }
}

void expectCleanExit(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        ASSERT_TRUE(process.waitForFinished(120000));
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
}

constexpr int Processes = 8;
constexpr int StepsEach = 200;

TEST(Processes, LockedAppendsLoseAndDoubleNothing)
{
    TempShare share(false);
    share.write(QStringLiteral("text.fil"), crlf({"before"}));
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int p = 0; p < Processes; ++p)
        writers.push_back(startHelper("store_append", {share.root(), QStringLiteral("announce"),
                                                       QStringLiteral("P%1").arg(p), QString::number(StepsEach)}));
    for (auto& writer : writers)
        expectCleanExit(*writer);

    const Lines lines = SharedFolder(share.root()).load(QStringLiteral("text.fil"));
    ASSERT_EQ(lines.size(), 1 + Processes * StepsEach);
    EXPECT_EQ(lines[0], "before");
    QSet<QByteArray> seen;
    std::vector<int> next(Processes, 0);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        EXPECT_FALSE(seen.contains(lines[i])) << "doubled: " << lines[i].constData();
        seen.insert(lines[i]);
        const QList<QByteArray> parts = lines[i].mid(1).split('-');
        ASSERT_EQ(parts.size(), 2) << lines[i].constData();
        const int p = parts[0].toInt(), step = parts[1].toInt();
        ASSERT_TRUE(p >= 0 && p < Processes) << lines[i].constData();
        EXPECT_EQ(step, next[p]) << "each writer's lines in its own order";
        next[p] = step + 1;
    }
    for (int p = 0; p < Processes; ++p)
        EXPECT_EQ(next[p], StepsEach) << "writer " << p;
}

TEST(Processes, LockedCounterIncrementsAllCount)
{
    TempShare share(false);
    share.writeProfile(QStringLiteral("Default"), "2", "5", "pw", "0", "-7");
    const QByteArray before = share.read(QStringLiteral("Users/Default.fil"));
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int p = 0; p < Processes; ++p)
        writers.push_back(startHelper("store_append", {share.root(), QStringLiteral("counter"),
                                                       QStringLiteral("P%1").arg(p), QString::number(StepsEach)}));
    for (auto& writer : writers)
        expectCleanExit(*writer);

    Lines expected = store::splitLines(before);
    expected[3] = store::writeInteger(Processes * StepsEach);
    EXPECT_EQ(share.read(QStringLiteral("Users/Default.fil")), store::joinLines(expected));
}

// Two whole versions of the chat log of different sizes, written as files for the helper.
struct Versions {
    QByteArray a, b;
    QString pathA, pathB;
    QTemporaryDir dir;

    Versions()
    {
        Lines la, lb;
        for (int i = 0; i < 3000; ++i)
            la.append("A" + QByteArray::number(i));
        for (int i = 0; i < 2000; ++i)
            lb.append("B" + QByteArray::number(i) + cp(" вторая версия"));
        a = store::joinLines(la);
        b = store::joinLines(lb);
        pathA = dir.path() + QStringLiteral("/a");
        pathB = dir.path() + QStringLiteral("/b");
        writeFile(pathA, a);
        writeFile(pathB, b);
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
    }
    bool isWhole(const QByteArray& bytes) const { return bytes == a || bytes == b; }
};

TEST(Processes, WriterKilledAtRandomMomentsLeavesAWholeFile)
{
    TempShare share(false);
    const Versions versions;
    share.write(QStringLiteral("text.fil"), versions.a);
    const SharedFolder folder(share.root());
    for (int round = 0; round < 100; ++round) {
        auto writer = startHelper("store_rewrite", {share.root(), QStringLiteral("0"), versions.pathA, versions.pathB});
        waitForLine(*writer, "started");
        QThread::usleep(QRandomGenerator::global()->bounded(20000));
        writer->kill();
        ASSERT_TRUE(writer->waitForFinished(HelperDeadlineMs));

        EXPECT_TRUE(versions.isWhole(folder.loadBytes(QStringLiteral("text.fil")))) << "round " << round;
        // Whatever a killed writer left behind is never taken for a data file.
        EXPECT_EQ(QDir(share.root()).entryList({QStringLiteral("*.fil"), QStringLiteral("*.FIL")}, QDir::Files),
                  QStringList{QStringLiteral("text.fil")})
            << "round " << round;
        EXPECT_EQ(folder.locateFile(QStringLiteral("text.fil"), QString()), QStringLiteral("text.fil"));
    }
}

// An appending writer killed at any moment, also in the middle of a long line: every line
// that has its line end is whole, a torn last line is a beginning of the line being
// written, and the next append starts on a fresh line.
TEST(Processes, AppenderKilledMidLineLeavesWholeLinesAndTheNextStartsFresh)
{
    TempShare share(false);
    const SharedFolder folder(share.root());
    constexpr int Fill = 300000;   // as the helper's "long" lines
    const auto isWhole = [](const QByteArray& line) {
        const qsizetype colon = line.indexOf(':');
        return line.startsWith("W-") && colon > 2 && line.size() == colon + 1 + Fill &&
               line.count('x') == Fill;
    };
    int torn = 0;
    for (int round = 0; round < 30; ++round) {
        share.write(QStringLiteral("text.fil"), crlf({"before"}));
        auto writer = startHelper("store_append", {share.root(), QStringLiteral("long"), QStringLiteral("W"),
                                                   QStringLiteral("0")});
        waitForLine(*writer, "started");
        QThread::usleep(QRandomGenerator::global()->bounded(30000));
        writer->kill();
        ASSERT_TRUE(writer->waitForFinished(HelperDeadlineMs));

        const QByteArray bytes = share.read(QStringLiteral("text.fil"));
        Lines lines = store::splitLines(bytes);
        ASSERT_GE(lines.size(), 2) << "round " << round;
        EXPECT_EQ(lines.first(), "before");
        const bool endsWithLineEnd = bytes.endsWith("\r\n");
        QByteArray tornLine;
        if (!endsWithLineEnd) {
            tornLine = lines.takeLast();
            ++torn;
        }
        for (qsizetype i = 1; i < lines.size(); ++i)
            ASSERT_TRUE(isWhole(lines[i])) << "round " << round << ", line " << i << " of size " << lines[i].size();
        if (!endsWithLineEnd) {
            EXPECT_TRUE(tornLine.startsWith("W-") || QByteArray("W-").startsWith(tornLine)) << "round " << round;
        }

        // A kill while the helper was creating its lock file leaves one without an owner,
        // which counts as stale only after staleLockTime: wait that out.
        QElapsedTimer since;
        since.start();
        for (;;) {
            try {
                store::appendAnnouncement(folder, Lines(), false, "next");
                break;
            } catch (const store::StoreError& error) {
                ASSERT_TRUE(error.message().contains(SharedFolder::lockFileName()) &&
                            since.elapsed() < 3 * SharedFolder::staleLockTime().count())
                    << error.message().toStdString();
            }
        }
        const Lines after = store::splitLines(share.read(QStringLiteral("text.fil")));
        Lines expected = lines;
        if (!endsWithLineEnd)
            expected.append(tornLine);
        expected.append("next");
        EXPECT_EQ(after.size(), expected.size()) << "round " << round;
        EXPECT_TRUE(after == expected) << "round " << round << ": the next append glued onto the torn line";
        EXPECT_TRUE(share.read(QStringLiteral("text.fil")).endsWith("\r\nnext\r\n")) << "round " << round;
    }
    // Not asserted (it depends on where the kill lands), but shown so a run tells whether it
    // exercised the torn case.
    std::printf("torn last lines in %d of 30 rounds\n", torn);
}

TEST(Processes, ReaderNeverSeesAPartialFileWhileAnotherRewrites)
{
    TempShare share(false);
    const Versions versions;
    share.write(QStringLiteral("text.fil"), versions.a);
    const SharedFolder folder(share.root());
    auto writer = startHelper("store_rewrite", {share.root(), QStringLiteral("3000"), versions.pathA, versions.pathB});
    int loads = 0, partial = 0;
    bool sawA = false, sawB = false;
    while (writer->state() != QProcess::NotRunning || loads == 0) {
        const QByteArray bytes = folder.loadBytes(QStringLiteral("text.fil"));
        ++loads;
        if (!versions.isWhole(bytes))
            ++partial;
        sawA = sawA || bytes == versions.a;
        sawB = sawB || bytes == versions.b;
        writer->waitForFinished(0);
    }
    expectCleanExit(*writer);
    EXPECT_EQ(partial, 0) << "of " << loads << " loads";
    EXPECT_TRUE(sawA && sawB) << "the reader ran alongside the writer (" << loads << " loads)";
}

TEST(Processes, LockOfAKilledClientIsReclaimed)
{
    TempShare share(false);
    const QString lockPath = share.path(SharedFolder::lockFileName());
    auto holder = startHelper("store_hold_lock", {share.root(), QStringLiteral("600000")});
    waitForLine(*holder, "locked");
    holder->kill();
    ASSERT_TRUE(holder->waitForFinished(HelperDeadlineMs));
    ASSERT_TRUE(QFileInfo::exists(lockPath)) << "SIGKILL leaves the lock file behind";

    const SharedFolder folder(share.root());
    {
        const auto held = folder.lock();
        QFile f(lockPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readLine().trimmed(), QByteArray::number(QCoreApplication::applicationPid()));
    }
    EXPECT_FALSE(QFileInfo::exists(lockPath));
}

TEST(Processes, HeldLockMakesASecondClientFailAfterTheBoundedWait)
{
    TempShare share(false);
    share.write(QStringLiteral("text.fil"), crlf({"a"}));
    auto holder = startHelper("store_hold_lock", {share.root(), QStringLiteral("30000")});
    waitForLine(*holder, "locked");

    const SharedFolder folder(share.root());
    QElapsedTimer waited;
    waited.start();
    const Lines view{"a", ""};
    EXPECT_EQ(messageOf([&] { store::appendAnnouncement(folder, view, true, "x"); }),
              QStringLiteral("Cannot create file \"%1\". Device or resource busy")
                  .arg(share.path(SharedFolder::lockFileName())));
    EXPECT_GE(waited.elapsed(), SharedFolder::lockWait().count() - 50) << "failed before the bounded wait";
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a"}));
    holder->kill();
    holder->waitForFinished(HelperDeadlineMs);
}

} // namespace

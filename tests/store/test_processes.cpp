// Several real processes on one shared folder: locked appends, writers killed mid-write,
// readers racing writers, and locks left by dead or living clients.

#include "store/Error.h"
#include "store/files/ChatLog.h"
#include "store/files/SharedFolder.h"
#include "store/formats/Codec.h"
#include "store/formats/Integer.h"
#include "store/lock/FolderLock.h"

#include "support/Share.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "StoreTesting.h"
#include "support/LockTimes.h"

#include <QDateTime>
#include <csignal>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using store::Lines;
using store::SharedFolder;
using namespace std::chrono_literals;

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
            << "helper never printed " << word.constData()
            << "; stderr: " << process.readAllStandardError().constData();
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
    constexpr int Fill = 300000; // as the helper's "long" lines
    const auto isWhole = [](const QByteArray& line) {
        const qsizetype colon = line.indexOf(':');
        return line.startsWith("W-") && colon > 2 && line.size() == colon + 1 + Fill && line.count('x') == Fill;
    };
    int torn = 0;
    for (int round = 0; round < 30; ++round) {
        share.write(QStringLiteral("text.fil"), crlf({"before"}));
        auto writer = startHelper("store_append",
                                  {share.root(), QStringLiteral("long"), QStringLiteral("W"), QStringLiteral("0")});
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

        // A kill while the helper held the lock leaves its lock folder, which this client
        // takes over once it has seen it unchanged for the stale time (short here).
        const ScopedLockTimes times(store::LockTimes{std::chrono::milliseconds(2000), std::chrono::milliseconds(300)});
        QElapsedTimer since;
        since.start();
        for (;;) {
            try {
                store::appendAnnouncement(folder, Lines(), false, "next");
                break;
            } catch (const store::StoreError& error) {
                ASSERT_TRUE(error.kind() == store::StoreError::Kind::Busy && since.elapsed() < 10000)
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

// ---- The lock between clients under the program's own times ---------------------------

const QString LockName = QStringLiteral(".razeve-chat.lock");

QStringList lockEntries(const TempShare& share)
{
    return QDir(share.root()).entryList({LockName + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Another process takes the lock; a waiter in this process tries to take it again and again
// (each try waits as long as the program waits) until it has it. A living holder keeps its
// lock, however long it works and whatever its clock says; a killed one loses it once its
// record has stood still for the stale time.
TEST(Processes, ALockIsKeptByItsLivingHolderAndTakenOverFromAKilledOne)
{
    constexpr int HoldMs = 12000; // longer than a waiter waits
    const qint64 staleMs = SharedFolder::staleLockTime().count();
    ASSERT_GE(SharedFolder::lockWait().count(), 9000) << "the program's own times";
    struct Case {
        Case(const char* w, QStringList e, bool k) : what(w), extra(std::move(e)), kill(k) { }
        const char* what;
        QStringList extra; // helper options
        bool kill;
        TempShare share{false};
        std::unique_ptr<QProcess> holder;
        QElapsedTimer since; // from the moment the holder had the lock (or was killed)
        qint64 takenAt = -1; // when the waiter had the lock
        qint64 firstGaveUpAt = -1;
        QStringList otherFailures;
    } cases[] = {
        {"a slow holder", {}, false},
        {"a holder whose clock is 60 s behind", {QStringLiteral("--skew=-60")}, false},
        {"a holder whose clock is 60 s ahead", {QStringLiteral("--skew=60")}, false},
        {"a holder killed with SIGKILL", {}, true},
    };
    for (Case& c : cases) {
        c.holder = startHelper("store_hold_lock",
                               QStringList{c.share.root(), QString::number(c.kill ? 600000 : HoldMs)} + c.extra);
        waitForLine(*c.holder, "locked");
        c.since.start();
        if (c.kill) {
            c.holder->kill();
            ASSERT_TRUE(c.holder->waitForFinished(HelperDeadlineMs));
            c.since.restart();
        }
    }
    // The skewed holders' records and times say what such a host would write.
    for (const Case& c : cases) {
        if (c.extra.isEmpty())
            continue;
        SCOPED_TRACE(c.what);
        const QString record = c.share.path(LockName + QStringLiteral("/owner"));
        QFile f(record);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const auto owner = store::FolderLock::parseRecord(f.readAll());
        ASSERT_TRUE(owner);
        const qint64 skew = c.extra.first().mid(7).toLongLong();
        const QDateTime written = QDateTime::fromString(owner->time, Qt::ISODate);
        EXPECT_NEAR(double(QDateTime::currentDateTimeUtc().secsTo(written)), double(skew), 5.0);
        EXPECT_NEAR(double(QDateTime::currentDateTime().secsTo(QFileInfo(record).lastModified())), double(skew), 5.0);
    }

    std::vector<std::thread> waiters;
    for (Case& c : cases) {
        waiters.emplace_back([&c] {
            const SharedFolder folder(c.share.root());
            while (c.takenAt < 0 && c.since.elapsed() < HoldMs + 15000) {
                try {
                    const auto held = folder.lock();
                    c.takenAt = c.since.elapsed();
                } catch (const store::StoreError& error) {
                    if (error.kind() != store::StoreError::Kind::Busy)
                        c.otherFailures.append(error.message());
                    else if (c.firstGaveUpAt < 0)
                        c.firstGaveUpAt = c.since.elapsed();
                }
            }
        });
    }
    for (std::thread& t : waiters)
        t.join();

    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.otherFailures, QStringList());
        ASSERT_GE(c.takenAt, 0) << "never taken";
        if (c.kill) {
            EXPECT_GE(c.takenAt, staleMs - 500) << "taken over before its record had stood still for the stale time";
            EXPECT_LE(c.takenAt, staleMs + 3000) << "a killed holder's lock is taken over within about the stale time";
        } else {
            EXPECT_GE(c.takenAt, HoldMs - 100) << "taken while its holder still held it";
            EXPECT_LE(c.takenAt, HoldMs + 3000) << "not taken soon after its holder let it go";
            EXPECT_GE(c.firstGaveUpAt, SharedFolder::lockWait().count() - 100) << "the waiter gave up early";
            expectCleanExit(*c.holder);
            EXPECT_TRUE(c.holder->readAllStandardOutput().contains("released"));
        }
        EXPECT_EQ(lockEntries(c.share), QStringList()) << "nothing of the lock stays behind";
    }
}

// Several clients that all find the same stale lock take it over at about the same moment:
// each take-over checks that the folder it moved aside is the one it judged stale, so no
// client removes the lock another has just taken, and no increment is lost.
TEST(Processes, ClientsTakingOverTheSameStaleLockAtOnceLoseNothing)
{
    TempShare share(false);
    share.writeProfile(QStringLiteral("Default"), "2", "0", "pw", "0", "0");
    ASSERT_TRUE(QDir().mkdir(share.path(LockName)));
    share.write(
        LockName + QStringLiteral("/owner"),
        "razeve-chat lock\nhost=gone.example\npid=1\ntoken=0f0f\nbeat=000000000004\ntime=2026-12-24T10:00:00Z\n");
    constexpr int Clients = 6, Steps = 50;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int p = 0; p < Clients; ++p)
        writers.push_back(startHelper("store_append", {share.root(), QStringLiteral("counter"),
                                                       QStringLiteral("P%1").arg(p), QString::number(Steps)}));
    for (auto& writer : writers)
        expectCleanExit(*writer);
    EXPECT_EQ(store::lineAt(store::splitLines(share.read(QStringLiteral("Users/Default.fil"))), 3),
              QByteArray::number(Clients * Steps));
    EXPECT_EQ(lockEntries(share), QStringList());
}

// ---- Stalls, slow renames and limits, with short lock times -----------------------------

// store_counter processes on one profile; each says how many raises it wrote.
struct Counters {
    TempShare share{false};
    std::vector<std::unique_ptr<QProcess>> processes;

    Counters() { share.writeProfile(QStringLiteral("Default"), "2", "0", "pw", "0", "0"); }

    QProcess& start(int count, int holdMs, const QString& times, const QStringList& extra = {})
    {
        processes.push_back(
            startHelper("store_counter", QStringList{share.root(), QString::number(count), QString::number(holdMs),
                                                     QStringLiteral("--times=") + times} +
                                             extra));
        waitForLine(*processes.back(), "pid");
        return *processes.back();
    }
    // Waits for every process; the raises they wrote and the steps that lost their lock.
    std::pair<int, int> finish()
    {
        int raised = 0, lost = 0;
        for (auto& process : processes) {
            expectCleanExit(*process);
            const QByteArray out = process->readAllStandardOutput();
            const QList<QByteArray> words = out.mid(out.indexOf("done")).trimmed().split(' ');
            EXPECT_EQ(words.size(), 4);
            raised += words.value(1).toInt();
            lost += words.value(2).toInt();
        }
        return {raised, lost};
    }
    int counter() const
    {
        return store::lineAt(store::splitLines(share.read(QStringLiteral("Users/Default.fil"))), 3).toInt();
    }
};

// A holder stopped in the middle of its step (a suspended laptop, a stalled link on its side)
// past the stale time: the others take the lock over and work on; when it resumes, its lock
// is gone and it writes nothing it computed before.
TEST(Processes, AHolderStoppedPastTheStaleTimeWritesNothingWhenItResumes)
{
    Counters counters;
    const QString times = QStringLiteral("5000,600,50,60000");
    QProcess& stopped = counters.start(6, 150, times);
    counters.start(40, 10, times);
    counters.start(40, 10, times);
    const pid_t pid = pid_t(stopped.processId());
    const QString record = counters.share.path(LockName + QStringLiteral("/owner"));
    bool holding = false;
    for (int attempt = 0; attempt < 200 && !holding; ++attempt) {
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        QFile f(record);
        const auto owner = f.open(QIODevice::ReadOnly) ? store::FolderLock::parseRecord(f.readAll()) : std::nullopt;
        holding = owner && owner->pid == qint64(pid);
        if (!holding) {
            ASSERT_EQ(::kill(pid, SIGCONT), 0);
            QThread::msleep(20);
        }
    }
    ASSERT_TRUE(holding) << "never caught holding the lock";
    const int before = counters.counter();
    QThread::msleep(2000); // past the stale time: the others work meanwhile
    EXPECT_GT(counters.counter(), before) << "the others were locked out";
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    const auto [raised, lost] = counters.finish();
    EXPECT_EQ(raised, 6 + 40 + 40);
    EXPECT_EQ(counters.counter(), raised) << "raises lost";
    EXPECT_GE(lost, 1) << "the stopped holder's step wrote although its lock was gone";
    EXPECT_EQ(lockEntries(counters.share), QStringList());
}

// The same stop at the worst moment: after the fence let the step pass and before the rename
// that puts its new profile in place. The rename, made late, must not put back a counter the
// others have raised meanwhile.
TEST(Processes, AHolderStoppedBetweenItsFenceAndItsRenameWritesNothingWhenItResumes)
{
    Counters counters;
    const QString times = QStringLiteral("5000,600,50,60000");
    QProcess& stopped = counters.start(3, 0, times, {QStringLiteral("--stop-before-replace")});
    waitForLine(stopped, "stopping");
    const pid_t pid = pid_t(stopped.processId());
    // Stopped for real (its beat too) before the others start.
    for (int attempt = 0; attempt < 500; ++attempt) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") T "))
            break;
        QThread::msleep(10);
    }
    counters.start(30, 10, times);
    counters.start(30, 10, times);
    QThread::msleep(2000); // past the stale time: the others take the lock over and work
    const int before = counters.counter();
    EXPECT_GT(before, 0) << "the others were locked out";
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    const auto [raised, lost] = counters.finish();
    EXPECT_EQ(raised, 3 + 30 + 30);
    EXPECT_EQ(counters.counter(), raised) << "the late rename put back an old counter";
    EXPECT_GE(lost, 1) << "the stopped step was counted as written";
    EXPECT_EQ(lockEntries(counters.share), QStringList());
}

// A waiter that judged a lock stale is slow in its renames (a network stall): its rename moves
// the fresh lock another client has taken meanwhile, and its rename back fails because a
// third client has made a new lock in between. The holder whose lock was moved writes
// nothing more, so no raise is lost.
TEST(Processes, ATakeOverWhoseRenameIsSlowNeverMakesTwoHolders)
{
    Counters counters;
    ASSERT_TRUE(QDir().mkdir(counters.share.path(LockName)));
    counters.share.write(
        LockName + QStringLiteral("/owner"),
        "razeve-chat lock\nhost=gone.example\npid=1\ntoken=0f0f\nbeat=000000000004\ntime=2026-12-24T10:00:00Z\n");
    const QString times = QStringLiteral("8000,1000,50,60000");
    QProcess& slow = counters.start(1, 0, times, {QStringLiteral("--slow-rename=3000")});
    waitForLine(slow, "slow rename"); // it judged the lock stale and its rename has begun
    // Long holds: the slow rename lands while one of these two holds the lock (they take the
    // stale lock over a little after the stale time, since the slow one's turn comes first, and
    // go in turn once the name has stood free for a moment).
    counters.start(8, 800, times);
    counters.start(8, 800, times);
    const auto [raised, lost] = counters.finish();
    EXPECT_EQ(raised, 17);
    EXPECT_EQ(counters.counter(), raised) << "two clients held the lock at once";
    EXPECT_GE(lost, 1) << "the slow rename never moved a living lock: the race did not happen";
    EXPECT_EQ(lockEntries(counters.share), QStringList());
}

// A write past the file-size limit (RLIMIT_FSIZE) fails with its cause instead of killing the
// client with SIGXFSZ: the log keeps its old bytes and no lock stays behind.
TEST(Processes, AWritePastTheFileSizeLimitFailsAndLeavesNoLock)
{
    TempShare share(false);
    share.write(QStringLiteral("text.fil"), crlf({"a", "b"}));
    const QByteArray before = share.read(QStringLiteral("text.fil"));
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        ::signal(SIGXFSZ, SIG_DFL); // as a client starts, before the store is used
        const rlimit limit{rlim_t(before.size() + 1000), rlim_t(before.size() + 1000)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        QByteArray said = "no failure";
        try {
            const SharedFolder folder(share.root());
            store::appendAnnouncement(folder, Lines{}, false, QByteArray(5000, 'x'));
        } catch (const store::StoreError& error) {
            said = error.message().toUtf8();
        }
        const ssize_t ignored = ::write(pipeFds[1], said.constData(), size_t(said.size()));
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_TRUE(
        QString::fromUtf8(said).endsWith(QStringLiteral("The file is too large: the file size limit is exceeded")))
        << said.constData();
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), before) << "a torn line";
    EXPECT_EQ(lockEntries(share), QStringList());
}

// A stalled share stops the holder's beat and the waiter's looks alike. When the waiter's
// side answers again a moment before the holder's, the record has stood still for longer
// than the stale time by the waiter's clock, yet the waiter saw nothing during the stall
// and does not take the lock: it waits on and gives up while the holder holds it.
TEST(Processes, AStallOfHolderAndWaiterTogetherDoesNotLoseTheLock)
{
    TempShare share(false);
    auto holder = startHelper("store_hold_lock", {share.root(), QStringLiteral("60000")});
    waitForLine(*holder, "locked");
    const auto pid = [](const QProcess& p) { return pid_t(p.processId()); };
    ASSERT_EQ(::kill(pid(*holder), SIGSTOP), 0); // the share stalls on the holder's side first
    auto waiter = startHelper("store_hold_lock", {share.root(), QStringLiteral("0")});
    QThread::msleep(1500); // the waiter has looked at the unchanged record twice
    ASSERT_EQ(::kill(pid(*waiter), SIGSTOP), 0);
    QThread::msleep(SharedFolder::staleLockTime().count() + 300);
    ASSERT_EQ(::kill(pid(*waiter), SIGCONT), 0);
    QThread::msleep(1000);
    ASSERT_EQ(::kill(pid(*holder), SIGCONT), 0);
    ASSERT_TRUE(waiter->waitForFinished(HelperDeadlineMs));
    EXPECT_FALSE(waiter->readAllStandardOutput().contains("locked")) << "the waiter took the lock of a living holder";
    EXPECT_EQ(waiter->exitCode(), 1);
    EXPECT_TRUE(
        QString::fromUtf8(waiter->readAllStandardError()).contains(QStringLiteral("The shared folder is busy")));
    EXPECT_EQ(holder->state(), QProcess::Running);
    holder->kill();
    holder->waitForFinished(HelperDeadlineMs);
}

// Locked steps (a lock taken and let go) one client alone does in a window of ms.
int lockedStepsIn(const SharedFolder& folder, int ms)
{
    int steps = 0;
    QElapsedTimer window;
    window.start();
    while (window.elapsed() < ms) {
        const auto held = folder.lock();
        ++steps;
    }
    return steps;
}

// A waiter killed with SIGKILL while it waits for the lock leaves its ticket (and, once it
// has waited a beat, its record beside it) in the queue: the next client sees its waiter is
// gone, removes it and takes the lock at once. One client alone then does as many locked
// steps as without it (a waiter's turn it kept would cost every lock the quarter of a second
// the lock's name must stand free before a waiter goes out of turn).
TEST(Processes, AWaiterKilledInItsWaitSlowsNoOne)
{
    TempShare share(false);
    const SharedFolder folder(share.root());
    const QString queue = share.path(store::FolderLock::queueName());
    const auto queueHolds = [&](const char* prefix) {
        return !QDir(queue).entryList({QString::fromLatin1(prefix) + QLatin1Char('*')}, QDir::AllEntries).isEmpty();
    };
    // A waiter killed in its wait, before its first refresh or after it.
    const auto leaveDeadWaiter = [&](bool refreshed) {
        const auto held = folder.lock();
        const auto waiter = startHelper("store_hold_lock", {share.root(), QStringLiteral("0")});
        QElapsedTimer waited;
        waited.start();
        while (!queueHolds(refreshed ? "w" : "t") && waited.elapsed() < HelperDeadlineMs)
            QThread::msleep(5);
        ASSERT_TRUE(queueHolds(refreshed ? "w" : "t")) << "the waiter never queued";
        waiter->kill();
        ASSERT_TRUE(waiter->waitForFinished(HelperDeadlineMs));
    };
    for (const bool refreshed : {false, true}) {
        SCOPED_TRACE(refreshed ? "killed after it refreshed its record" : "killed before its first refresh");
        // Counted in windows of one second, each right before one without the ticket; tried
        // again with a new dead waiter on a loaded machine, where one window may come out
        // slower. A ticket kept makes every step wait: a few steps against thousands.
        int withTicket = 0, without = 0;
        for (int attempt = 0; attempt < 3 && (attempt == 0 || withTicket < without * 9 / 10); ++attempt) {
            leaveDeadWaiter(refreshed);
            ASSERT_TRUE(queueHolds("t")) << "the killed waiter's ticket";
            withTicket = lockedStepsIn(folder, 1000);
            EXPECT_FALSE(QFileInfo::exists(queue)) << "the dead ticket was removed";
            without = lockedStepsIn(folder, 1000);
        }
        std::printf("[ steps    ] %d locked steps in 1 s after the killed waiter, %d without it\n", withTicket,
                    without);
        EXPECT_GE(withTicket, without * 9 / 10);
        EXPECT_EQ(lockEntries(share), QStringList());
    }
}

TEST(Processes, HeldLockMakesASecondClientFailAfterTheBoundedWait)
{
    TempShare share(false);
    share.write(QStringLiteral("text.fil"), crlf({"a"}));
    auto holder = startHelper("store_hold_lock", {share.root(), QStringLiteral("30000")});
    waitForLine(*holder, "locked");

    const ScopedLockTimes times(ScopedLockTimes::waiting(1500ms));
    const SharedFolder folder(share.root());
    QElapsedTimer waited;
    waited.start();
    const Lines view{"a", ""};
    EXPECT_EQ(messageOf([&] { store::appendAnnouncement(folder, view, true, "x"); }),
              QStringLiteral("The shared folder is busy with another participant (computer %1). Nothing was written, "
                             "try again")
                  .arg(QSysInfo::machineHostName()));
    EXPECT_GE(waited.elapsed(), SharedFolder::lockWait().count() - 50) << "failed before the bounded wait";
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a"}));
    holder->kill();
    holder->waitForFinished(HelperDeadlineMs);
}

// A folder a client moved aside while releasing or taking over a lock, and could not remove
// (sshfs's stand-in for a record a reader still had open was in it), is removed by a later
// lock once it is well older than the new lock folder; a fresh one is left alone.
TEST(Processes, ALaterLockRemovesOldLeftoversOfTheLock)
{
    TempShare share(false);
    const auto leave = [&](const QString& name, int ageSeconds) {
        ASSERT_TRUE(QDir().mkpath(share.path(name)));
        share.write(name + QStringLiteral("/.fuse_hidden0000046d00000004"), "razeve-chat lock\n");
        timespec at[2];
        ::clock_gettime(CLOCK_REALTIME, &at[0]);
        at[0].tv_sec -= ageSeconds;
        at[1] = at[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(share.path(name)).constData(), at, 0), 0);
    };
    leave(LockName + QStringLiteral(".gone-0a1b2c3d4e5f"), 60);
    leave(LockName + QStringLiteral(".stale-a1b2c3d4e5f6"), 60);
    leave(LockName + QStringLiteral(".gone-ffffffffffff"), 0);
    auto holder = startHelper("store_hold_lock", {share.root(), QStringLiteral("0")});
    expectCleanExit(*holder);
    EXPECT_EQ(lockEntries(share), QStringList{LockName + QStringLiteral(".gone-ffffffffffff")});
}

// What stands at the lock's name (or keeps it from being made) is answered at once, with a
// message that names it, and is left as it was.
TEST(Processes, AnythingButALockFolderAtTheLocksNameIsAnsweredAtOnce)
{
    const struct {
        const char* what;
        std::function<bool(const TempShare&, const QString& lock)> put; // false: not possible here
        const char* says;
    } cases[] = {
        {"an old lock file",
         [](const TempShare& share, const QString&) {
             share.write(LockName, "12345\nrazeve-chat\nhost\n");
             return true;
         },
         "there is a regular file"},
        {"a read-only file",
         [](const TempShare& share, const QString& lock) {
             share.write(LockName, "x");
             return QFile::setPermissions(lock,
                                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
         },
         "there is a regular file"},
        {"a FIFO",
         [](const TempShare&, const QString& lock) { return ::mkfifo(QFile::encodeName(lock).constData(), 0666) == 0; },
         "there is a named pipe (FIFO)"},
        {"a link to a folder elsewhere",
         [](const TempShare& share, const QString& lock) {
             QDir().mkpath(share.path(QStringLiteral("elsewhere")));
             return QFile::link(share.path(QStringLiteral("elsewhere")), lock);
         },
         "there is a symbolic link"},
        {"a link to nothing",
         [](const TempShare& share, const QString& lock) {
             return QFile::link(share.path(QStringLiteral("nothing")), lock);
         },
         "there is a symbolic link"},
        {"a read-only shared folder",
         [](const TempShare& share, const QString&) { return setImmutable(share.root(), true); },
         "(no right to write into the shared folder)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempShare share(false);
        const QString lock = share.path(LockName);
        if (!c.put(share, lock)) {
            std::printf("[  SKIPPED ] %s: not possible on this file system\n", c.what);
            continue;
        }
        struct stat before;
        const bool existed = ::lstat(QFile::encodeName(lock).constData(), &before) == 0;
        const QByteArray bytesBefore = existed && S_ISREG(before.st_mode) ? share.read(LockName) : QByteArray();

        QElapsedTimer took;
        took.start();
        auto helperProcess = startHelper("store_hold_lock", {share.root(), QStringLiteral("0")});
        ASSERT_TRUE(helperProcess->waitForFinished(HelperDeadlineMs));
        const qint64 elapsed = took.elapsed();
        const QString err = QString::fromUtf8(helperProcess->readAllStandardError());
        setImmutable(share.root(), false);

        EXPECT_EQ(helperProcess->exitCode(), 1);
        EXPECT_LT(elapsed, 3000) << "not at once: " << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("The shared folder cannot be locked"))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("\"%1\"").arg(lock))) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.says))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Nothing was written"))) << err.toStdString();
        struct stat after;
        if (existed) {
            ASSERT_EQ(::lstat(QFile::encodeName(lock).constData(), &after), 0);
            EXPECT_EQ(after.st_mode, before.st_mode) << "left as it was";
            EXPECT_EQ(after.st_ino, before.st_ino);
            if (S_ISREG(before.st_mode)) {
                EXPECT_EQ(share.read(LockName), bytesBefore);
            }
        } else {
            EXPECT_NE(::lstat(QFile::encodeName(lock).constData(), &after), 0);
        }
        if (QFileInfo::exists(share.path(QStringLiteral("elsewhere")))) {
            EXPECT_EQ(QDir(share.path(QStringLiteral("elsewhere")))
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList())
                << "nothing made where the link points";
        }
        EXPECT_FALSE(QFileInfo::exists(share.path(QStringLiteral("nothing"))));
    }
}

} // namespace

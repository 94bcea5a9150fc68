// The store's costs that grow with the shared files: loading and saving chat logs of
// growing size, LocateFile, and following the chat log at the refresh cycle's pace.

#include "store/files/ChatLog.h"
#include "store/files/SharedFolder.h"
#include "store/formats/Codec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A chat log of n lines made of message blocks, as sending writes them.
QByteArray chatLog(int lines)
{
    store::Lines log;
    log.reserve(lines);
    const QByteArray header = store::encode(u"---Участник---");
    const QByteArray text = store::encode(u"Сообщение средней длины, как их пишут в чате");
    for (int i = 0; i < lines; ++i)
        log.append(i % 3 == 0 ? header : i % 3 == 1 ? text : QByteArray(" "));
    return store::joinLines(log);
}

struct Share {
    QTemporaryDir dir;
    store::SharedFolder folder{dir.path()};

    explicit Share(int lines)
    {
        QDir(dir.path()).mkdir(QStringLiteral("Users"));
        if (lines >= 0)
            write(QStringLiteral("text.fil"), chatLog(lines));
    }
    void write(const QString& relative, const QByteArray& bytes) const
    {
        QFile f(dir.path() + QLatin1Char('/') + relative);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::abort();
    }
};

void BM_Load(benchmark::State& state)
{
    const Share share(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(share.folder.load(QStringLiteral("text.fil")));
    state.SetBytesProcessed(state.iterations() * chatLog(int(state.range(0))).size());
}
BENCHMARK(BM_Load)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state)
{
    const Share share(int(state.range(0)));
    const store::Lines lines = share.folder.load(QStringLiteral("text.fil"));
    for (auto _ : state)
        share.folder.save(QStringLiteral("text.fil"), lines);
    state.SetBytesProcessed(state.iterations() * chatLog(int(state.range(0))).size());
}
BENCHMARK(BM_Save)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// LocateFile over a Users folder of 200 profiles: 0 = the name in its own spelling,
// 1 = typed in other letter case (the folder is listed), 2 = no such profile.
void BM_LocateFile(benchmark::State& state)
{
    const Share share(0);
    for (int i = 0; i < 200; ++i)
        share.write(QStringLiteral("Users/Участник%1.fil").arg(i), "1\r\n");
    const QString names[] = {QStringLiteral("Участник150.fil"), QStringLiteral("уЧАСТНИК150.FIL"),
                             QStringLiteral("Никто.fil")};
    const QString name = names[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(share.folder.locateFile(name, QStringLiteral("users")));
}
BENCHMARK(BM_LocateFile)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A refresh tick's look at an unchanged chat log: its time stamp long past (only the end
// sample is read again), or recent (the spread samples too, for the few seconds after a change).
void BM_FollowerIdle(benchmark::State& state)
{
    const Share share(int(state.range(0)));
    store::ChatLogFollower follower;
    if (!state.range(1)) {
        const qint64 later = QDateTime::currentMSecsSinceEpoch() * 1'000'000 + 3'600'000'000'000;
        follower.setClock([later] { return later; });
    }
    follower.poll(share.folder);
    for (auto _ : state) {
        if (follower.poll(share.folder).change != store::ChatLogFollower::Change::Unchanged)
            state.SkipWithError("the log looked changed");
    }
}
BENCHMARK(BM_FollowerIdle)
    ->ArgsProduct({{1000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"lines", "recent"})
    ->Unit(benchmark::kMicrosecond);

// A refresh tick after another client appended a message block (three lines). The append
// is made in place outside the timing; a client's atomic save gives a new file of the same
// content, which the follower reads the same way.
void BM_FollowerAppend(benchmark::State& state)
{
    const Share share(int(state.range(0)));
    store::ChatLogFollower follower;
    follower.poll(share.folder);
    const QByteArray block = store::joinLines(store::chatlog::messageBlock(QStringLiteral("N"), QStringLiteral("M")));
    const QByteArray path = QFile::encodeName(share.dir.path() + QStringLiteral("/text.fil"));
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND);
    for (auto _ : state) {
        state.PauseTiming();
        if (::write(fd, block.constData(), size_t(block.size())) != block.size())
            state.SkipWithError("append failed");
        state.ResumeTiming();
        const store::ChatLogFollower::Result result = follower.poll(share.folder);
        if (result.change != store::ChatLogFollower::Change::Appended || result.bytes.count('\n') != 3)
            state.SkipWithError("the append was not seen as three new lines");
    }
    ::close(fd);
}
BENCHMARK(BM_FollowerAppend)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The same tick without the follower: the whole log read and split again.
void BM_FullReloadTick(benchmark::State& state)
{
    const Share share(int(state.range(0)));
    store::ChatLogFollower follower;
    for (auto _ : state) {
        follower.reset();
        benchmark::DoNotOptimize(follower.poll(share.folder));
    }
}
BENCHMARK(BM_FullReloadTick)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// ---- Sending: append against the whole-file rewrite ----------------------------------

// A chat log of n lines of about 45 bytes (message blocks with longer texts).
QByteArray chatLog45(int lines)
{
    store::Lines log;
    log.reserve(lines);
    const QByteArray header = store::encode(u"---Участник-с-длинным-ником---");
    const QByteArray text = store::encode(u"Сообщение средней длины, как их пишут в чате, и ещё немного текста");
    const QByteArray blank = store::encode(u"Участник вошел как Участник-с-длинным-ником");
    for (int i = 0; i < lines; ++i)
        log.append(i % 3 == 0 ? header : i % 3 == 1 ? text : blank);
    return store::joinLines(log);
}

struct SendShare : Share {
    explicit SendShare(int lines) : Share(-1)
    {
        write(QStringLiteral("text.fil"), chatLog45(lines));
        write(QStringLiteral("Users/Default.fil"), "1\r\n0\r\npw\r\n0\r\n0\r\nx\r\nh\r\ne\r\na\r\n1\r\n");
        // Nothing left to flush from the fixture or an earlier benchmark's rewrites: a sync
        // would otherwise wait for it and be charged to this benchmark.
        ::sync();
    }
};

const QString Nick = QStringLiteral("Участник");
const QString Message = QStringLiteral("Привет всем, как дела? Всё хорошо !");

// The log's part of a send as it is now: lock, append the block, sync.
void BM_SendLogAppend(benchmark::State& state)
{
    const SendShare share(int(state.range(0)));
    const QByteArray block = store::joinLines(store::chatlog::messageBlock(Nick, Message));
    for (auto _ : state) {
        const auto held = share.folder.lock();
        share.folder.appendBytes(store::chatlog::FileName, block);
    }
}
BENCHMARK(BM_SendLogAppend)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The lock alone (taken and given back), the part of a send that does not touch the log.
void BM_SendLockOnly(benchmark::State& state)
{
    const SendShare share(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(share.folder.lock());
}
BENCHMARK(BM_SendLockOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same as the whole-file write did it: lock, load the log, add the block, save it whole.
void BM_SendLogRewrite(benchmark::State& state)
{
    const SendShare share(int(state.range(0)));
    for (auto _ : state) {
        const auto held = share.folder.lock();
        store::Lines log = share.folder.load(store::chatlog::FileName);
        log.append(store::chatlog::messageBlock(Nick, Message));
        share.folder.save(store::chatlog::FileName, log);
    }
}
BENCHMARK(BM_SendLogRewrite)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole send: lock, log check, profile loaded and counter raised, block appended, profile saved.
void BM_Send(benchmark::State& state)
{
    const SendShare share(int(state.range(0)));
    store::Lines profile;
    for (auto _ : state)
        store::sendMessage(share.folder, QStringLiteral("Default"), Nick, Message, profile);
}
BENCHMARK(BM_Send)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole send as the whole-file write did it: lock, load the log, add the block, load the
// profile, raise the counter, save the profile, save the log.
void BM_SendRewrite(benchmark::State& state)
{
    const SendShare share(int(state.range(0)));
    const QString profilePath = QStringLiteral("Users/Default.fil");
    for (auto _ : state) {
        const auto held = share.folder.lock();
        store::Lines log = share.folder.load(store::chatlog::FileName);
        log.append(store::chatlog::messageBlock(Nick, Message));
        store::Lines profile = share.folder.load(profilePath);
        profile[3] = QByteArray::number(profile[3].toInt() + 1);
        share.folder.save(profilePath, profile);
        share.folder.save(store::chatlog::FileName, log);
    }
}
BENCHMARK(BM_SendRewrite)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

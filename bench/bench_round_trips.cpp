// The store's part of an idle refresh tick (the current profile's read, which is its existence
// test too, and the chat log follower) and of a send, as the main window makes them; timed, and,
// run with --idle-ticks N, --sends N or --locks N (the lock alone), made N times in a row for counting their system
// calls with strace (see NOTES.md). Every system call on a network share is at least one
// request to the server, so their number is what an idle client costs the file server.
// With --folder PATH they run in that laid-out shared folder (a folder on a network mount,
// whose server counts the requests) instead of a temporary one of their own.

#include "store/files/ChatLog.h"
#include "store/files/Layout.h"
#include "store/files/Profile.h"
#include "store/files/SharedFolder.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A laid-out shared folder whose chat log of 1 000 lines was last written an hour ago.
struct Share {
    QTemporaryDir dir;
    QString user = QStringLiteral("Default");

    Share()
    {
        store::layout::init(dir.path());
        const QString log = dir.path() + QStringLiteral("/text.fil");
        QByteArray bytes;
        for (int i = 0; i < 1000; ++i)
            bytes += "---Anna---\r\nA message of an ordinary length, number " + QByteArray::number(i) + "\r\n \r\n";
        QFile f(log);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::abort();
        f.close();
        const timespec anHourAgo{::time(nullptr) - 3600, 0};
        const timespec times[2] = {anHourAgo, anHourAgo};
        ::utimensat(AT_FDCWD, QFile::encodeName(log).constData(), times, 0);
    }
};

// The refresh tick's file work as the main window makes it: the profile read (which tells
// that it exists), then the log.
struct Tick {
    store::ChatLogFollower follower;
    store::ProfileReader profile;
    // The ticks come 500 ms apart, as the refresh cycle's timer makes them.
    qint64 clockNs = qint64(::time(nullptr)) * 1'000'000'000;

    Tick()
    {
        follower.setClock([this] { return clockNs; });
        profile.setClock([this] { return clockNs; });
    }
    void operator()(const store::SharedFolder& folder, const QString& user)
    {
        clockNs += 500'000'000;
        benchmark::DoNotOptimize(profile.read(folder, store::profile::path(user)));
        benchmark::DoNotOptimize(follower.poll(folder));
    }
};

// A send as the main window makes it: the log's last byte from the client's follower where
// the log is as it last saw it, then the follower's look that takes the block into the view.
void send(const store::SharedFolder& folder, const QString& user, store::ChatLogFollower& follower)
{
    store::Lines buffer;
    store::sendMessage(folder, user, QStringLiteral("Anna"), QStringLiteral("hello"), buffer, nullptr, &follower);
    benchmark::DoNotOptimize(follower.poll(folder));
}

// A call strace shows between the set-up and the counted part, and after it.
void marker(const char* text)
{
    [[maybe_unused]] const ssize_t n = ::write(-1, text, std::strlen(text));
}

void BM_IdleTick(benchmark::State& state)
{
    Share share;
    const store::SharedFolder folder(share.dir.path());
    // The first ten ticks outside the timing.
    Tick tick;
    for (int i = 0; i < 11; ++i)
        tick(folder, share.user);
    for (auto _ : state)
        tick(folder, share.user);
}

void BM_Send(benchmark::State& state)
{
    Share share;
    const store::SharedFolder folder(share.dir.path());
    store::ChatLogFollower follower;
    for (auto _ : state)
        send(folder, share.user, follower);
}

BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Send)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const bool ticks = argc >= 3 && std::strcmp(argv[1], "--idle-ticks") == 0;
    const bool sends = argc >= 3 && std::strcmp(argv[1], "--sends") == 0;
    const bool locks = argc >= 3 && std::strcmp(argv[1], "--locks") == 0;
    const bool inFolder = argc == 5 && std::strcmp(argv[3], "--folder") == 0;
    if ((ticks || sends || locks) && (argc == 3 || inFolder)) {
        const int n = std::atoi(argv[2]);
        std::optional<Share> share;
        if (!inFolder)
            share.emplace();
        const QString root = inFolder ? QFile::decodeName(argv[4]) : share->dir.path();
        const QString user = QStringLiteral("Default");
        const store::SharedFolder folder(root);
        Tick tick;
        // One of each first: the first reload of the log and the first lock are not idle work.
        tick(folder, user);
        if (sends)
            send(folder, user, tick.follower);
        if (locks)
            folder.lock();
        // An idle chat: nothing changed for the last ten ticks.
        for (int i = 0; ticks && i < 10; ++i)
            tick(folder, user);
        marker("counted part begins");
        for (int i = 0; i < n; ++i) {
            if (ticks)
                tick(folder, user);
            else if (locks)
                folder.lock(); // taken and given back at once, nothing written
            else
                send(folder, user, tick.follower);
        }
        marker("counted part ends");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

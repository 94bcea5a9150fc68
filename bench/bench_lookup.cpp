// Name lookups in a shared folder of 10 000 profiles: a profile asked for in its own spelling
// and in other letter case (remembered after the first lookup, or looked up afresh each
// time), through resolve, fileExists and load, and the refresh tick of a client whose
// profile name was typed in other letter case.

#include "Tick.h"
#include "app/Program.h"
#include "chat/CHAT.h"
#include "store/files/Layout.h"
#include "store/files/SharedFolder.h"
#include "widgets/Client.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int Profiles = 10000;

// A laid-out shared folder with Profiles profiles "Участник0" ... in Users and a short log.
struct Share {
    QTemporaryDir dir;

    Share()
    {
        store::layout::init(dir.path());
        const QByteArray profile = "1\r\n0\r\npw\r\n0\r\n0\r\n\r\n\r\na@b\r\n\r\n1\r\n";
        for (int i = 0; i < Profiles; ++i) {
            QFile f(dir.path() + QStringLiteral("/Users/Участник%1.fil").arg(i));
            f.open(QIODevice::WriteOnly);
            f.write(profile);
        }
        QFile log(dir.path() + QStringLiteral("/text.fil"));
        log.open(QIODevice::WriteOnly);
        log.write("---A---\r\nhello\r\n \r\n");
    }
};

const Share& share()
{
    static const Share s;
    return s;
}

// 0: the name in its own spelling; 1: in other letter case, remembered by the folder object;
// 2: in other letter case, a new folder object each time (nothing remembered: Users is listed).
QString profilePath(int64_t which)
{
    return which == 0 ? QStringLiteral("Users/Участник5000.fil") : QStringLiteral("users/уЧАСТНИК5000.FIL");
}

template<class Step> void lookup(benchmark::State& state, Step step)
{
    const QString path = profilePath(state.range(0));
    store::SharedFolder kept(share().dir.path());
    for (auto _ : state) {
        if (state.range(0) == 2) {
            const store::SharedFolder fresh(share().dir.path());
            step(fresh, path);
        } else {
            step(kept, path);
        }
    }
}

void BM_Resolve(benchmark::State& state)
{
    lookup(state, [](const store::SharedFolder& f, const QString& p) { benchmark::DoNotOptimize(f.resolve(p)); });
}

void BM_FileExists(benchmark::State& state)
{
    lookup(state, [](const store::SharedFolder& f, const QString& p) { benchmark::DoNotOptimize(f.fileExists(p)); });
}

void BM_Load(benchmark::State& state)
{
    lookup(state, [](const store::SharedFolder& f, const QString& p) { benchmark::DoNotOptimize(f.load(p)); });
}

BENCHMARK(BM_Resolve)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileExists)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// An idle refresh tick (neither file changed) of a client logged in under the profile,
// 0: in its own spelling, 1: typed in other letter case.
void BM_IdleTickWithProfiles(benchmark::State& state)
{
    ScriptedDialogs dialogs;
    Client::Options options;
    options.root = share().dir.path();
    options.dialogs = &dialogs;
    options.runTimers = false;
    Program client(std::move(options));
    client.CAT->CurrentUser = state.range(0) == 0 ? QStringLiteral("Участник5000") : QStringLiteral("уЧАСТНИК5000");
    bench::settle(client);
    for (auto _ : state) {
        if (!bench::runTick(client)) {
            state.SkipWithError("a tick was skipped");
            break;
        }
    }
    if (!dialogs.shown.isEmpty())
        state.SkipWithError("the tick showed a box");
}

// A whole tick: the worker's file work and the GUI thread's part, CPU of both. A fixed count:
// each run first waits seconds for the client to settle (bench::settle).
BENCHMARK(BM_IdleTickWithProfiles)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

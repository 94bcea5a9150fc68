// The main window's refresh cycle on large chat logs: an idle tick, a tick after another
// client appended three lines, and a naive tick that rereads, decodes and redraws everything.

#include "app/Client.h"
#include "app/Dialogs.h"
#include "chat/CHAT.h"
#include "store/Codec.h"
#include "store/Layout.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

struct Fixture {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<Client> client;
    QString log;

    explicit Fixture(int lines)
    {
        store::layout::init(dir.path());
        log = dir.path() + QStringLiteral("/text.fil");
        QByteArray bytes;
        bytes.reserve(qsizetype(lines) * 32);
        const QByteArray body = store::encode(QStringLiteral("Сообщение номер "));
        for (int i = 0; i < lines; ++i) {
            switch (i % 3) {
            case 0: bytes += "---" + store::encode(QStringLiteral("Аня")) + "---\r\n"; break;
            case 1: bytes += body + QByteArray::number(i) + "\r\n"; break;
            default: bytes += " \r\n"; break;
            }
        }
        QFile f(log);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        Client::Options options;
        options.root = dir.path();
        options.dialogs = &dialogs;
        options.runTimers = false;
        client = std::make_unique<Client>(std::move(options));
        client->CAT->Timer1Timer();  // the first tick draws the whole log
    }

    void appendThreeLines()
    {
        const int fd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND);
        const char lines[] = "---B---\r\nnew\r\n \r\n";
        [[maybe_unused]] ssize_t n = ::write(fd, lines, sizeof lines - 1);
        ::close(fd);
    }
};

void BM_IdleTick(benchmark::State& state)
{
    Fixture f(int(state.range(0)));
    for (auto _ : state)
        f.client->CAT->Timer1Timer();
    state.counters["view_lines"] = double(f.client->CAT->viewLines().size());
    state.counters["rss_MiB"] = double(residentKiB()) / 1024.0;
}

void BM_AppendTick(benchmark::State& state)
{
    Fixture f(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        f.appendThreeLines();
        state.ResumeTiming();
        f.client->CAT->Timer1Timer();
    }
    state.counters["view_lines"] = double(f.client->CAT->viewLines().size());
}

// What a tick costs that does not remember what it showed: the whole log read, decoded
// and put into the text widget again.
void BM_NaiveTick(benchmark::State& state)
{
    Fixture f(int(state.range(0)));
    TCAT& cat = *f.client->CAT;
    for (auto _ : state) {
        store::Lines lines = f.client->folder().load(QStringLiteral("text.fil"));
        lines.append(QByteArray());
        QStringList text;
        text.reserve(lines.size());
        for (const QByteArray& l : lines)
            text << store::decode(l);
        cat.M1->setPlainText(text.join(QLatin1Char('\n')));
        benchmark::DoNotOptimize(f.client->folder().load(QStringLiteral("Users/Default.fil")));
    }
}

// Memory: what the client holds for a log of N lines (view model + text widget), against what
// the text widget alone costs for the same text. Reported as counters, one iteration.
void BM_MemoryClient(benchmark::State& state)
{
    for (auto _ : state) {
        const long before = residentKiB();
        Fixture f(int(state.range(0)));
        state.counters["client_MiB"] = double(residentKiB() - before) / 1024.0;
        // A reload of a changed log must not double what is held.
        f.appendThreeLines();
        f.client->CAT->setViewLines(f.client->CAT->viewLines());  // forces a whole read next tick
        const long peakBefore = residentKiB();
        f.client->CAT->Timer1Timer();
        state.counters["reload_growth_MiB"] = double(residentKiB() - peakBefore) / 1024.0;
    }
}

void BM_MemoryWidgetOnly(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const long before = residentKiB();
        QString text;
        for (int i = 0; i < state.range(0); ++i)
            text += (i % 3 == 0 ? QStringLiteral("---Аня---") : i % 3 == 1 ? QStringLiteral("Сообщение номер ") + QString::number(i) : QStringLiteral(" ")) + QLatin1Char('\n');
        QPlainTextEdit edit;
        edit.setPlainText(text);
        text.clear();
        text.squeeze();
        state.counters["widget_MiB"] = double(residentKiB() - before) / 1024.0;
    }
}

BENCHMARK(BM_MemoryClient)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryWidgetOnly)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The file identity check alone: what an idle tick is measured against.
void BM_IdentityCheck(benchmark::State& state)
{
    Fixture f(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.client->folder().identity(QStringLiteral("text.fil")));
}

BENCHMARK(BM_IdentityCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleTick)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendTick)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NaiveTick)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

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

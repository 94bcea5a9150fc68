// The main window's refresh cycle on large chat logs: the first reload (what start-up costs),
// an idle tick, and a tick after another client appended a message block, each with its
// paint; against them, what putting the whole log into a text widget costs.

#include "app/Program.h"
#include "chat/CHAT.h"
#include "store/Codec.h"
#include "store/Layout.h"
#include "widgets/Client.h"
#include "widgets/Dialogs.h"
#include "widgets/LogView.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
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

// A log of message blocks whose lines are about 45 bytes long on average, as a chat that
// has run for years has them: header, a message of 113 bytes, the blank line.
QByteArray makeLog(int lines)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(lines) * 46);
    const QByteArray header = "---" + store::encode(QStringLiteral("Аня Петрова")) + "---\r\n";
    QByteArray text = store::encode(
        QStringLiteral("Сообщение о том, что было сегодня на встрече, и кто куда пошёл потом; номер "));
    text = text.leftJustified(104, '.');
    for (int i = 0; i < lines; ++i) {
        switch (i % 3) {
        case 0:
            bytes += header;
            break;
        case 1:
            bytes += text + QByteArray::number(i).rightJustified(9, '0') + "\r\n";
            break;
        default:
            bytes += " \r\n";
            break;
        }
    }
    return bytes;
}

struct Fixture {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<Program> client;
    QString log;
    qint64 baseSize = 0;

    explicit Fixture(int lines)
    {
        store::layout::init(dir.path());
        log = dir.path() + QStringLiteral("/text.fil");
        {
            const QByteArray bytes = makeLog(lines);
            baseSize = bytes.size();
            QFile f(log);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        }
        // Last written an hour ago, as an idle chat's log: the follower trusts its time stamp.
        const timespec anHourAgo{::time(nullptr) - 3600, 0};
        const timespec times[2] = {anHourAgo, anHourAgo};
        ::utimensat(AT_FDCWD, QFile::encodeName(log).constData(), times, 0);
        Client::Options options;
        options.root = dir.path();
        options.dialogs = &dialogs;
        options.runTimers = false;
        options.notifyAttention = false;
        // The tick's file work runs within its handler: what a round times is the whole tick,
        // and the view holds what it found when the round ends.
        options.work = work::Queue::Mode::Inline;
        client = std::make_unique<Program>(std::move(options));
    }

    TCAT& cat() { return *client->CAT; }

    // The main window on the screen, as in a chat, with everything painted.
    void showWindow()
    {
        cat().resize(1100, 800);
        cat().show();
        QCoreApplication::processEvents();
    }

    // Another client's block; its message is textLength bytes long when given (a long one
    // wraps into many rows of the view).
    void appendBlock(int textLength = 0)
    {
        const int fd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND);
        QByteArray lines = "---Boris---\r\nA reply of a realistic length, about forty-five.\r\n \r\n";
        if (textLength > 0) {
            QByteArray text;
            while (text.size() < textLength)
                text += "word" + QByteArray::number(text.size() % 97) + ' ';
            text.truncate(textLength);
            lines = "---Boris---\r\n" + text + "\r\n \r\n";
        }
        [[maybe_unused]] ssize_t n = ::write(fd, lines.constData(), size_t(lines.size()));
        ::close(fd);
    }

    void truncateToBase() { [[maybe_unused]] int r = ::truncate(QFile::encodeName(log).constData(), off_t(baseSize)); }
};

// A tick as the event loop runs it: the timer's handler, then the paint it caused.
void tickAndPaint(TCAT& cat)
{
    cat.Timer1Timer();
    QCoreApplication::processEvents();
}

// The first tick after start: the whole log read and indexed (the main window is hidden then,
// behind the registration window). Resident memory after it, and the log's size, in MiB.
void BM_FirstReload(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const long before = residentKiB();
        Fixture f(int(state.range(0)));
        state.ResumeTiming();
        f.cat().Timer1Timer();
        state.PauseTiming();
        if (f.cat().viewLineCount() != state.range(0) + 1)
            state.SkipWithError("the view does not hold the log");
        state.counters["log_MiB"] = double(f.baseSize) / (1 << 20);
        state.counters["rss_MiB"] = double(residentKiB()) / 1024.0;
        state.counters["rss_growth_MiB"] = double(residentKiB() - before) / 1024.0;
        state.ResumeTiming();
    }
}

void BM_IdleTick(benchmark::State& state)
{
    Fixture f(int(state.range(0)));
    f.showWindow();
    tickAndPaint(f.cat());
    for (auto _ : state)
        tickAndPaint(f.cat());
    state.counters["view_lines"] = double(f.cat().viewLineCount());
}

// Another client appended a message block; the tick shows it and the view repaints. Before
// each round the log is cut back to its size and read again (outside the timing), so every
// round measures the same log of N lines plus one block; at the end the view shows its end.
void appendRounds(benchmark::State& state, int textLength)
{
    Fixture f(int(state.range(0)));
    f.showWindow();
    tickAndPaint(f.cat());
    for (auto _ : state) {
        state.PauseTiming();
        f.truncateToBase();
        tickAndPaint(f.cat());
        f.appendBlock(textLength);
        state.ResumeTiming();
        tickAndPaint(f.cat());
    }
    if (f.cat().viewLineCount() != state.range(0) + 4 || !f.cat().M1->showsEnd())
        state.SkipWithError("the view does not hold the log and the block at its end");
}

void BM_AppendTick(benchmark::State& state)
{
    appendRounds(state, 0);
}

// The same with a message of 5 000 characters (some 50 rows at the window's width): the view
// lays out only that line to find its end, whatever the log's size.
void BM_AppendTickLongMessage(benchmark::State& state)
{
    appendRounds(state, 5000);
}

// What the text widget the view replaces costs for the same log: the whole text put into it.
void BM_TextWidgetReload(benchmark::State& state)
{
    const QByteArray bytes = makeLog(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const long before = residentKiB();
        auto edit = std::make_unique<QPlainTextEdit>();
        state.ResumeTiming();
        edit->setPlainText(store::decodeLines(store::splitLines(bytes)));
        state.PauseTiming();
        state.counters["rss_growth_MiB"] = double(residentKiB() - before) / 1024.0;
        edit.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_FirstReload)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleTick)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendTick)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendTickLongMessage)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextWidgetReload)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Run inside the event loop, as the client's ticks do.
    QTimer::singleShot(0, &app, [&] {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        app.quit();
    });
    return app.exec();
}
